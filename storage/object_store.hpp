// The content-addressed object store: one ZIP archive with a single entry
// "data" per chunk, named by the chunk's SHA-256 digest text.
//
// Objects are published by rename only, so a reader never sees a partial
// object. Functions are thread-safe; two writers of the same digest race
// harmlessly (both write verified, identical bytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

// When the folder of a freshly renamed object is flushed. The object's own
// bytes always reach the disk before its rename. Deferred leaves flushing
// the folder (making the new name itself durable) to the caller, who must
// do it with sync_directory before anything durable refers to the object;
// a snapshot writing thousands of objects flushes each folder once instead.
enum class FolderSync { Now, Deferred };

// Writes, verifies and commits one object (temporary name, flush, verify,
// rename, flush folder). Messages: "object path has no parent",
// "create object directory: {}", "create object: {}", "finish object: {}",
// "commit object: {}", or the verification failure.
[[nodiscard]] Status write_object(const std::filesystem::path& object_path, std::string_view digest,
                                  std::span<const std::uint8_t> bytes, FolderSync folder_sync = FolderSync::Now);

// The content of the object's "data" entry.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_object(const std::filesystem::path& object_path);

// Reads the object; ok only if it has exactly `length` bytes whose digest text
// equals `digest`, else "backup object failed integrity check: {}" (path).
[[nodiscard]] Status verify_object(const std::filesystem::path& object_path, std::string_view digest,
                                   std::uint64_t length);

enum class StoreOutcome {
  AlreadyPresent,  // an object was there and verified
  Written,         // a new object was written
  Repaired,        // an object was there, failed verification, and was replaced
};

// Makes sure the store holds a verified object for `bytes` (whose digest text
// is `digest`): verifies an existing object, writes a missing one, and
// replaces a damaged one with a fresh verified copy.
[[nodiscard]] Result<StoreOutcome> store_chunk(const std::filesystem::path& store, std::string_view digest,
                                               std::span<const std::uint8_t> bytes,
                                               FolderSync folder_sync = FolderSync::Now);

}  // namespace ck
