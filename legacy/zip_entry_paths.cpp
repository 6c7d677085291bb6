/*
 * Works in two passes over the archive's entries. The first turns each name into text and a judged
 * path; the second drops a shared top folder from the paths. The decision between them needs the
 * complete list, since a single unsafe or outlying entry leaves all paths as they were. Paths and
 * entries are matched by index.
 */
#include "legacy/zip_entry_paths.hpp"

#include <string_view>

#include "legacy/safe_zip_path.hpp"
#include "legacy/zip_restore_point.hpp"

namespace ck {
namespace {

constexpr std::string_view kLevelFile = "level.dat";

std::string_view first_component(std::string_view path) {
  return path.substr(0, path.find('/'));
}

// The top folder that is the world folder, when the archive has one.
std::optional<std::string> world_folder_on_top(const ZipReader& zip, const std::vector<ZipEntryPath>& paths) {
  std::optional<std::string> top;
  bool holds_level = false;
  for (std::size_t index = 0; index < paths.size(); ++index) {
    if (!paths[index].path) return std::nullopt;
    const std::string& path = *paths[index].path;
    if (path.empty()) continue;  // the archive's own root, as some writers list it
    const std::string_view first = first_component(path);
    if (!top) top = std::string(first);
    if (first != *top) return std::nullopt;
    const bool folder = is_folder_entry(zip.entries()[index]);
    if (path.size() == top->size()) {
      if (!folder) return std::nullopt;  // a file, not a folder, at the top
      continue;
    }
    // Only a file directly below the top counts: `World/level.dat` does, `World/region/level.dat`
    // does not.
    if (!folder && std::string_view(path).substr(top->size() + 1) == kLevelFile) holds_level = true;
  }
  if (!holds_level) return std::nullopt;
  return top;
}

}  // namespace

std::vector<ZipEntryPath> zip_entry_paths(const ZipReader& zip) {
  std::vector<ZipEntryPath> paths;
  paths.reserve(zip.entries().size());
  for (const auto& entry : zip.entries()) {
    ZipEntryPath path;
    path.name = zip_name_text(entry.name);
    path.path = safe_zip_relative_path(path.name);
    paths.push_back(std::move(path));
  }
  if (const auto top = world_folder_on_top(zip, paths)) {
    for (auto& path : paths) {
      // A top folder is found only when every path has a value, so the dereference holds. With top
      // `World`, `World/region/a` becomes `region/a`, and `World` itself becomes empty.
      path.path = path.path->size() > top->size() ? path.path->substr(top->size() + 1) : std::string();
    }
  }
  return paths;
}

}  // namespace ck
