// Verifying the off-site copy, as `cairnkeep-cli verify --offsite` does:
// the target is listed now (and the record of it saved, so that the next
// sync sends again whatever is found missing), every off-site manifest is
// fetched and read, and each object it uses must be there with the size of
// the local copy (where the backup folder has one; otherwise not empty).
// With `read_data` the objects are also fetched and checked against their
// length and SHA-256 (verify_object): all of them, or a random `subset`
// (0 < subset <= 1) of the distinct objects, at least one. Objects are
// fetched in batches into a staging folder (staging.hpp) that is emptied
// after each.
//
// Every finding is collected (the check goes on after the first). Runs on
// the calling thread with helper threads for the checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "offsite/target.hpp"

namespace ck::offsite {

struct OffsiteCheckOptions {
  bool read_data = false;
  double subset = 1.0;
  Progress* progress = nullptr;
  const StopFlag* stop = nullptr;
};

struct OffsiteCheckReport {
  std::size_t manifests = 0;
  std::size_t objects = 0;       // distinct objects the manifests use
  std::size_t objects_read = 0;  // fetched and checked
  std::uint64_t bytes_read = 0;
  std::vector<std::string> problems;
};

// Fails only when the target cannot be listed.
[[nodiscard]] Result<OffsiteCheckReport> verify_offsite(const std::filesystem::path& backup_folder,
                                                        OffsiteTarget& target, const OffsiteCheckOptions& options = {});

}  // namespace ck::offsite
