#include "storage/safe_path.hpp"

#include "base/utf8.hpp"
#include "platform/path_text.hpp"

namespace ck {
namespace {

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// The byte length of the UTF-8 sequence that `lead` starts (1 for anything
// that is not a multi-byte lead, so that odd bytes are judged one by one).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

// `C:`, and any other one-character prefix with a colon, which Windows path
// joining takes for a drive (a root name) and which would replace the folder.
bool has_drive_prefix(std::string_view component) {
  const std::size_t first = sequence_length(static_cast<unsigned char>(component.front()));
  return component.size() > first && component[first] == ':';
}

}  // namespace

std::optional<std::vector<std::string_view>> safe_path_components(std::string_view path) {
  if (path.empty() || is_separator(path.front())) return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;

  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return std::nullopt;
    if (components.empty() && has_drive_prefix(component)) return std::nullopt;
    components.push_back(component);
    if (end == path.size()) break;
    start = end + 1;
  }
  return components;
}

bool is_safe_relative_path(std::string_view path) {
  return safe_path_components(path).has_value();
}

std::string path_identity_key(std::string_view path) {
  std::string joined(path);
  for (char& c : joined) {
    if (c == '\\') c = '/';
  }
  return unicode_lowercase(joined);
}

Result<std::filesystem::path> extraction_target(const std::filesystem::path& destination, std::string_view path) {
  const auto components = safe_path_components(path);
  if (!components) return fail("unsafe file path: {}", path);
  std::filesystem::path target = destination;
  for (const std::string_view component : *components) {
    // Checked before the join: on Windows a name such as `x:y` would
    // otherwise be joined as a drive, `a.` would lose its dot.
    if (!system_can_create_name(component)) {
      return fail("cannot restore {}: this system cannot create a file or folder of that name", path);
    }
    target /= path_from_utf8(component);
  }
  return target;
}

}  // namespace ck
