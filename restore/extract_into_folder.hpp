// Rebuilding a restore point into a folder that holds no world: a new
// folder, or an empty one (`cairnkeep-cli extract`). The folder is judged
// as a restore's is (game/restore_destination.hpp: never the backup folder
// or anything in or around it, never a folder that holds something), and
// the restore point is rebuilt in a staging folder beside it and swapped in
// by the folder swap of restores (game/folder_swap.hpp), so that a failed or
// killed extraction leaves no half-rebuilt world behind, and the next one
// (or the monitor's start) removes what a killed one left. A folder that
// holds a world is replaced only by a restore (restore/restore_world.hpp),
// which saves it first.
//
// Runs on the calling thread; safe from any thread.
#pragma once

#include <filesystem>
#include <vector>

#include "base/cancel.hpp"
#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "game/restore_destination.hpp"

namespace ck {

// What a restore of `restore_point` reads, which the folder it rebuilds
// must not hold: the restore point and the object stores a manifest may
// resolve (those that exist).
[[nodiscard]] std::vector<std::filesystem::path> restore_point_sources(const std::filesystem::path& restore_point);

// The judgement of `destination` for a restore of `restore_point`.
[[nodiscard]] Result<RestoreDestination> judge_destination_for(const std::filesystem::path& restore_point,
                                                               const std::filesystem::path& destination,
                                                               const std::filesystem::path& backup_folder);

struct ExtractIntoOptions {
  LogSink* log = nullptr;  // recovery lines, waits
  Progress* progress = nullptr;
  const CancelFlag* cancel = nullptr;  // fails with kExtractionInterrupted, leaving the folder as it was
};

// Fails with the judgement's refusal, "{} holds a world; ..." for a world
// (which only a restore replaces), the extraction's own message, or the
// swap's.
[[nodiscard]] Status extract_into_folder(const std::filesystem::path& restore_point,
                                         const std::filesystem::path& destination,
                                         const std::filesystem::path& backup_folder,
                                         const ExtractIntoOptions& options = {});

}  // namespace ck
