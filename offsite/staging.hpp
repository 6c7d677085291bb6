// Staging: a fresh folder for files on their way in from a target (a
// download, manifests fetched for a comparison), inside the backup folder's
// off-site folder where no walk of the backup folder looks
// (offsite_layout.hpp), removed with its content when it goes. Files that
// are kept are renamed out of it (the same file system as the backup
// folder). Belongs to one thread.
#pragma once

#include <filesystem>
#include <string_view>

namespace ck::offsite {

class Staging {
 public:
  Staging(const std::filesystem::path& backup_folder, std::string_view purpose);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

}  // namespace ck::offsite
