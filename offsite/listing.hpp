// A fresh listing of the target for the commands that show or check it
// (list --offsite, verify --offsite): the target is listed now, and the
// record of it (offsite_state.hpp) takes the listing when no sync holds the
// record, so the next sync starts from what is there. Calling thread.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "offsite/offsite_state.hpp"
#include "offsite/target.hpp"

namespace ck::offsite {

struct FreshListing {
  std::vector<TargetFile> files;
  OffsiteState state;  // the record with this listing in it
};

[[nodiscard]] Result<FreshListing> list_and_remember(const std::filesystem::path& backup_folder, OffsiteTarget& target,
                                                     const StopFlag* stop = nullptr);

}  // namespace ck::offsite
