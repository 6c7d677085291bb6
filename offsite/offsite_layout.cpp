/*
 * Translates between relative path text and what it means on a target, and builds the paths of the
 * off-site work's own files. Classification judges names alone and never opens a file, so
 * everything here works equally for paths that exist on no local disk. The builders and the
 * classifier share the same suffixes and folder names, so a change to one must be made in both.
 * The string views returned point into the caller's text and are valid only as long as it is.
 */
#include "offsite/offsite_layout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>

#include "base/hex.hpp"
#include "platform/path_text.hpp"
#include "storage/manifest.hpp"
#include "storage/safe_path.hpp"
#include "storage/store_layout.hpp"

namespace fs = std::filesystem;

namespace ck::offsite {
namespace {

constexpr std::string_view kObjectSuffix = ".zip";
constexpr std::string_view kManifestSuffix = ".ckp";
constexpr std::string_view kPartialSuffix = ".partial";

bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

// The order of the tests decides: a partial object inside a store is a Leftover because that test
// comes before the store test, and a ".ckp" file inside a store is Other because the store branch
// always returns. A backslash is refused since on Windows it would act as a separator.
TargetFileKind classify_target_file(std::string_view relative) {
  const auto components = safe_path_components(relative);
  if (!components || relative.find('\\') != std::string_view::npos) return TargetFileKind::Other;
  const std::string_view name = components->back();
  if (components->front() == kIncomingFolderName) return TargetFileKind::Leftover;
  if (name.ends_with(kPartialSuffix) || (components->size() == 1 && name == kWriteTestName)) {
    return TargetFileKind::Leftover;
  }
  const auto in_store = std::find(components->begin(), components->end(), kStoreFolderName);
  if (in_store != components->end()) {
    // Exactly <store>/<2>/<64>.zip below the store folder.
    const auto depth = components->end() - in_store;
    if (depth != 3 || !name.ends_with(kObjectSuffix)) return TargetFileKind::Other;
    const std::string_view digest = name.substr(0, name.size() - kObjectSuffix.size());
    const std::string_view prefix = *(in_store + 1);
    if (digest.size() != 64 || !is_lower_hex(digest) || prefix != digest.substr(0, 2)) return TargetFileKind::Other;
    return TargetFileKind::Object;
  }
  if (name.ends_with(kManifestSuffix) && name.size() > kManifestSuffix.size()) return TargetFileKind::Manifest;
  return TargetFileKind::Other;
}

// Does not check its input: a name without the suffix comes back whole, whatever its length.
std::string_view object_digest(std::string_view object_relative) {
  const std::size_t slash = object_relative.rfind('/');
  std::string_view name = slash == std::string_view::npos ? object_relative : object_relative.substr(slash + 1);
  if (name.ends_with(kObjectSuffix)) name.remove_suffix(kObjectSuffix.size());
  return name;
}

// Works on the text of the paths without touching the disk, so links are not resolved. A path
// outside the root yields a ".." component and the root itself yields ".", and both give nothing.
std::optional<std::string> relative_text(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || relative.is_absolute()) return std::nullopt;
  std::string text;
  for (const fs::path& component : relative) {
    auto name = path_to_utf8(component);
    if (!name || *name == ".." || *name == "." || name->empty()) return std::nullopt;
    if (!text.empty()) text += '/';
    text += *name;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

fs::path below(const fs::path& root, std::string_view relative) {
  fs::path path = root;
  std::size_t start = 0;
  // Empty components are skipped, so "a//b" joins as "a/b". The start moves past the end of the
  // text after the last component, which ends the loop.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) path /= path_from_utf8(relative.substr(start, end - start));
    start = end + 1;
  }
  return path;
}

std::string object_relative(std::string_view store_relative, std::string_view digest) {
  std::string text(store_relative);
  if (!text.empty()) text += '/';
  text += digest.substr(0, 2);
  text += '/';
  text += digest;
  text += kObjectSuffix;
  return text;
}

// Climbs one folder for the local scope and three for any other. "g/w/a.ckp" gives the store under
// "g/w" when local, else the one at the root. "g/a.ckp" with a non-local scope reaches the root
// one step early and gives nothing.
std::optional<std::string> store_relative_for(std::string_view manifest_relative, std::string_view store_scope) {
  // Parents of the manifest, as store_for_manifest climbs them.
  std::string folder(manifest_relative);
  const auto up = [&folder]() -> bool {
    if (folder.empty()) return false;
    const std::size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    return true;
  };
  if (!up()) return std::nullopt;  // the manifest's own folder
  if (store_scope != kScopeLocal) {
    for (int level = 0; level < 2; ++level) {
      if (!up()) return std::nullopt;
    }
  }
  if (!folder.empty()) folder += '/';
  folder += kStoreFolderName;
  return folder;
}

std::pair<std::string_view, std::string_view> split_first(std::string_view relative) {
  const std::size_t slash = relative.find('/');
  if (slash == std::string_view::npos) return {relative, {}};
  return {relative.substr(0, slash), relative.substr(slash + 1)};
}

std::string retired_manifest_name(std::string_view manifest_relative, const LocalTime& when,
                                  const std::function<bool(const std::string&)>& taken) {
  std::string_view stem = manifest_relative;
  if (stem.ends_with(kManifestSuffix)) stem.remove_suffix(kManifestSuffix.size());
  // The first try has no number, the second ends in " 2)". The loop has no upper limit and relies
  // on the callback to refuse finitely many names. The suffix is put back, so the retired file
  // still classifies as a manifest.
  for (int n = 1;; ++n) {
    const std::string number = n > 1 ? fmt::format(" {}", n) : std::string();
    std::string candidate = fmt::format("{} (replaced {:02}-{:02}-{:04} {:02}{:02}{}){}", stem, when.day, when.month,
                                        when.year, when.hour, when.minute, number, kManifestSuffix);
    if (!taken(candidate)) return candidate;
  }
}

fs::path state_folder(const fs::path& backup_folder) {
  return backup_folder / path_from_utf8(kStateFolderName);
}
fs::path state_file(const fs::path& backup_folder) {
  return state_folder(backup_folder) / "state.json";
}
fs::path sync_lock_file(const fs::path& backup_folder) {
  return state_folder(backup_folder) / "sync.lock";
}

// Only composes a path; nothing is created. The counter separates calls within one process, while
// the clock and the random number separate processes.
fs::path new_staging_folder(const fs::path& backup_folder, std::string_view purpose) {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  return state_folder(backup_folder) / path_from_utf8(kStoreFolderName) /
         path_from_utf8(fmt::format("{}-{:x}-{:x}-{}", purpose, stamp, random(), counter.fetch_add(1)));
}

}  // namespace ck::offsite
