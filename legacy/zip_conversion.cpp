#include "legacy/zip_conversion.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "base/hex.hpp"
#include "legacy/legacy_backup_walk.hpp"
#include "legacy/zip_entry_paths.hpp"
#include "legacy/zip_restore_point.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/chunk_writer.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/store_layout.hpp"
#include "storage/task_pool.hpp"
#include "storage/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr std::string_view kUnsafePath = "legacy ZIP contains an unsafe path";

// One file entry of the archive with the manifest path it becomes.
struct SourceFile {
  std::string path;
  std::size_t entry_index = 0;
};

// Rebuilds one manifest file from its objects and compares it, byte for
// byte, with the ZIP entry it came from.
Status verify_file_against_source(const SnapshotFile& file, const fs::path& store, const ZipReader& zip,
                                  std::size_t entry_index) {
  auto rebuilt = CK_TRY(Sha256::create());
  std::uint64_t rebuilt_length = 0;
  std::size_t next_chunk = 0;
  std::vector<std::uint8_t> object;
  std::size_t object_position = 0;
  bool source_differs = false;

  const auto load_next_object = [&]() -> Status {
    const SnapshotChunk& chunk = file.chunks[next_chunk++];
    const std::string digest = ascii_lowercase(chunk.sha256);
    auto content = read_object(object_path(store, digest));
    // An object that cannot be read says which file and why.
    if (!content) return fail("converted backup object for {}: {}", file.path, content.error().message);
    if (content->size() != chunk.length || CK_TRY(sha256_hex(*content)) != digest) {
      return fail("converted backup object failed verification for {}", file.path);
    }
    object = std::move(*content);
    object_position = 0;
    CK_TRY(rebuilt.update(object));
    rebuilt_length += object.size();
    return ok();
  };

  const auto compare_piece = [&](std::span<const std::uint8_t> data) -> Status {
    while (!data.empty() && !source_differs) {
      if (object_position == object.size()) {
        if (next_chunk == file.chunks.size()) {
          source_differs = true;  // the entry is longer than the rebuilt file
          break;
        }
        CK_TRY(load_next_object());
        continue;
      }
      const std::size_t take = std::min(data.size(), object.size() - object_position);
      if (!std::equal(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take),
                      object.begin() + static_cast<std::ptrdiff_t>(object_position))) {
        source_differs = true;
      }
      object_position += take;
      data = data.subspan(take);
    }
    return ok();
  };
  CK_TRY(zip.read_entry(entry_index, compare_piece));
  if (object_position != object.size()) source_differs = true;
  while (next_chunk < file.chunks.size()) {
    CK_TRY(load_next_object());
    source_differs = true;  // the entry is shorter than the rebuilt file
  }
  const auto digest = CK_TRY(rebuilt.finish());
  if (rebuilt_length != file.length || to_lower_hex(digest) != file.sha256) {
    return fail("converted backup did not reproduce {} exactly", file.path);
  }
  if (source_differs) return fail("converted backup failed source comparison for {}", file.path);
  return ok();
}

// Every file on every core (each file's objects and its entry are read by
// one task); the failure reported is the first in manifest order.
Status verify_against_source(const SnapshotManifest& manifest, const std::vector<SourceFile>& sources,
                             const fs::path& store, const ZipReader& zip, const StopFlag* stop) {
  if (manifest.files.size() != sources.size()) return fail("converted backup file count did not match source");
  std::map<std::string, std::size_t, std::less<>> entry_of;
  for (const auto& source : sources) entry_of.emplace(source.path, source.entry_index);
  std::vector<std::size_t> entries;
  entries.reserve(manifest.files.size());
  for (const auto& file : manifest.files) {
    const auto found = entry_of.find(file.path);
    if (found == entry_of.end()) return fail("converted backup failed source comparison for {}", file.path);
    entries.push_back(found->second);
  }
  std::mutex mutex;
  std::optional<std::pair<std::size_t, Error>> first_failure;
  {
    TaskPool pool;
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
      pool.submit([&, i] {
        {
          std::lock_guard lock(mutex);
          if (first_failure && first_failure->first < i) return;
        }
        auto checked = check_stop(stop);
        if (checked) checked = verify_file_against_source(manifest.files[i], store, zip, entries[i]);
        if (checked) return;
        std::lock_guard lock(mutex);
        if (!first_failure || i < first_failure->first) first_failure.emplace(i, std::move(checked).error());
      });
    }
    pool.wait_idle();
  }
  if (first_failure) return std::unexpected(std::move(first_failure->second));
  return ok();
}

// Flushes the store folder's own entry up to the backup root; the commit of
// the staged objects has flushed their names. Together no object of the
// manifest can vanish in a power cut once the ZIP is gone.
Status flush_store_folders(const fs::path& store) {
  for (const fs::path& folder : {store, store.parent_path()}) {
    if (auto flushed = sync_directory(folder); !flushed) {
      return fail("flush object store {}: {}", path_to_lossy_utf8(folder), flushed.error().message);
    }
  }
  return ok();
}

