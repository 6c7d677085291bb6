#include "storage/snapshot.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/hex.hpp"
#include "base/utf8.hpp"
#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/local_time.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "platform/world_lock.hpp"
#include "storage/backup_lock.hpp"
#include "storage/chunker.hpp"
#include "storage/manifest.hpp"
#include "storage/object_store.hpp"
#include "storage/prune.hpp"
#include "storage/safe_path.hpp"
#include "storage/store_layout.hpp"
#include "storage/task_pool.hpp"
#include "storage/world_location.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

std::string base_name_of(const fs::path& world_name) {
  std::string name = path_to_lossy_utf8(world_name);
  for (char& c : name) {
    switch (c) {
      case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        c = '_';
        break;
      default:
        break;
    }
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name.empty() ? std::string("World") : name;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

fs::path manifest_name(const fs::path& snapshot_folder, const std::string& base, bool replace_previous,
                       bool force_dated) {
  if (replace_previous && !force_dated) return snapshot_folder / path_from_utf8(fmt::format("{} latest.ckp", base));
  const LocalTime now = local_time_now();
  const fs::path dated = snapshot_folder / path_from_utf8(fmt::format("{} {:02}-{:02}-{:04} {:02}{:02} hrs.ckp", base,
                                                                      now.day, now.month, now.year, now.hour,
                                                                      now.minute));
  if (!path_exists(dated)) return dated;
  const std::string stem = path_to_utf8(dated.stem()).value_or("World backup");
  for (std::uint64_t number = 2;; ++number) {
    fs::path candidate = snapshot_folder / path_from_utf8(fmt::format("{} ({}).ckp", stem, number));
    if (!path_exists(candidate)) return candidate;
  }
}

// Temporary manifests left by a backup that was killed before its commit.
// Every writer of manifests holds the backup-folder lock, so under the lock
// no temporary manifest is still being written.
void remove_stale_temporary_manifests(const fs::path& snapshot_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(snapshot_folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = path_to_utf8(it->path().filename());
    if (!name || !name->ends_with(".ckp.partial")) continue;
    std::error_code type_error;
    if (it->symlink_status(type_error).type() != fs::file_type::regular) continue;
    remove_path_quietly(it->path());
  }
}

// One regular file found by the walk.
struct WorldFile {
  fs::path source;
  std::string path;  // relative, '/'-separated text for the manifest
  std::uint64_t size_hint = 0;
};

// The part of a walked path below the world folder as manifest text, or the
// reason the backup format cannot hold it, naming the file.
Result<std::string> relative_text(const fs::path& world_folder, const fs::path& entry) {
  const auto& root = world_folder.native();
  const auto& full = entry.native();
  const std::string shown = path_to_lossy_utf8(entry);
  if (full.size() <= root.size() || full.compare(0, root.size(), root) != 0) {
    return fail("could not relate {} to the world folder", shown);
  }
  std::size_t start = root.size();
  while (start < full.size() && (full[start] == fs::path::preferred_separator || full[start] == '/')) ++start;
  if (start == full.size()) return fail("could not relate {} to the world folder", shown);
  std::string text;
  for (const fs::path& name : fs::path(full.substr(start))) {
    if (name.empty()) continue;
    const auto name_text = path_to_utf8(name);
    if (!name_text) return fail("path contains invalid UTF-8 characters: {}", shown);
    // Only POSIX names can hold one; the format reads it as a separator.
    if (name_text->find('\\') != std::string::npos) {
      return fail("cannot back up {}: the backup format reads \\ in a name as a folder separator", shown);
    }
    if (!text.empty()) text.push_back('/');
    text += *name_text;
  }
  if (!is_safe_relative_path(text)) {
    return fail("cannot back up {}: the backup format cannot hold this name (its first part reads as a drive)", shown);
  }
  return text;
}

// Walks the world folder without following links. Folders are walked and
// links are left out, as the format has no place for them; every regular
// file is backed up. Anything else (a FIFO, a socket, a device) is never
// opened, since reading one could block forever or never end: it is left
// out and logged once.
Result<std::vector<WorldFile>> walk_world(const fs::path& world_folder, LogSink* log) {
  std::vector<WorldFile> files;
  std::error_code ec;
  auto walk_error = [&](const fs::path& where) {
    return fail("{}: {}", path_to_lossy_utf8(where), ec.message());
  };
  fs::recursive_directory_iterator it(world_folder, fs::directory_options::none, ec);
  if (ec) return walk_error(world_folder);
  for (const fs::recursive_directory_iterator end; it != end;) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return walk_error(it->path());
    if (fs::is_regular_file(status)) {
      std::string text = CK_TRY(relative_text(world_folder, it->path()));
      const auto length = it->file_size(ec);
      files.push_back(WorldFile{it->path(), std::move(text), ec ? 0 : length});
      ec.clear();
    } else if (!fs::is_directory(status) && !fs::is_symlink(status) && log != nullptr) {
      log->log(fmt::format("Skipped {}: not a regular file or folder", path_to_lossy_utf8(it->path())));
    }
    const fs::path current = it->path();
    it.increment(ec);
    if (ec) return walk_error(current);
  }
  return files;
}

// Paths that the manifest reader would take for the same file: equal after
// Unicode lowercasing. Reports the first such pair in byte order.
Status refuse_case_collisions(const std::vector<WorldFile>& files) {
  std::vector<std::pair<std::string, const std::string*>> folded;
  folded.reserve(files.size());
  for (const auto& file : files) folded.emplace_back(unicode_lowercase(file.path), &file.path);
  std::sort(folded.begin(), folded.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : *a.second < *b.second;
  });
  for (std::size_t i = 1; i < folded.size(); ++i) {
    if (folded[i].first == folded[i - 1].first) {
      return fail("world folder holds two files whose paths differ only in letter case: {} and {}",
                  *folded[i - 1].second, *folded[i].second);
    }
  }
  return ok();
}

