/*
 * Maps a world's name to one folder below a game's folder and keeps worlds with colliding names
 * apart. owner_of reads what a folder's record says, judge turns that into a verdict for one
 * world, and each_candidate tries the possible names until a verdict settles the search. Claiming
 * and finding share that search and differ in what they do with the first free name: claiming
 * creates and records it, finding gives up. Nothing is kept between calls; the folders on disk are
 * the only state.
 */
#include "storage/snapshot_folder.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <system_error>

#include "base/utf8.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "storage/world_location.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

using Native = fs::path::string_type;
using Unit = Native::value_type;
constexpr std::size_t kDigitsPerUnit = sizeof(Unit) * 2;
constexpr std::size_t kMaxRecordBytes = 64 * 1024;

// The name's units in hex, each unit's digits most significant first.
std::string hex_of(const Native& native) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const Unit unit : native) {
    const auto value = static_cast<std::make_unsigned_t<Unit>>(unit);
    // Counts down so that the high digit comes first: the byte 0xe9 gives 'e' at shift 4, then '9'
    // at shift 0.
    for (std::size_t digit = kDigitsPerUnit; digit-- > 0;) hex.push_back(kDigits[(value >> (digit * 4)) & 0xf]);
  }
  return hex;
}

// Reverses hex_of. Refuses a length that leaves part of a unit and any character hex_of never
// writes, uppercase digits included; an empty text gives an empty name.
std::optional<Native> native_of_hex(std::string_view hex) {
  if (hex.size() % kDigitsPerUnit != 0) return std::nullopt;
  Native native;
  for (std::size_t at = 0; at < hex.size(); at += kDigitsPerUnit) {
    std::make_unsigned_t<Unit> value = 0;
    for (std::size_t i = 0; i < kDigitsPerUnit; ++i) {
      const char c = hex[at + i];
      unsigned digit = 0;
      if (c >= '0' && c <= '9')
        digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        digit = static_cast<unsigned>(c - 'a' + 10);
      else
        return std::nullopt;
      value = static_cast<std::make_unsigned_t<Unit>>((value << 4) | digit);
    }
    native.push_back(static_cast<Unit>(value));
  }
  return native;
}

std::string record_text(const fs::path& world_name) {
  nlohmann::ordered_json record = nlohmann::ordered_json::object();
  if (auto text = path_to_utf8(world_name)) {
    record["world"] = *text;
  } else {
    record["world"] = path_to_lossy_utf8(world_name);
    record["world_bytes"] = hex_of(world_name.native());
  }
  return record.dump(2);
}

enum class Owner { Nobody, Unrecorded, Recorded, Unreadable };

struct FolderOwner {
  Owner kind = Owner::Nobody;
  fs::path world;  // the recorded world
};

// Looks at the entry itself without following links, so a dangling link counts as something. An
// entry that cannot be examined has a type other than not_found and counts too, so an error never
// makes a name look free.
bool something_at(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

FolderOwner owner_of(const fs::path& folder) {
  if (!something_at(folder)) return {};
  const fs::path record = folder / kWorldRecordName;
  if (!something_at(record)) return {Owner::Unrecorded, {}};
  const auto text = read_whole_file(record, kMaxRecordBytes);
  if (!text) return {Owner::Unreadable, {}};
  // With exceptions off, text that is not JSON yields a discarded value, which is no object and so
  // ends as Unreadable in the check below.
  const auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("world") || !parsed["world"].is_string()) return {Owner::Unreadable, {}};
  // Looked at before the plain text, because record_text writes this field only when "world" is
  // lossy. A damaged field makes the record unreadable instead of falling back to the lossy name.
  if (parsed.contains("world_bytes")) {
    if (!parsed["world_bytes"].is_string()) return {Owner::Unreadable, {}};
    auto native = native_of_hex(parsed["world_bytes"].get<std::string>());
    if (!native) return {Owner::Unreadable, {}};
    return {Owner::Recorded, fs::path(*native)};
  }
  return {Owner::Recorded, path_from_utf8(parsed["world"].get<std::string>())};
}

// The names of the folder's entries, exactly as it lists them.
std::set<Native> listed_names(const fs::path& folder) {
  std::set<Native> names;
  std::error_code error;
  // An error ends the loop with the names read so far; a folder that does not exist gives an empty
  // set.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.insert(it->path().filename().native());
  }
  return names;
}

enum class Verdict { Ours, Theirs, Free };

