// Finding the rclone program: the path the settings name (offsite.rclone),
// else "rclone" ("rclone.exe" on Windows) in the folders of PATH. Reads the
// environment and the file system; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.hpp"

namespace ck::offsite {

// The program, or why there is none, naming where it was looked for:
//   "rclone is missing: {path} does not exist; install rclone there or
//    change offsite.rclone"
//   "rclone is missing: it is not on PATH; install rclone (Debian: apt
//    install rclone) or set offsite.rclone to its path"
[[nodiscard]] Result<std::filesystem::path> locate_rclone(const std::optional<std::filesystem::path>& configured);

}  // namespace ck::offsite
