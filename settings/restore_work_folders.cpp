#include "settings/restore_work_folders.hpp"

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
