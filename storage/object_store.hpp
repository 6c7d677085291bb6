// The content-addressed object store: one ZIP archive with a single entry
// "data" per chunk, named by the chunk's SHA-256 digest text.
//
// Objects are published by rename only, so a reader never sees a partial
// object. Functions are thread-safe; two writers of the same digest race
// harmlessly (both write verified, identical bytes).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace ck {

// Writes, verifies and commits one object (temporary name, flush, verify,
// rename, flush folder). Messages: "object path has no parent",
// "create object directory: {}", "create object: {}", "finish object: {}",
// "commit object: {}", or the verification failure.
[[nodiscard]] Status write_object(const std::filesystem::path& object_path, std::string_view digest,
                                  std::span<const std::uint8_t> bytes);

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

// Committing many objects at once: a snapshot writes thousands, and one
// flush of each folder after all renames costs far less than one per object.
//
// A staged object has been written and verified under its temporary name,
// its writeback started, but neither flushed nor renamed; nothing may refer
// to it before commit_staged_objects has returned ok.
struct StagedObject {
  std::filesystem::path temporary;
  std::filesystem::path object_path;
};

struct StagedChunk {
  StoreOutcome outcome = StoreOutcome::AlreadyPresent;
  std::optional<StagedObject> staged;  // set for Written and Repaired
};

// Makes sure the store will hold a verified object for `bytes` (whose digest
// text is `digest`): verifies an existing object (its content must equal
// `bytes`, which, the name being their digest, is the digest check), and
// stages a missing one, or a fresh verified copy to replace a damaged one.
[[nodiscard]] Result<StagedChunk> stage_chunk(const std::filesystem::path& store, std::string_view digest,
                                              std::span<const std::uint8_t> bytes);

// Waits until one staged object's bytes are on disk ("finish object: {}").
// Flushing a whole batch at the end, on several threads, costs little more
// than one flush: their writeback started when each was staged, and the
// file system commits the metadata of all of them at once.
[[nodiscard]] Status flush_staged_object(const StagedObject& object);

// Every staged object must have been flushed. Renames each into place ("commit object: {}"), then flushes
// the new names: every folder that received one, the store folder and its
// parent, each once. On failure the temporaries not yet renamed are removed.
[[nodiscard]] Status commit_staged_objects(const std::filesystem::path& store, std::span<const StagedObject> staged);

// Removes staged temporaries (errors ignored), when their snapshot failed.
void discard_staged_objects(std::span<const StagedObject> staged);

}  // namespace ck