// Every file entry of the archive, in archive order, with the manifest path
// it becomes; an unsafe name refuses the whole archive.
Result<std::vector<SourceFile>> file_entries(const ZipReader& zip) {
  std::vector<SourceFile> sources;
  const auto places = zip_entry_paths(zip);
  for (std::size_t index = 0; index < zip.entries().size(); ++index) {
    const auto& entry = zip.entries()[index];
    const auto& path = places[index].path;
    if (!path) return fail("{}: {}", kUnsafePath, places[index].name);
    if (is_folder_entry(entry)) continue;
    if (path->empty()) return fail("{}: {}", kUnsafePath, places[index].name);
    sources.push_back(SourceFile{*path, index});
  }
  return sources;
}

// The entries as sources of the chunk writer, which streams them on every
// core as snapshot creation streams world files.
std::vector<ChunkSource> entry_sources(const ZipReader& zip, const std::vector<SourceFile>& files) {
  std::vector<ChunkSource> sources;
  sources.reserve(files.size());
  for (const SourceFile& file : files) {
    ChunkSource source;
    source.path = file.path;
    source.size_hint = zip.entries()[file.entry_index].uncompressed_size;
    source.read = [&zip, index = file.entry_index](const ByteSink& sink) { return zip.read_entry(index, sink); };
    sources.push_back(std::move(source));
  }
  return sources;
}

Result<fs::path> convert_into(const fs::path& zip_path, const ConversionTarget& target, const StopFlag* stop) {
  std::error_code error;
  if (auto made = create_folders(target.store); !made) {
    return fail("create object store {}: {}", path_to_lossy_utf8(target.store), made.error().message);
  }
  const auto zip_time = fs::last_write_time(zip_path, error);
  if (error) return fail("read legacy backup time: {}", error.message());

  auto zip = CK_TRY(ZipReader::open(zip_path));
  SnapshotManifest manifest;  // version 3, shared store
  manifest.origin = std::string(kOriginConvertedZip);
  // The restore point was made when the ZIP was.
  manifest.created =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::file_clock::to_sys(zip_time).time_since_epoch())
          .count();
  const std::vector<SourceFile> sources = CK_TRY(file_entries(zip));
  ChunkWriterOptions writer_options;
  writer_options.progress_stage = "convert";
  writer_options.stop = stop;
  // Committed objects, sorted by path, once every entry was stored.
  manifest.files = CK_TRY(store_files(target.store, entry_sources(zip, sources), writer_options));
  CK_TRY(flush_store_folders(target.store));

  // An earlier run may have committed this ZIP's restore point and then
  // failed to delete the ZIP (a read-only file, a crash right after the
  // commit). That restore point is checked against the ZIP and kept, instead
  // of adding a copy beside it on every run.
  for (const auto& earlier : target.taken) {
    auto existing = read_manifest(earlier);
    if (!existing || existing->files != manifest.files) continue;
    if (store_for_manifest(earlier, existing->store_scope) != target.store) continue;
    CK_TRY(verify_against_source(*existing, sources, target.store, zip, stop));
    return earlier;
  }

  const fs::path partial = CK_TRY(write_temporary_manifest(manifest, target.manifest));
  fs::last_write_time(partial, zip_time, error);
  if (error) return fail("keep legacy backup time: {}", error.message());
  if (auto synced = sync_file(partial); !synced) {
    return fail("write snapshot manifest {}: {}", path_to_lossy_utf8(partial), synced.error().message);
  }

  const auto reread_text = read_whole_file(partial);
  if (!reread_text) return fail("read {}: {}", path_to_lossy_utf8(partial), reread_text.error().message);
  const auto reread = CK_TRY(parse_manifest(*reread_text));
  CK_TRY(verify_against_source(reread, sources, target.store, zip, stop));
  CK_TRY(commit_manifest(partial, target.manifest));
  return target.manifest;
}

}  // namespace

Result<fs::path> convert_legacy_backup(const fs::path& zip_path, const fs::path& backup_folder, const StopFlag* stop) {
  const auto target = CK_TRY(conversion_target(zip_path, backup_folder));
  const fs::path partial = temporary_manifest_path(target.manifest);
  auto converted = convert_into(zip_path, target, stop);
  if (!converted) {
    remove_path_quietly(partial);
    return converted;
  }
  // The verified restore point is on disk; only now may the ZIP go.
  auto removed = remove_path(zip_path);
  if (!removed) {
    // Windows refuses to delete a read-only file; its content is safe in the
    // restore point now, so the flag no longer protects anything.
    std::error_code ignored;
    fs::permissions(zip_path, fs::perms::owner_write, fs::perm_options::add, ignored);
    removed = remove_path(zip_path);
  }
  if (!removed || !*removed) {
    return fail("delete converted legacy backup {}: {}", path_to_lossy_utf8(zip_path),
                removed ? std::string("not found") : removed.error().message);
  }
  // The restore point is committed either way; a folder that cannot be
  // flushed at worst brings the ZIP back after a power cut.
  static_cast<void>(sync_directory(zip_path.parent_path()));
  return converted;
}

}  // namespace ck
