/*
 * Passes the preview and manifest-head caches through a one-shot worker: start() moves them into
 * the job, the job returns them beside the snapshot, and take_result() puts them back for the next
 * start(). The presence of worker_ is the whole running state, so a finished rebuild still blocks
 * start() until take_result() collects it. wait_for() watches for the end without collecting
 * anything.
 */
#include "app/catalogue_refresh.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace ck::app {

namespace {

std::vector<ui::WorldCard> cards_of(const std::vector<WorldEntry>& worlds) {
  std::vector<ui::WorldCard> cards;
  cards.reserve(worlds.size());
  for (const WorldEntry& world : worlds) {
    ui::WorldCard card;
    card.world_path = world.world_path;
    card.name = world.world_name;
    card.secondary = world.game_label;
    // With an error code, a path that cannot be examined counts as unavailable instead of throwing
    // and ending the job.
    std::error_code error;
    card.available = std::filesystem::is_directory(world.world_path, error);
    card.restore_points.reserve(world.restore_points.size());
    for (const auto& point : world.restore_points) {
      card.restore_points.push_back({point.file_path, std::nullopt, point.offsite_only});
    }
    card.links_left_out = world.links_left_out;
    cards.push_back(std::move(card));
  }
  return cards;
}

}  // namespace

bool CatalogueRefresher::start(std::vector<std::filesystem::path> game_folders, std::filesystem::path backup_folder,
                               CatalogueSnapshot retired,
                               std::shared_ptr<const std::vector<OffsiteRestorePoint>> offsite) {
  if (worker_) return false;
  worker_.emplace(Worker<Job>::start([game_folders = std::move(game_folders), backup_folder = std::move(backup_folder),
                                      cache = std::move(cache_), heads = std::move(heads_),
                                      retired = std::move(retired), offsite = std::move(offsite)]() mutable {
    // Frees the replaced catalogue before the new one is built, so the two need not be in memory
    // together.
    retired = {};
    Job job;
    job.snapshot.worlds = build_catalogue(
        game_folders, backup_folder, &cache, &heads,
        offsite ? std::span<const OffsiteRestorePoint>(*offsite) : std::span<const OffsiteRestorePoint>());
    job.snapshot.cards = cards_of(job.snapshot.worlds);
    job.cache = std::move(cache);
    job.heads = std::move(heads);
    return job;
  }));
  // Moved-from caches have no dependable content; fresh ones are what the next start() uses if
  // this job yields no result.
  cache_ = PreviewCache{};
  heads_ = ManifestHeadCache{};
  return true;
}

std::optional<CatalogueSnapshot> CatalogueRefresher::take_result() {
  if (!worker_) return std::nullopt;
  auto polled = worker_->poll();
  if (std::holds_alternative<Pending>(polled)) return std::nullopt;
  // Any outcome but Pending ends the run. The outcome lives in polled, so dropping the worker
  // first is fine.
  worker_.reset();
  auto* job = std::get_if<Job>(&polled);
  if (job == nullptr) return std::nullopt;
  cache_ = std::move(job->cache);
  heads_ = std::move(job->heads);
  return std::move(job->snapshot);
}

bool CatalogueRefresher::wait_for(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (worker_ && !worker_->finished()) {
    // Checked after finished(), so a zero timeout still answers true for a rebuild that is already
    // done.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void CatalogueRefresher::abandon() {
  if (worker_) worker_->detach();
  worker_.reset();
}

}  // namespace ck::app
