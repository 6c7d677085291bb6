#include "platform/canonical_path.hpp"

namespace fs = std::filesystem;

namespace ck {

fs::path resolved_path(const fs::path& path) {
  if (path.empty()) return path;
  fs::path full = absolute_path(path).lexically_normal();
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();

  // Names below the deepest ancestor that exists are kept as they are: a
  // folder that is not there yet still gets the name it will have.
  fs::path below;
  for (fs::path at = full;;) {
    if (auto real = canonical_path(at)) return below.empty() ? std::move(*real) : *real / below;
    if (!at.has_relative_path()) break;
    below = below.empty() ? at.filename() : at.filename() / below;
    at = at.parent_path();
  }
  return long_path_form(full);
}

}  // namespace ck
