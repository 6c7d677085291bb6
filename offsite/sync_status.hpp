// The off-site status texts, the same on the dashboard's chip and from
// `cairnkeep-cli sync`:
//   "Drive backup is off"              no target is set
//   "Uploaded {} backup file(s)"       restore points went to the target
//   "{target} is up to date"           nothing was left to send
//   "Waiting to sync: {reason}"        something is left; the reason in our
//                                      words (offline, full, credentials
//                                      refused, rclone missing with its path)
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "offsite/sync.hpp"

namespace ck::offsite {

inline constexpr const char* kOffsiteOff = "Drive backup is off";

[[nodiscard]] std::string waiting_text(std::string_view reason);
[[nodiscard]] std::string sync_status_text(const Result<SyncReport>& outcome, std::string_view target);

}  // namespace ck::offsite