// A fixed number of chunk-sized buffers shared by all readers; the bound on
// the memory a snapshot uses. A reader that finds none free does queued
// chunk work itself until one comes back.
class ChunkBuffers {
 public:
  ChunkBuffers(TaskPool& pool, std::size_t count) : pool_(pool), available_(count) {}

  std::vector<std::uint8_t> take() {
    while (true) {
      {
        std::unique_lock lock(mutex_);
        if (available_ > 0) {
          --available_;
          if (free_.empty()) {
            std::vector<std::uint8_t> buffer;
            buffer.reserve(kMaxChunkLength);
            return buffer;
          }
          auto buffer = std::move(free_.back());
          free_.pop_back();
          return buffer;
        }
      }
      if (pool_.run_urgent_task()) continue;
      std::unique_lock lock(mutex_);
      returned_.wait_for(lock, std::chrono::milliseconds(2), [this] { return available_ > 0; });
    }
  }

  void give_back(std::vector<std::uint8_t> buffer) {
    buffer.clear();
    {
      std::lock_guard lock(mutex_);
      ++available_;
      free_.push_back(std::move(buffer));
    }
    returned_.notify_one();
  }

 private:
  TaskPool& pool_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::size_t available_;
  std::vector<std::vector<std::uint8_t>> free_;
};

// The first failure by position (file index in walk order, then byte offset),
// so that the error reported is the one a sequential run would meet first.
class FirstFailure {
 public:
  void record(std::size_t file, std::uint64_t offset, Error error) {
    std::lock_guard lock(mutex_);
    failed_.store(true, std::memory_order_relaxed);
    if (!error_ || std::pair(file, offset) < position_) {
      position_ = {file, offset};
      error_ = std::move(error);
    }
  }
  [[nodiscard]] bool failed() const { return failed_.load(std::memory_order_relaxed); }
  [[nodiscard]] std::optional<Error> take() {
    std::lock_guard lock(mutex_);
    return std::move(error_);
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> failed_ = false;
  std::pair<std::size_t, std::uint64_t> position_{};
  std::optional<Error> error_;
};

// Digests whose object has been taken care of in this run: the first chunk
// with a digest verifies or writes its object; later ones with the same
// digest have nothing to do (a failure of the first ends the snapshot).
class ClaimedDigests {
 public:
  bool claim(const std::string& digest) {
    std::lock_guard lock(mutex_);
    return digests_.insert(digest).second;
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> digests_;
};

struct FileRecord {
  std::uint64_t length = 0;
  std::string sha256;
  std::deque<SnapshotChunk> chunks;  // stable addresses: chunk tasks fill them in
};

class SnapshotWriter {
 public:
  SnapshotWriter(fs::path store, const SnapshotOptions& options, std::vector<WorldFile> files)
      : store_(std::move(store)),
        log_(options.log),
        progress_(options.progress),
        summary_(options.summary),
        pool_(options.worker_threads, options.worker_priority),
        buffers_(pool_, 3 * static_cast<std::size_t>(pool_.thread_count()) + 2),
        files_(std::move(files)),
        records_(files_.size()) {
    for (const auto& file : files_) total_bytes_ += file.size_hint;
  }

