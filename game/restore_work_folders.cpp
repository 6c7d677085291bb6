#include "game/restore_work_folders.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "platform/path_text.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr std::string_view kStagingInfix = ".restore-";
constexpr std::string_view kAsideInfix = ".before-restore-";
constexpr std::string_view kBackupInfix = ".backup-";
constexpr std::string_view kLockSuffix = ".lock";

// ".<name><infix><count>" in `parent`; the name stays in its native form so
// that worlds whose names are not Unicode work too.
fs::path work_folder(const fs::path& parent, const fs::path& world_name, std::string_view infix, std::uint64_t count) {
  fs::path file_name = ".";
  file_name += world_name;
  file_name += fmt::format("{}{}", infix, count);
  return parent / file_name;
}

bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

fs::path restore_staging_folder(const fs::path& parent, const fs::path& world_name, std::uint64_t count) {
  return work_folder(parent, world_name, kStagingInfix, count);
}

fs::path restore_aside_folder(const fs::path& parent, const fs::path& world_name, std::uint64_t count) {
  return work_folder(parent, world_name, kAsideInfix, count);
}

fs::path restore_lock_file(const fs::path& parent, const fs::path& world_name, std::uint64_t count) {
  fs::path file = restore_staging_folder(parent, world_name, count);
  file += ".lock";
  return file;
}

fs::path backup_lock_file(const fs::path& parent, const fs::path& world_name, std::uint64_t count) {
  fs::path file = work_folder(parent, world_name, kBackupInfix, count);
  file += kLockSuffix;
  return file;
}

std::optional<ActivityLockFile> parse_activity_lock_file(const fs::path& name) {
  using Native = fs::path::string_type;
  const Native& native = name.native();
  const Native suffix(kLockSuffix.begin(), kLockSuffix.end());
  if (native.size() <= suffix.size() || native.compare(native.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  const fs::path stem(native.substr(0, native.size() - suffix.size()));
  if (const auto staging = parse_restore_work_folder(stem); staging && staging->kind == RestoreWorkKind::Staging) {
    return ActivityLockFile{ActivityKind::Restore, staging->world_name, staging->count};
  }
  // ".<name>.backup-<count>", parsed as the work folders' names are.
  const Native& text = stem.native();
  if (text.empty() || text.front() != '.') return std::nullopt;
  const Native rest = text.substr(1);
  const Native infix(kBackupInfix.begin(), kBackupInfix.end());
  const std::size_t at = rest.rfind(infix);
  if (at == Native::npos || at == 0) return std::nullopt;
  std::string count_text;
  for (const auto c : rest.substr(at + infix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    count_text.push_back(static_cast<char>(c));
  }
  if (count_text.empty() || count_text.size() > 19) return std::nullopt;
  return ActivityLockFile{ActivityKind::Backup, fs::path(rest.substr(0, at)), std::stoull(count_text)};
}

std::optional<RestoreWorkFolder> parse_restore_work_folder(const fs::path& name) {
  // The infixes and the count are ASCII; the world's name is taken from the
  // native form so that names that are not Unicode come back unchanged.
  using Native = fs::path::string_type;
  const Native& native = name.native();
  if (native.empty() || native.front() != '.') return std::nullopt;
  const Native rest = native.substr(1);
  const std::pair<std::string_view, RestoreWorkKind> forms[] = {{kAsideInfix, RestoreWorkKind::Aside},
                                                                {kStagingInfix, RestoreWorkKind::Staging}};
  for (const auto& [infix, kind] : forms) {
    const Native wide_infix(infix.begin(), infix.end());
    const std::size_t at = rest.rfind(wide_infix);
    // A world name of at least one character, the infix, then only digits.
    if (at == Native::npos || at == 0) continue;
    std::string count_text;
    for (const auto c : rest.substr(at + wide_infix.size())) {
      if (c < '0' || c > '9') break;
      count_text.push_back(static_cast<char>(c));
    }
    if (count_text.size() != rest.size() - at - wide_infix.size()) continue;
    if (!is_digits(count_text) || count_text.size() > 19) continue;
    return RestoreWorkFolder{kind, fs::path(rest.substr(0, at)), std::stoull(count_text)};
  }
  return std::nullopt;
}

bool is_restore_work_folder(const fs::path& name) {
  // Only ASCII matters here, so a lossy conversion of the name is enough.
  const std::string text = path_to_lossy_utf8(name);
  if (!text.starts_with('.')) return false;
  const std::string_view rest = std::string_view(text).substr(1);
  for (const std::string_view infix : {kAsideInfix, kStagingInfix}) {
    const std::size_t at = rest.rfind(infix);
    // A world name of at least one character, the infix, then only digits.
    if (at != std::string_view::npos && at > 0 && is_digits(rest.substr(at + infix.size()))) return true;
  }
  return false;
}

}  // namespace ck
