#include "offsite/staging.hpp"

#include "offsite/offsite_layout.hpp"
#include "platform/path_ops.hpp"

namespace ck::offsite {

Staging::Staging(const std::filesystem::path& backup_folder, std::string_view purpose)
    : folder_(new_staging_folder(backup_folder, purpose)) {
  // A failure shows as the first write into it failing.
  (void)create_folders(folder_);
}

Staging::~Staging() {
  remove_tree_quietly(folder_);
}

}  // namespace ck::offsite
