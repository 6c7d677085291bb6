#include "storage/safe_path.hpp"

#include "base/utf8.hpp"

namespace ck {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::vector<std::string_view>> safe_path_components(std::string_view path) {
  if (path.empty() || is_separator(path.front())) return std::nullopt;
  if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return std::nullopt;
  if (path.find('\0') != std::string_view::npos) return std::nullopt;

  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return std::nullopt;
    components.push_back(component);
    if (end == path.size()) break;
    start = end + 1;
  }
  return components;
}

bool is_safe_relative_path(std::string_view path) { return safe_path_components(path).has_value(); }

std::string path_identity_key(std::string_view path) {
  std::string joined(path);
  for (char& c : joined) {
    if (c == '\\') c = '/';
  }
  return unicode_lowercase(joined);
}

}  // namespace ck
