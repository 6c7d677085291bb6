#include "storage/extract_snapshot.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/hex.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/safe_path.hpp"
#include "storage/store_layout.hpp"
#include "storage/task_pool.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

class FileRebuilder {
 public:
  FileRebuilder(fs::path store, const std::optional<fs::path>& destination, const ExtractOptions& options,
                std::uint64_t total)
      : store_(std::move(store)), destination_(destination), options_(options), total_(total) {}

  // Rebuilds one file (into the destination, when there is one, by way of
  // `temporary_name`, a manifest-style path of the same folder).
  Status rebuild(const SnapshotFile& file, std::string_view temporary_name) {
    const auto integrity = [&] { return fail("backup data failed integrity check for {}", file.path); };
    // The file is rebuilt under a temporary name beside its target and takes
    // the target's name only once it passed its checks, so a file already in
    // the destination is never lost to a replacement that fails.
    std::optional<fs::path> target;
    fs::path temporary;
    File out;
    if (destination_) {
      target = CK_TRY(extraction_target(*destination_, file.path));
      if (auto made = create_folders(target->parent_path()); !made) {
        return fail("create folder {}: {}", path_to_lossy_utf8(target->parent_path()), made.error().message);
      }
      temporary = CK_TRY(extraction_target(*destination_, temporary_name));
      auto opened = File::open(temporary, File::Mode::CreateTruncate);
      if (!opened) return fail("create {}: {}", path_to_lossy_utf8(temporary), opened.error().message);
      out = std::move(*opened);
    }
    auto rebuilt = [&]() -> Status {
      Sha256 whole = CK_TRY(Sha256::create());
      std::uint64_t length = 0;
      for (const SnapshotChunk& chunk : file.chunks) {
        if (cancel_requested(options_.cancel)) return fail(kExtractionInterrupted);
        const std::string digest = ascii_lowercase(chunk.sha256);
        const std::vector<std::uint8_t> bytes = CK_TRY(read_object(object_path(store_, digest)));
        if (bytes.size() != chunk.length || CK_TRY(sha256_hex(bytes)) != digest) return integrity();
        CK_TRY(whole.update(bytes));
        if (out.is_open()) {
          if (auto written = out.write_all(bytes); !written) {
            return fail("write {}: {}", path_to_lossy_utf8(temporary), written.error().message);
          }
        }
        length += bytes.size();
        if (options_.progress != nullptr) {
          options_.progress->update("extract", done_.fetch_add(bytes.size()) + bytes.size(), total_);
        }
      }
      if (length != file.length || to_lower_hex(CK_TRY(whole.finish())) != file.sha256) return integrity();
      if (out.is_open()) {
        auto finished = options_.flush_to_disk ? out.sync() : ok();
        if (finished) finished = out.close();
        if (!finished) return fail("write {}: {}", path_to_lossy_utf8(temporary), finished.error().message);
        const auto renamed =
            options_.flush_to_disk ? rename_durably(temporary, *target) : rename_path(temporary, *target);
        if (!renamed) return fail("rename {}: {}", path_to_lossy_utf8(temporary), renamed.error().message);
      }
      return ok();
    }();
    if (!rebuilt && target) {
      // Never leave a file behind that did not pass its checks.
      out = File();
      remove_path_quietly(temporary);
    }
    return rebuilt;
  }

 private:
  fs::path store_;
  std::optional<fs::path> destination_;
  ExtractOptions options_;
  std::uint64_t total_;
  std::atomic<std::uint64_t> done_ = 0;
};

Status rebuild_all(const fs::path& manifest_path, const std::optional<fs::path>& destination,
                   const ExtractOptions& options) {
  // A file that cannot be read is named here; what is wrong inside one, the
  // manifest reader says itself.
  const auto text = read_whole_file(manifest_path);
  if (!text) return fail("read {}: {}", path_to_lossy_utf8(manifest_path), text.error().message);
  const SnapshotManifest manifest = CK_TRY(parse_manifest(*text));
  const auto store = store_for_manifest(manifest_path, manifest.store_scope);
  if (!store) return fail("could not resolve snapshot object store");
  if (destination) {
    // A name this system cannot create fails the extraction before anything
    // is written, rather than leaving half a world behind.
    for (const auto& file : manifest.files) CK_TRY(extraction_target(*destination, file.path));
    if (auto made = create_folders(*destination); !made) {
      return fail("create folder {}: {}", path_to_lossy_utf8(*destination), made.error().message);
    }
  }

  std::uint64_t total = 0;
  for (const auto& file : manifest.files) total += file.length;
  FileRebuilder rebuilder(*store, destination, options, total);

  // Temporary names that are no file of the manifest and no other file's
  // temporary, even where letter case is not told apart.
  std::vector<std::string> temporary_names(manifest.files.size());
  if (destination) {
    std::unordered_set<std::string> taken;
    for (const auto& file : manifest.files) taken.insert(path_identity_key(file.path));
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
      std::string name = manifest.files[i].path + ".partial";
      while (!taken.insert(path_identity_key(name)).second) name += ".partial";
      temporary_names[i] = std::move(name);
    }
  }

  std::mutex mutex;
  std::optional<std::pair<std::size_t, Error>> first_failure;
  // Files after the first failing one need not run; files before it must,
  // so that the error returned is the first in manifest order.
  std::atomic<std::size_t> failed_at = manifest.files.size();
  {
    TaskPool pool(options.worker_threads);
    for (std::size_t i = 0; i < manifest.files.size(); ++i) {
      pool.submit([&, i] {
        if (i > failed_at.load(std::memory_order_relaxed)) return;
        if (cancel_requested(options.cancel)) {
          // Interrupted: the files not yet started are not started at all.
          std::lock_guard lock(mutex);
          if (!first_failure || i < first_failure->first) first_failure.emplace(i, Error{kExtractionInterrupted});
          failed_at.store(std::min(failed_at.load(std::memory_order_relaxed), i), std::memory_order_relaxed);
          return;
        }
        auto result = rebuilder.rebuild(manifest.files[i], temporary_names[i]);
        if (result) return;
        std::lock_guard lock(mutex);
        if (!first_failure || i < first_failure->first) {
          first_failure.emplace(i, std::move(result).error());
          failed_at.store(i, std::memory_order_relaxed);
        }
      });
    }
    pool.wait_idle();
  }
  if (first_failure) return std::unexpected(std::move(first_failure->second));
  return ok();
}

}  // namespace

Status extract_snapshot(const fs::path& manifest_path, const fs::path& destination, const ExtractOptions& options) {
  return rebuild_all(manifest_path, destination, options);
}

Status verify_snapshot(const fs::path& manifest_path, const ExtractOptions& options) {
  return rebuild_all(manifest_path, std::nullopt, options);
}

}  // namespace ck
