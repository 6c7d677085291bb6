/*
 * Keeps the record of a target as a JSON file in the backup folder's state folder and merges new
 * listings into it. Loading never reports an error: a record that cannot be read, parsed or
 * matched to the target gives an empty one bearing the target's name. Saving does report errors.
 * Encoding and decoding must stay in step, since a key written under one name and read under
 * another silently falls back to its default. Nothing here takes a lock; that is left to the
 * caller.
 */
#include "offsite/offsite_state.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "offsite/offsite_layout.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"

namespace ck::offsite {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kFormat = "Cairnkeep off-site state";
constexpr std::uint64_t kVersion = 1;
constexpr std::uint64_t kMaximumBytes = 1ull << 30;

// Gives nothing for a missing key, a string or a number with a fraction, so each caller picks its
// own default.
template <class T>
std::optional<T> number(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<T>();
}

// A missing or non-string value reads as empty text, which for a digest means that it is not
// known.
std::string text(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Strict about structure, lenient about single fields. A wrong format or version, an object size
// that is not an unsigned integer, or an entry that is not an object rejects the whole record; a
// missing section stays empty and most missing fields take a default.
std::optional<OffsiteState> decode(const Json& document) {
  if (!document.is_object() || text(document, "format") != kFormat ||
      number<std::uint64_t>(document, "version") != kVersion) {
    return std::nullopt;
  }
  OffsiteState state;
  state.target = text(document, "target");
  state.listed_at = number<std::int64_t>(document, "listed_at").value_or(0);
  const auto trusted = document.find("trusted");
  // Anything but a literal true reads as false, so a damaged flag never vouches for the record.
  state.trusted = trusted != document.end() && trusted->is_boolean() && trusted->get<bool>();
  if (const auto objects = document.find("objects"); objects != document.end() && objects->is_object()) {
    for (const auto& [path, size] : objects->items()) {
      if (!size.is_number_unsigned()) return std::nullopt;
      state.objects.emplace(path, size.get<std::uint64_t>());
    }
  }
  if (const auto manifests = document.find("manifests"); manifests != document.end() && manifests->is_object()) {
    for (const auto& [path, entry] : manifests->items()) {
      if (!entry.is_object()) return std::nullopt;
      OffsiteManifest manifest;
      manifest.size = number<std::uint64_t>(entry, "size").value_or(0);
      manifest.modified = number<std::int64_t>(entry, "modified");
      manifest.sha256 = text(entry, "sha256");
      const auto had = entry.find("had_locally");
      manifest.had_locally = had != entry.end() && had->is_boolean() && had->get<bool>();
      // Stays unset when the key is absent, which is different from a stored 0.
      manifest.missing_since = number<std::int64_t>(entry, "missing_since");
      state.manifests.emplace(path, std::move(manifest));
    }
  }
  if (const auto leftovers = document.find("leftovers"); leftovers != document.end() && leftovers->is_array()) {
    for (const Json& path : *leftovers) {
      if (path.is_string()) state.leftovers.insert(path.get<std::string>());
    }
  }
  if (const auto local = document.find("local"); local != document.end() && local->is_object()) {
    for (const auto& [path, entry] : local->items()) {
      if (!entry.is_object()) return std::nullopt;
      LocalManifest manifest;
      manifest.stamp.size = number<std::uint64_t>(entry, "size").value_or(0);
      manifest.stamp.modified_ns = number<std::int64_t>(entry, "modified_ns").value_or(0);
      manifest.stamp.changed_ns = number<std::int64_t>(entry, "changed_ns").value_or(0);
      manifest.stamp.device = number<std::uint64_t>(entry, "device").value_or(0);
      manifest.stamp.file_id = number<std::uint64_t>(entry, "file_id").value_or(0);
      manifest.sha256 = text(entry, "sha256");
      state.local.emplace(path, std::move(manifest));
    }
  }
  return state;
}

Json encode(const OffsiteState& state) {
  Json document = Json::object();
  document["format"] = kFormat;
  document["version"] = kVersion;
  document["target"] = state.target;
  document["listed_at"] = state.listed_at;
  document["trusted"] = state.trusted;
  Json objects = Json::object();
  for (const auto& [path, size] : state.objects) objects[path] = size;
  document["objects"] = std::move(objects);
  Json manifests = Json::object();
  for (const auto& [path, manifest] : state.manifests) {
    Json entry = Json::object();
    entry["size"] = manifest.size;
    // Optional values and an empty digest are left out instead of written as null; decoding then
    // finds no key and restores the same unset state.
    if (manifest.modified) entry["modified"] = *manifest.modified;
    if (!manifest.sha256.empty()) entry["sha256"] = manifest.sha256;
    entry["had_locally"] = manifest.had_locally;
    if (manifest.missing_since) entry["missing_since"] = *manifest.missing_since;
    manifests[path] = std::move(entry);
  }
  document["manifests"] = std::move(manifests);
  // A set of strings becomes a JSON array, the form that decoding expects.
  document["leftovers"] = Json(state.leftovers);
  Json local = Json::object();
  for (const auto& [path, manifest] : state.local) {
    // The library turns a list of pairs whose first parts are all strings into an object, so this
    // writes named fields, not nested arrays.
    local[path] = {{"size", manifest.stamp.size},
                   {"modified_ns", manifest.stamp.modified_ns},
                   {"changed_ns", manifest.stamp.changed_ns},
                   {"device", manifest.stamp.device},
                   {"file_id", manifest.stamp.file_id},
                   {"sha256", manifest.sha256}};
  }
  document["local"] = std::move(local);
  return document;
}

}  // namespace

// Replaces what the record says is on the target with the listing, so paths no longer listed drop
// out. The local manifests and the trusted flag are left as they are.
void record_listing(OffsiteState& state, std::span<const TargetFile> files, std::int64_t now) {
  // Filled apart from the state because the manifest case still looks up old entries; emptying the
  // state first would lose their digests and history.
  std::map<std::string, std::uint64_t> objects;
  std::map<std::string, OffsiteManifest> manifests;
  std::set<std::string> leftovers;
  for (const TargetFile& file : files) {
    switch (classify_target_file(file.path)) {
      case TargetFileKind::Object:
        objects.emplace(file.path, file.size);
        break;
      case TargetFileKind::Manifest: {
        OffsiteManifest manifest;
        if (const auto known = state.manifests.find(file.path); known != state.manifests.end()) {
          manifest = known->second;
          // A different size proves different content, so the old digest goes. With a recorded 900
          // bytes and 950 listed it is cleared; with 900 again it is kept, even if the listed time
          // differs.
          if (manifest.size != file.size) manifest.sha256.clear();
        }
        manifest.size = file.size;
        // A listing without a time keeps the one recorded earlier.
        if (file.modified) manifest.modified = file.modified;
        manifests.emplace(file.path, std::move(manifest));
        break;
      }
      case TargetFileKind::Leftover:
        leftovers.insert(file.path);
        break;
      case TargetFileKind::Other:
        break;
    }
  }
  state.objects = std::move(objects);
  state.manifests = std::move(manifests);
  state.leftovers = std::move(leftovers);
  state.listed_at = now;
}

OffsiteState load_offsite_state(const std::filesystem::path& backup_folder, const std::string& target) {
  OffsiteState fresh;
  fresh.target = target;
  const auto bytes = read_whole_file(state_file(backup_folder), kMaximumBytes);
  if (!bytes) return fresh;
  // With exceptions off, bad JSON comes back as a discarded value, which is tested next.
  const Json document = Json::parse(*bytes, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return fresh;
  auto state = decode(document);
  // A record made for another target says nothing about this one, so it is dropped whole, the
  // local digests included.
  if (!state || state->target != target) return fresh;
  return std::move(*state);
}

Status save_offsite_state(const std::filesystem::path& backup_folder, const OffsiteState& state) {
  const std::filesystem::path file = state_file(backup_folder);
  if (auto made = create_folders(file.parent_path()); !made) {
    return fail("cannot create {}: {}", path_to_lossy_utf8(file.parent_path()), made.error().message);
  }
  // Paths are UTF-8 by construction; a stray byte is replaced, never thrown on.
  const std::string text = encode(state).dump(-1, ' ', false, Json::error_handler_t::replace);
  // The temporary file lies beside the real one, so both are in the same folder and on the same
  // file system when it is put in place.
  std::filesystem::path temporary = file;
  temporary += ".partial";
  if (auto saved =
          publish_file(temporary, file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !saved) {
    return fail("cannot save {}: {}", path_to_lossy_utf8(file), saved.error().message);
  }
  return ok();
}

}  // namespace ck::offsite
