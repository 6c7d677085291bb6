// The environment primitives on POSIX systems (Linux and macOS).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/known_folders.hpp"

namespace fs = std::filesystem;

namespace ck {

OsFamily os_family() {
#if defined(__APPLE__)
  return OsFamily::MacOS;
#else
  return OsFamily::Linux;
#endif
}

// A variable that is set but empty counts as unset. The name is copied because getenv needs a
// terminating null, which a string_view does not promise.
std::optional<fs::path> environment_path(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

Status set_environment(std::string_view name, const fs::path& value) {
  // The last argument, 1, replaces an existing value.
  if (::setenv(std::string(name).c_str(), value.c_str(), 1) != 0) return fail(std::string(std::strerror(errno)));
  return ok();
}

Status unset_environment(std::string_view name) {
  // Removing a variable that is not set succeeds.
  if (::unsetenv(std::string(name).c_str()) != 0) return fail(std::string(std::strerror(errno)));
  return ok();
}

fs::path temporary_folder() {
  std::error_code error;
  fs::path folder = fs::temp_directory_path(error);
  // The library call reports an error if the folder it finds does not exist or is not a folder.
  if (error || folder.empty()) return fs::path("/tmp");
  return folder;
}

}  // namespace ck
