/*
 * Fetches the bytes of a world's icon from a snapshot manifest or a ZIP archive, chosen by the
 * file's extension. Both ways find the entry first, then hold its declared size against
 * kMaxIconBytes before reading any content. The bytes come back undecoded.
 */
#include "restore/restore_point_icon.hpp"

#include <algorithm>
#include <string>

#include "base/utf8.hpp"
#include "game/game_folder_worlds.hpp"
#include "legacy/zip_entry_paths.hpp"
#include "legacy/zip_restore_point.hpp"
#include "platform/sha256.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/store_layout.hpp"
#include "storage/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

// Changes A to Z only, whatever the locale; other bytes pass through as they are.
std::string ascii_lowercase(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lowered;
}

Result<std::vector<std::uint8_t>> icon_from_snapshot(const fs::path& manifest_path) {
  const SnapshotManifest manifest = CK_TRY(read_manifest(manifest_path));
  const auto file = std::find_if(manifest.files.begin(), manifest.files.end(),
                                 [](const SnapshotFile& entry) { return entry.path == kWorldIconName; });
  if (file == manifest.files.end()) return fail("restore point has no icon.png");
  // Tested before the reserve below, so a huge length in the manifest cannot size the buffer.
  // Exactly 16 MiB is still accepted.
  if (file->length > kMaxIconBytes) return fail("icon.png is too large");
  const std::optional<fs::path> store = store_for_manifest(manifest_path, manifest.store_scope);
  if (!store) return fail("could not resolve snapshot object store");

  const auto integrity_failure = [&] { return fail("backup data failed integrity check for {}", file->path); };
  std::vector<std::uint8_t> content;
  content.reserve(static_cast<std::size_t>(file->length));
  for (const SnapshotChunk& chunk : file->chunks) {
    // One spelling serves both the object's path and the comparison with the computed hash: "AB12"
    // in the manifest is looked up as "ab12".
    const std::string digest = ascii_lowercase(chunk.sha256);
    const std::vector<std::uint8_t> bytes = CK_TRY(read_object(object_path(*store, digest)));
    if (bytes.size() != chunk.length || CK_TRY(sha256_hex(bytes)) != digest) return integrity_failure();
    content.insert(content.end(), bytes.begin(), bytes.end());
  }
  // Chunks that each pass can still be missing, repeated or out of order. Chunks of 3 and 2 bytes
  // swapped still total 5, so only the whole file's hash shows it.
  if (content.size() != file->length || CK_TRY(sha256_hex(content)) != file->sha256) return integrity_failure();
  return content;
}

Result<std::vector<std::uint8_t>> icon_from_zip(const fs::path& archive_path) {
  ZipReader archive = CK_TRY(ZipReader::open(archive_path));
  // The icon where extraction would put it: a world zipped with its folder
  // on top has it one folder down.
  const auto places = zip_entry_paths(archive);
  const auto place = std::find_if(places.begin(), places.end(),
                                  [](const ZipEntryPath& entry) { return entry.path == kWorldIconName; });
  if (place == places.end()) return fail("restore point has no icon.png");
  // The places run parallel to the archive's entries, so a match at places[3] means entries()[3].
  const auto index = static_cast<std::size_t>(place - places.begin());
  if (is_folder_entry(archive.entries()[index])) return fail("restore point has no icon.png");
  if (archive.entries()[index].uncompressed_size > kMaxIconBytes) return fail("icon.png is too large");
  return archive.read_entry_bytes(index);
}

}  // namespace

Result<std::vector<std::uint8_t>> read_restore_point_icon(const fs::path& restore_point) {
  // The comparison is exact, and every other extension, or none, goes to the ZIP reader.
  if (restore_point.extension() == ".ckp") return icon_from_snapshot(restore_point);
  return icon_from_zip(restore_point);
}

}  // namespace ck
