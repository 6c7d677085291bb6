#include "storage/world_location.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/utf8.hpp"
#include "platform/canonical_path.hpp"
#include "platform/path_text.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

// The last name of a path, ignoring trailing separators and "." parts;
// nothing for a root, an empty path or one that ends in "..".
std::optional<fs::path> last_name(const fs::path& path) {
  fs::path last;
  for (const auto& part : path.relative_path()) {
    if (part.empty() || part == ".") continue;
    last = part;
  }
  if (last.empty() || last == "..") return std::nullopt;
  return last;
}

std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

Result<WorldLocation> locate_world(const fs::path& world_folder) {
  auto name = last_name(world_folder);
  if (!name) return fail("world folder has no name");
  fs::path full = absolute_path(world_folder).lexically_normal();
  if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
  const fs::path holder = full.parent_path();
  if (!full.has_relative_path() || !holder.has_relative_path()) return fail("could not resolve world folder");
  // A server keeps its worlds at the top of its folder, beside
  // server.properties: the server folder is their game folder.
  std::error_code error;
  if (fs::is_regular_file(holder / "server.properties", error)) {
    return WorldLocation{std::move(*name), resolved_path(holder)};
  }
  return WorldLocation{std::move(*name), resolved_path(holder.parent_path())};
}

fs::path snapshot_folder_of(const fs::path& backup_folder, const WorldLocation& location) {
  return backup_folder / path_from_utf8(game_id_of_exact_path(location.game_folder)) / location.world_name;
}

std::string game_id(const fs::path& game_folder) {
  return game_id_of_exact_path(resolved_path(game_folder));
}

std::string game_id_of_exact_path(const fs::path& game_folder) {
  std::string name = "minecraft";
  if (auto last = last_name(game_folder)) {
    if (auto text = path_to_utf8(*last)) name = std::move(*text);
  }
  const std::uint64_t hash = fnv1a64(unicode_lowercase(path_to_lossy_utf8(game_folder)));
  return fmt::format("{}-{:016x}", name, hash);
}

}  // namespace ck
