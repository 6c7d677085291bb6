/*
 * Creates the directory link through std::filesystem; a relative target resolves from the link's
 * own folder.
 */
#include "tests/support/folder_link.hpp"

namespace ck::test {

std::error_code make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  std::error_code error;
  std::filesystem::create_directory_symlink(target, link, error);
  return error;
}

}  // namespace ck::test
