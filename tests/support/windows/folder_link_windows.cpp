/*
 * Makes a symbolic link to a folder on Windows and returns an empty error code only when the link
 * can be found afterwards.
 */
#include <windows.h>

#include "tests/support/folder_link.hpp"

namespace ck::test {

std::error_code make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif
  // Windows fixes a link's kind when it is created, so the directory flag is needed; the other
  // flag lets unelevated users create links in Developer Mode.
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
  }
  // Wine 8 reports success and makes nothing.
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return std::make_error_code(std::errc::operation_not_supported);
  }
  return {};
}

}  // namespace ck::test
