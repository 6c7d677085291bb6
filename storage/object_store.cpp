#include "storage/object_store.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/store_layout.hpp"
#include "storage/zip_object.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

// Writes the object archive under its temporary name and leaves the file
// open, its bytes on their way to the disk but not yet known to be there.
Result<File> write_temporary_object(const fs::path& temporary, std::span<const std::uint8_t> bytes) {
  const std::string name = path_to_lossy_utf8(temporary);
  auto created = File::open(temporary, File::Mode::CreateTruncate);
  if (!created) return fail("create object {}: {}", name, created.error().message);
  const std::vector<std::uint8_t> archive = CK_TRY(build_object_archive(bytes));
  if (auto written = created->write_all(archive); !written) {
    return fail("write object {}: {}", name, written.error().message);
  }
  created->start_flush();  // the disk works while the copy is verified
  return std::move(*created);
}

bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Steps shared by writing and staging: the folder, the temporary file, its
// verification and, when `flush_now`, its flush (a staged object is flushed
// later, with the others of its batch). The bytes reach the disk before the
// name does, so a power cut never leaves a committed object that is empty
// or torn; only this object's own bytes are waited for, never other files'
// (a flush of the whole file system would wait for every program's).
// Removes the temporary on failure.
Result<fs::path> write_verified_temporary(const fs::path& object_path, std::string_view digest,
                                          std::span<const std::uint8_t> bytes, bool flush_now) {
  const fs::path parent = object_path.parent_path();
  if (parent.empty()) return fail("object path has no parent");
  if (auto made = create_folders(parent); !made) {
    return fail("create object directory {}: {}", path_to_lossy_utf8(parent), made.error().message);
  }

  fs::path temporary = temporary_object_path(object_path);
  auto written = [&]() -> Status {
    const std::string name = path_to_lossy_utf8(temporary);
    File file = CK_TRY(write_temporary_object(temporary, bytes));
    CK_TRY(verify_object(temporary, digest, bytes.size()));
    if (flush_now) {
      if (auto synced = file.sync_data(); !synced) return fail("finish object {}: {}", name, synced.error().message);
    }
    if (auto closed = file.close(); !closed) return fail("finish object {}: {}", name, closed.error().message);
    return ok();
  }();
  if (!written) {
    remove_path_quietly(temporary);
    return std::unexpected(written.error());
  }
  return temporary;
}

// Whether the object holds exactly `bytes`. For an object named by the
// digest of bytes in hand this is the integrity check, without hashing
// the content again.
bool holds_bytes(const fs::path& object_path, std::span<const std::uint8_t> bytes) {
  const auto content = read_object(object_path);
  return content && content->size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), content->begin());
}

}  // namespace

Status write_object(const fs::path& object_path, std::string_view digest, std::span<const std::uint8_t> bytes) {
  const fs::path temporary = CK_TRY(write_verified_temporary(object_path, digest, bytes, /*flush_now=*/true));
  if (auto renamed = rename_durably(temporary, object_path); !renamed) {
    remove_path_quietly(temporary);
    return fail("commit object {}: {}", path_to_lossy_utf8(object_path), renamed.error().message);
  }
  return ok();
}

Result<std::vector<std::uint8_t>> read_object(const fs::path& object_path) {
  const auto failure = [&object_path](const Error& error) {
    return fail("read object {}: {}", path_to_lossy_utf8(object_path), error.message);
  };
  auto file = File::open(object_path, File::Mode::Read);
  if (!file) return failure(file.error());
  const auto size = file->size();
  if (!size) return failure(size.error());
  std::vector<std::uint8_t> archive(static_cast<std::size_t>(*size));
  const auto got = file->read_full(archive);
  if (!got) return failure(got.error());
  archive.resize(*got);
  return read_object_archive_bytes(archive, path_to_lossy_utf8(object_path));
}

Status verify_object(const fs::path& object_path, std::string_view digest, std::uint64_t length) {
  const std::vector<std::uint8_t> content = CK_TRY(read_object(object_path));
  if (content.size() != length || CK_TRY(sha256_hex(content)) != digest) {
    return fail("backup object failed integrity check: {}", path_to_lossy_utf8(object_path));
  }
  return ok();
}

Result<StagedChunk> stage_chunk(const fs::path& store, std::string_view digest, std::span<const std::uint8_t> bytes) {
  fs::path path = object_path(store, digest);
  StagedChunk result;
  if (!something_at(path)) {
    result.outcome = StoreOutcome::Written;
  } else if (holds_bytes(path, bytes)) {
    return result;  // AlreadyPresent
  } else {
    // The stored copy is damaged or unreadable: the bytes in hand are the
    // chunk, so a fresh verified copy replaces it at commit.
    result.outcome = StoreOutcome::Repaired;
  }
  fs::path temporary = CK_TRY(write_verified_temporary(path, digest, bytes, /*flush_now=*/false));
  result.staged = StagedObject{std::move(temporary), std::move(path)};
  return result;
}

Status flush_staged_object(const StagedObject& object) {
  if (auto synced = sync_file_data(object.temporary); !synced) {
    return fail("finish object {}: {}", path_to_lossy_utf8(object.temporary), synced.error().message);
  }
  return ok();
}

Status commit_staged_objects(const fs::path& store, std::span<const StagedObject> staged) {
  if (staged.empty()) return ok();
  std::size_t renamed = 0;
  auto committed = [&]() -> Status {
    // The objects' bytes are on disk already (flush_staged_object); now
    // their names, then one flush of each folder that received one, of the
    // store (new prefix folders) and of the backup folder (a new store),
    // before any manifest may name them.
    std::set<fs::path> folders;
    for (; renamed < staged.size(); ++renamed) {
      const StagedObject& object = staged[renamed];
      if (auto moved = rename_path(object.temporary, object.object_path); !moved) {
        return fail("commit object {}: {}", path_to_lossy_utf8(object.object_path), moved.error().message);
      }
      folders.insert(object.object_path.parent_path());
    }
    folders.insert(store);
    if (store.has_parent_path()) folders.insert(store.parent_path());
    for (const auto& folder : folders) {
      if (auto synced = sync_directory(folder); !synced) {
        return fail("commit objects in {}: {}", path_to_lossy_utf8(folder), synced.error().message);
      }
    }
    return ok();
  }();
  if (!committed) discard_staged_objects(staged.subspan(std::min(renamed, staged.size())));
  return committed;
}

void discard_staged_objects(std::span<const StagedObject> staged) {
  for (const auto& object : staged) remove_path_quietly(object.temporary);
}

}  // namespace ck
