// A link to a folder for tests: a symbolic link on POSIX; on Windows a
// directory symbolic link made with CreateSymbolicLinkW (unprivileged where
// the system allows it), since the C++ library of the cross build has none.
// Returns the failure (Wine 8 makes no links: "operation not supported");
// tests skip when links cannot be made here.
#pragma once

#include <filesystem>
#include <system_error>

namespace ck::test {

[[nodiscard]] std::error_code make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace ck::test
