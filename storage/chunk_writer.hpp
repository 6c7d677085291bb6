// The one path by which file contents enter a chunk store: every file is
// streamed, hashed whole while it is split into content-defined chunks, and
// each chunk is hashed and stored once (an existing object verified, a
// missing or damaged one staged), spread over a pool of worker threads.
// Snapshot creation feeds it world files, legacy conversion ZIP entries.
//
// Memory is bounded: a fixed number of chunk buffers is shared by all
// readers. Staged objects are committed (flushed, renamed, folders flushed)
// only when every file succeeded, so a manifest written after store_files
// returns may name any chunk it reports; on failure the staged temporaries
// are removed, on a stop they are left for the next prune, and the objects
// already committed by earlier runs are untouched either way. The first
// failure by position (source order, then offset) is the one reported, as a
// sequential run would meet it.
//
// The caller holds the backup-folder lock. Sources' read functions are
// called on the pool's threads, several at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/log_sink.hpp"
#include "base/progress.hpp"
#include "base/result.hpp"
#include "base/stop_flag.hpp"
#include "storage/manifest.hpp"
#include "storage/task_pool.hpp"

namespace ck {

// Receives a file's content in pieces, in order.
using ByteSink = std::function<Status(std::span<const std::uint8_t>)>;

struct ChunkSource {
  std::string path;             // the manifest path it becomes
  std::uint64_t size_hint = 0;  // for progress only
  // Streams the whole content to the sink; returns the sink's error
  // unchanged, and its own failures with their full message.
  std::function<Status(const ByteSink& sink)> read;
};

// What a run added: the bytes it read, and the objects it wrote into the
// store (repairs included) with their size on disk.
struct StoreSummary {
  std::uint64_t bytes_read = 0;
  std::uint64_t objects_added = 0;
  std::uint64_t bytes_added = 0;
};

struct ChunkWriterOptions {
  LogSink* log = nullptr;        // repaired objects are reported here
  Progress* progress = nullptr;  // bytes read of all sources
  std::string_view progress_stage = "backup";
  unsigned worker_threads = 0;  // 0: one per core
  WorkerPriority worker_priority = WorkerPriority::Normal;
  const StopFlag* stop = nullptr;   // looked at between chunks
  StoreSummary* summary = nullptr;  // filled in once the objects are committed
};

// The files, sorted by path (byte order, stable), each with its chunks.
[[nodiscard]] Result<std::vector<SnapshotFile>> store_files(const std::filesystem::path& store,
                                                            std::vector<ChunkSource> sources,
                                                            const ChunkWriterOptions& options);

}  // namespace ck
