#include "storage/chunk_writer.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "base/hex.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/chunker.hpp"
#include "storage/object_store.hpp"
#include "storage/task_pool.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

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

class ChunkWriter {
 public:
  ChunkWriter(fs::path store, const ChunkWriterOptions& options, std::vector<ChunkSource> files)
      : store_(std::move(store)),
        log_(options.log),
        progress_(options.progress),
        progress_stage_(options.progress_stage),
        stop_(options.stop),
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
      discard_unless_stopped();
      return std::unexpected(std::move(*error));
    }
    // New objects are flushed (each on a worker thread, every one only its
    // own bytes), then take their names, before the manifest that needs them
    // is written.
    for (std::size_t i = 0; i < staged_.size(); ++i) {
      pool_.submit([this, i] {
        auto flushed = check_stop(stop_);
        if (flushed) flushed = flush_staged_object(staged_[i]);
        if (!flushed) failure_.record(i, 0, flushed.error());
      });
    }
    pool_.wait_idle();
    if (auto error = failure_.take()) {
      discard_unless_stopped();
      return std::unexpected(std::move(*error));
    }
    CK_TRY(commit_staged_objects(store_, staged_));
    if (summary_ != nullptr) {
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
      result.push_back(SnapshotFile{
          .path = std::move(files_[i].path),
          .length = record.length,
          .sha256 = std::move(record.sha256),
          .chunks = {std::make_move_iterator(record.chunks.begin()), std::make_move_iterator(record.chunks.end())}});
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const SnapshotFile& a, const SnapshotFile& b) { return a.path < b.path; });
    return result;
  }

 private:
  // A failed run removes what it staged. A stopped one leaves it to the next
  // prune (which deletes every temporary object): removing a file whose
  // writeback is still under way waits for that writeback, at the backup's
  // own, possibly background, I/O priority, and a stop must be quick.
  void discard_unless_stopped() {
    if (!stop_requested(stop_)) discard_staged_objects(staged_);
  }

  void back_up_file(std::size_t index) {
    if (failure_.failed()) return;
    if (auto stopped = check_stop(stop_); !stopped) return failure_.record(index, 0, stopped.error());
    const ChunkSource& file = files_[index];
    FileRecord& record = records_[index];
    auto hasher = Sha256::create();
    if (!hasher) return failure_.record(index, 0, hasher.error());

    Chunker chunker;
    std::vector<std::uint8_t> chunk = buffers_.take();
    std::uint64_t offset = 0;       // bytes read so far
    std::uint64_t chunk_start = 0;  // offset of the chunk being filled
    // Errors of the sink itself were recorded where they happened; this one
    // only stops the source.
    const Error abandoned{"abandoned"};
    const ByteSink sink = [&](std::span<const std::uint8_t> bytes) -> Status {
      if (failure_.failed()) return std::unexpected(abandoned);
      if (auto stopped = check_stop(stop_); !stopped) {
        failure_.record(index, offset, stopped.error());
        return std::unexpected(abandoned);
      }
      if (auto hashed = hasher->update(bytes); !hashed) {
        failure_.record(index, offset, hashed.error());
        return std::unexpected(abandoned);
      }
      offset += bytes.size();
      const std::uint64_t done = bytes_done_.fetch_add(bytes.size()) + bytes.size();
      if (progress_ != nullptr) progress_->update(progress_stage_, done, total_bytes_);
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
      return ok();
    };
    auto read = file.read(sink);
    if (!read) {
      if (!failure_.failed()) failure_.record(index, offset, read.error());
      buffers_.give_back(std::move(chunk));
      return;
    }
    if (!chunk.empty())
      store(index, record, chunk_start, std::move(chunk), /*inline_work=*/true);
    else
      buffers_.give_back(std::move(chunk));
    if (auto digest = hasher->finish()) {
      record.length = offset;
      record.sha256 = to_lower_hex(*digest);
    } else {
      failure_.record(index, offset, digest.error());
    }
  }

  // Records the chunk in order and hands its hashing and storing to the
  // pool (or does it here for a file's last chunk, whose reader is free).
  void store(std::size_t index, FileRecord& record, std::uint64_t offset, std::vector<std::uint8_t> bytes,
             bool inline_work) {
    SnapshotChunk& slot = record.chunks.emplace_back();
    slot.length = bytes.size();
    auto work = [this, index, offset, &slot, bytes = std::move(bytes)]() mutable {
      if (!failure_.failed()) {
        // A stop skips the chunks not yet stored: none of them will be named.
        auto stored = check_stop(stop_);
        if (stored) stored = store_one(bytes, slot);
        if (!stored) failure_.record(index, offset, stored.error());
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
  std::string_view progress_stage_;
  const StopFlag* stop_;
  StoreSummary* summary_;
  TaskPool pool_;
  ChunkBuffers buffers_;
  std::vector<ChunkSource> files_;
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

Result<std::vector<SnapshotFile>> store_files(const fs::path& store, std::vector<ChunkSource> sources,
                                              const ChunkWriterOptions& options) {
  return ChunkWriter(store, options, std::move(sources)).run();
}

}  // namespace ck
