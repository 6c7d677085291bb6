// Rebuilding the world catalogue on a worker, so that a frame never waits
// for the file system.
//
// start() hands the game folders, the backup folder and the preview cache to
// a worker that builds the catalogue and checks which world folders exist;
// take_result() gives the finished catalogue once and takes the cache back
// (so unchanged previews stay the same objects across rebuilds). At most one
// rebuild runs at a time.
//
// Belongs to the user-interface thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/worker.hpp"
#include "restore/catalogue.hpp"
#include "ui/dashboard_view.hpp"

namespace ck::app {

// A rebuilt catalogue with the dashboard's cards made from it. The cards are
// made on the worker too (a card copies every restore point's path, which
// for thousands of restore points would cost a frame milliseconds); only
// their icons are left for the user-interface thread, which owns textures.
struct CatalogueSnapshot {
  std::vector<WorldEntry> worlds;
  std::vector<ui::WorldCard> cards;  // one per world, same order; icons null, ages unset
};

class CatalogueRefresher {
 public:
  // False when a rebuild is already running (nothing is started then). The
  // catalogue it replaces may come along to be freed on the worker.
  // `offsite` holds the off-site copy's restore points (may be null).
  bool start(std::vector<std::filesystem::path> game_folders, std::filesystem::path backup_folder,
             CatalogueSnapshot retired = {}, std::shared_ptr<const std::vector<OffsiteRestorePoint>> offsite = nullptr);
  [[nodiscard]] bool running() const { return worker_.has_value(); }

  // The rebuild's result once it has finished; nothing while it runs, or
  // when it ended without one (its cache is then lost and starts afresh).
  [[nodiscard]] std::optional<CatalogueSnapshot> take_result();

  // Waits up to `timeout` for the running rebuild to finish; true when it
  // has (or none runs). For start-up only.
  bool wait_for(std::chrono::milliseconds timeout) const;

  // Leaves a running rebuild to itself; for leaving the program.
  void abandon();

 private:
  struct Job {
    CatalogueSnapshot snapshot;
    PreviewCache cache;
    ManifestHeadCache heads;
  };
  std::optional<Worker<Job>> worker_;
  PreviewCache cache_;
  ManifestHeadCache heads_;
};

}  // namespace ck::app