// Whether `folder` (named `name` in `game_subfolder`) holds this world's
// restore points.
Verdict judge(const fs::path& folder, const fs::path& name, const fs::path& world_name,
              const std::set<Native>& listed) {
  const FolderOwner owner = owner_of(folder);
  switch (owner.kind) {
    case Owner::Nobody:
      return Verdict::Free;
    case Owner::Recorded:
      return owner.world == world_name ? Verdict::Ours : Verdict::Theirs;
    case Owner::Unreadable:
      return Verdict::Theirs;
    // Settled by name below. On a file system that ignores case, the path "World" opens a folder
    // listed as "world"; the listing does not contain "World", so the verdict is Theirs.
    case Owner::Unrecorded:
      break;
  }
  // An earlier version's folder: the world of exactly its listed name.
  return name == world_name && listed.contains(name.native()) ? Verdict::Ours : Verdict::Theirs;
}

bool is_device_name(std::string_view name) {
  const std::string stem = unicode_lowercase(name.substr(0, name.find('.')));
  for (const char* device : {"con", "prn", "aux", "nul"}) {
    if (stem == device) return true;
  }
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' && stem[3] <= '9';
}

// The names a world's folder may have, in the order they are tried: its
// exact name (only as an earlier version's folder), then the portable name
// and its numbered forms.
template <class Visit>
std::optional<fs::path> each_candidate(const fs::path& game_subfolder, const fs::path& world_name, Visit visit) {
  const std::set<Native> listed = listed_names(game_subfolder);
  // Any verdict but Ours falls through to the portable names, even Free, so a new folder is never
  // made from the exact name at this step.
  if (listed.contains(world_name.native())) {
    const fs::path folder = game_subfolder / world_name;
    if (judge(folder, world_name, world_name, listed) == Verdict::Ours) return folder;
  }
  const std::string portable = portable_folder_name(world_name);
  // Has no upper limit: it ends at the first folder that is this world's or free. For "a:b" the
  // names are "a_b", "a_b (2)", "a_b (3)" and so on.
  for (unsigned number = 1;; ++number) {
    const fs::path name = path_from_utf8(number == 1 ? portable : fmt::format("{} ({})", portable, number));
    const fs::path folder = game_subfolder / name;
    switch (judge(folder, name, world_name, listed)) {
      case Verdict::Ours:
        return folder;
      case Verdict::Free:
        return visit(folder);
      case Verdict::Theirs:
        break;
    }
  }
}

}  // namespace

std::string portable_folder_name(const fs::path& world_name) {
  std::string name = path_to_lossy_utf8(world_name);
  for (char& c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters, turning each byte of an "é" into an underscore.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        c = '_';
        break;
      default:
        if (byte < 0x20) c = '_';
        break;
    }
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  if (name.empty()) return "World";
  // Checked after the trimming, which can uncover a device name: "con" followed by a space is cut
  // to "con" and then becomes "con_".
  if (is_device_name(name)) name += "_";
  return name;
}

Result<fs::path> claim_snapshot_folder(const fs::path& game_subfolder, const fs::path& world_name) {
  const auto record = [&world_name](const fs::path& folder) -> Status {
    const std::string text = record_text(world_name);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    fs::path temporary = folder / kWorldRecordName;
    temporary += ".partial";
    if (auto written = publish_file(temporary, folder / kWorldRecordName, std::span(bytes, text.size())); !written) {
      return fail("record the world of {}: {}", path_to_lossy_utf8(folder), written.error().message);
    }
    return ok();
  };
  Status claimed = ok();
  const auto folder = each_candidate(game_subfolder, world_name, [&](const fs::path& free) -> std::optional<fs::path> {
    if (auto made = create_folders(free); !made) {
      claimed = fail("create snapshot directory {}: {}", path_to_lossy_utf8(free), made.error().message);
      return std::nullopt;
    }
    claimed = record(free);
    return free;
  });
  // Must come before folder is dereferenced: the search returns nothing only when creating the
  // folder failed, and claimed then holds that error.
  CK_TRY(claimed);
  // An earlier version's folder gets its record now.
  if (!something_at(*folder / kWorldRecordName)) CK_TRY(record(*folder));
  return *folder;
}

// The visitor makes nothing and returns nothing, so reaching a free name means that the world has
// no folder here.
std::optional<fs::path> find_snapshot_folder(const fs::path& game_subfolder, const fs::path& world_name) {
  return each_candidate(game_subfolder, world_name, [](const fs::path&) { return std::optional<fs::path>(); });
}

std::optional<fs::path> snapshot_folder_of(const fs::path& backup_folder, const WorldLocation& location) {
  return find_snapshot_folder(game_subfolder_of(backup_folder, location), location.world_name);
}

std::optional<fs::path> snapshot_folder_world(const fs::path& folder) {
  const FolderOwner owner = owner_of(folder);
  switch (owner.kind) {
    case Owner::Recorded:
      return owner.world;
    case Owner::Unrecorded:
      return folder.filename();
    case Owner::Nobody:
    case Owner::Unreadable:
      break;
  }
  return std::nullopt;
}

}  // namespace ck