  Result<std::vector<SnapshotFile>> run() {
    for (std::size_t i = 0; i < files_.size(); ++i) {
      pool_.submit([this, i] { back_up_file(i); });
    }
    pool_.wait_idle();
    if (auto error = failure_.take()) {
      discard_staged_objects(staged_);
      return std::unexpected(std::move(*error));
    }
    // New objects are flushed and take their names before the manifest that
    // needs them is written.
    CK_TRY(commit_staged_objects(store_, staged_));
    if (summary_ != nullptr) {
      summary_->files = files_.size();
      summary_->bytes_read = bytes_done_.load();
      summary_->objects_added = staged_.size();
      for (const auto& object : staged_) {
        std::error_code size_error;
        const auto size = fs::file_size(object.object_path, size_error);
        if (!size_error) summary_->bytes_added += size;
      }
    }
    if (log_ != nullptr) {
      for (const auto& path : repaired_) {
        log_->log(fmt::format("Replaced a damaged backup object with a verified copy: {}", path_to_lossy_utf8(path)));
      }
    }

    std::vector<SnapshotFile> result;
    result.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
      auto& record = records_[i];
      result.push_back(SnapshotFile{.path = std::move(files_[i].path),
                                    .length = record.length,
                                    .sha256 = std::move(record.sha256),
                                    .chunks = {std::make_move_iterator(record.chunks.begin()),
                                               std::make_move_iterator(record.chunks.end())}});
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const SnapshotFile& a, const SnapshotFile& b) { return a.path < b.path; });
    return result;
  }

 private:
  static constexpr std::size_t kReadBlock = 256 * 1024;

  void back_up_file(std::size_t index) {
    if (failure_.failed()) return;
    const WorldFile& file = files_[index];
    FileRecord& record = records_[index];
    auto read_failure = [&](const Error& error, std::uint64_t offset) {
      failure_.record(index, offset,
                      Error{fmt::format("read world file {}: {}", path_to_lossy_utf8(file.source), error.message)});
    };

    auto opened = File::open(file.source, File::Mode::Read);
    if (!opened) return read_failure(opened.error(), 0);
    auto hasher = Sha256::create();
    if (!hasher) return failure_.record(index, 0, hasher.error());

    std::vector<std::uint8_t> block(kReadBlock);
    Chunker chunker;
    std::vector<std::uint8_t> chunk = buffers_.take();
    std::uint64_t offset = 0;        // bytes read so far
    std::uint64_t chunk_start = 0;   // offset of the chunk being filled
    while (true) {
      if (failure_.failed()) break;
      auto count = opened->read(block);
      if (!count) {
        read_failure(count.error(), offset);
        break;
      }
      if (*count == 0) {
        if (!chunk.empty()) store(index, record, chunk_start, std::move(chunk), /*inline_work=*/true);
        else buffers_.give_back(std::move(chunk));
        chunk = {};
        if (auto digest = hasher->finish()) {
          record.length = offset;
          record.sha256 = to_lower_hex(*digest);
        } else {
          failure_.record(index, offset, digest.error());
        }
        return;
      }
      std::span<const std::uint8_t> bytes(block.data(), *count);
      if (auto hashed = hasher->update(bytes); !hashed) {
        failure_.record(index, offset, hashed.error());
        break;
      }
      offset += *count;
      const std::uint64_t done = bytes_done_.fetch_add(*count) + *count;
      if (progress_ != nullptr) progress_->update("backup", done, total_bytes_);
      while (!bytes.empty()) {
        const auto cut = chunker.find_cut(bytes);
        const std::size_t taken = cut.value_or(bytes.size());
        chunk.insert(chunk.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(taken));
        bytes = bytes.subspan(taken);
        if (!cut) break;
        const std::uint64_t length = chunk.size();
        store(index, record, chunk_start, std::move(chunk), /*inline_work=*/false);
        chunk_start += length;
        chunk = buffers_.take();
      }
    }
    buffers_.give_back(std::move(chunk));
  }

  // Records the chunk in order and hands its hashing and storing to the
  // pool (or does it here for a file's last chunk, whose reader is free).
  void store(std::size_t index, FileRecord& record, std::uint64_t offset, std::vector<std::uint8_t> bytes,
             bool inline_work) {
    SnapshotChunk& slot = record.chunks.emplace_back();
    slot.length = bytes.size();
    auto work = [this, index, offset, &slot, bytes = std::move(bytes)]() mutable {
      if (!failure_.failed()) {
        if (auto stored = store_one(bytes, slot); !stored) failure_.record(index, offset, stored.error());
      }
      buffers_.give_back(std::move(bytes));
    };
    if (inline_work) {
      work();
    } else {
      pool_.submit(std::move(work), TaskPool::Priority::Urgent);
    }
  }

