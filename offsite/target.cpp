#include "offsite/target.hpp"

#include <algorithm>
#include <cctype>

#include "offsite/folder_target.hpp"
#include "offsite/rclone_program.hpp"
#include "offsite/rclone_target.hpp"
#include "platform/path_text.hpp"

namespace ck::offsite {
namespace {

bool remote_name_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.' || c == '+' || c == '@' ||
         c == ' ';
}

}  // namespace

bool names_remote(std::string_view target) {
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view name = target.substr(0, colon);
  if (name.front() == '-' || name.front() == ' ') return false;
  if (!std::all_of(name.begin(), name.end(), remote_name_character)) return false;
  // "C:\Backups" and "C:/Backups" are Windows folders; rclone reads them so too.
  const bool drive = name.size() == 1 && std::isalpha(static_cast<unsigned char>(name.front())) != 0 &&
                     (colon + 1 == target.size() || target[colon + 1] == '\\' || target[colon + 1] == '/');
  return !drive;
}

Result<std::unique_ptr<OffsiteTarget>> open_target(const TargetSettings& settings,
                                                   const std::filesystem::path& work_folder) {
  const std::string& target = settings.target;
  if (target.empty()) return fail("no off-site target is set; set one with `cairnkeep-cli config set offsite.target`");
  if (target.front() == ':') {
    return fail(
        "off-site target {} is an rclone connection string; keep the remote's settings and credentials in rclone's "
        "own configuration (`rclone config`) and name it as REMOTE:PATH",
        target);
  }
  if (names_remote(target)) {
    const std::filesystem::path program = CK_TRY(locate_rclone(settings.rclone));
    return std::make_unique<RcloneTarget>(RcloneRunner(program), target, work_folder);
  }
  const std::filesystem::path folder = path_from_utf8(target);
  if (!folder.is_absolute()) {
    return fail("off-site folder {} is not an absolute path; give the whole path (or REMOTE:PATH for rclone)", target);
  }
  return std::make_unique<FolderTarget>(folder, target);
}

}  // namespace ck::offsite
