/*
 * Resolves paths through std::filesystem with error codes instead of exceptions. canonical_path
 * reports a failure, such as a path that does not exist, while absolute_path hands back its input
 * and long_path_form changes nothing.
 */
#include "platform/canonical_path.hpp"

namespace ck {

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) return fail(error.message());
  return canonical;
}

}  // namespace ck

namespace ck {

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute;
}

std::filesystem::path long_path_form(const std::filesystem::path& absolute) {
  return absolute;
}

}  // namespace ck