  Status store_one(const std::vector<std::uint8_t>& bytes, SnapshotChunk& slot) {
    slot.sha256 = CK_TRY(sha256_hex(bytes));
    if (!claimed_.claim(slot.sha256)) return ok();
    StagedChunk stored = CK_TRY(stage_chunk(store_, slot.sha256, bytes));
    if (stored.staged) {
      std::lock_guard lock(staged_mutex_);
      if (stored.outcome == StoreOutcome::Repaired) repaired_.push_back(stored.staged->object_path);
      staged_.push_back(std::move(*stored.staged));
    }
    return ok();
  }

  fs::path store_;
  LogSink* log_;
  Progress* progress_;
  SnapshotSummary* summary_;
  TaskPool pool_;
  ChunkBuffers buffers_;
  std::vector<WorldFile> files_;
  std::vector<FileRecord> records_;
  FirstFailure failure_;
  ClaimedDigests claimed_;
  std::mutex staged_mutex_;
  std::vector<StagedObject> staged_;  // new objects, committed together once every chunk is done
  std::vector<fs::path> repaired_;    // damaged objects that the staged copies replace
  std::uint64_t total_bytes_ = 0;
  std::atomic<std::uint64_t> bytes_done_ = 0;
};

}  // namespace

Result<fs::path> create_snapshot(const fs::path& world_folder, const fs::path& backup_folder, bool replace_previous,
                                 bool force_dated, const SnapshotOptions& options) {
  const WorldLocation location = CK_TRY(locate_world(world_folder));
  // The world is checked and walked before anything is made in the backup
  // folder, so a backup that cannot start leaves no trace there.
  std::error_code ec;
  const fs::file_status world_status = fs::status(world_folder, ec);
  if (world_status.type() == fs::file_type::not_found) {
    return fail("world folder {} does not exist", path_to_lossy_utf8(world_folder));
  }
  if (!ec && !fs::is_directory(world_status)) {
    return fail("world folder {} is not a folder", path_to_lossy_utf8(world_folder));
  }
  auto files = walk_world(world_folder, options.log);
  if (files && world_lock_state(world_folder / "session.lock") == WorldLockState::Held) {
    // A world backed up while its game or server runs (over the server's
    // console): its session.lock is the game's lock, not world data, and on
    // Windows the game's lock makes the file unreadable. The game writes it
    // anew whenever it opens the world, so the restore point goes without.
    std::erase_if(*files, [](const WorldFile& file) { return file.path == "session.lock"; });
  }
  if (files) {
    if (auto unique = refuse_case_collisions(*files); !unique) files = std::unexpected(unique.error());
  }
  if (!files) return std::unexpected(files.error());

  // The snapshot folder (and with it the backup folder) is made next, so
  // that a backup folder that cannot be made fails as the snapshot folder.
  const fs::path snapshot_folder =
      backup_folder / path_from_utf8(game_id_of_exact_path(location.game_folder)) / location.world_name;
  if (auto made = create_folders(snapshot_folder); !made) {
    return fail("create snapshot directory {}: {}", path_to_lossy_utf8(snapshot_folder), made.error().message);
  }

  // Names are chosen, objects written and the store pruned under the lock,
  // so another process never prunes this snapshot's fresh objects.
  BackupLock lock = CK_TRY(BackupLock::acquire(backup_folder, options.log));
  remove_stale_temporary_manifests(snapshot_folder);

  const fs::path final_path =
      manifest_name(snapshot_folder, base_name_of(location.world_name), replace_previous, force_dated);
  const fs::path temporary = temporary_manifest_path(final_path);
  auto remove_temporary = [&] { remove_path_quietly(temporary); };

  const fs::path store = shared_store_path(backup_folder);
  if (auto made = create_folders(store); !made) {
    remove_temporary();
    return fail("create object store {}: {}", path_to_lossy_utf8(store), made.error().message);
  }

  auto recorded = SnapshotWriter(store, options, std::move(*files)).run();
  if (!recorded) {
    remove_temporary();
    return std::unexpected(recorded.error());
  }

  SnapshotManifest manifest;
  manifest.format = std::string(kManifestFormat);
  manifest.version = 3;
  manifest.store_scope = "shared";
  manifest.files = std::move(*recorded);
  manifest.origin = std::string(options.origin);
  if (auto written = write_manifest(manifest, final_path); !written) {
    remove_temporary();
    return std::unexpected(written.error());
  }

  (void)prune_shared_store_locked(backup_folder, lock);
  return final_path;
}

}  // namespace ck
