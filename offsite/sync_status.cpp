#include "offsite/sync_status.hpp"

#include <fmt/format.h>

namespace ck::offsite {

std::string waiting_text(std::string_view reason) {
  return fmt::format("Waiting to sync: {}", reason);
}

std::string sync_status_text(const Result<SyncReport>& outcome, std::string_view target) {
  if (!outcome) return waiting_text(outcome.error().message);
  if (outcome->problem) return waiting_text(outcome->problem->message);
  if (outcome->manifests_sent > 0) return fmt::format("Uploaded {} backup file(s)", outcome->manifests_sent);
  return fmt::format("{} is up to date", target);
}

}  // namespace ck::offsite
