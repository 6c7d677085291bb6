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

Status write_temporary_object(const fs::path& temporary, std::span<const std::uint8_t> bytes, bool flush) {
  const std::string name = path_to_lossy_utf8(temporary);
  auto created = File::open(temporary, File::Mode::CreateTruncate);
  if (!created) return fail("create object {}: {}", name, created.error().message);
  const std::vector<std::uint8_t> archive = CK_TRY(build_object_archive(bytes));
  if (auto written = created->write_all(archive); !written) {
    return fail("write object {}: {}", name, written.error().message);
  }
  // The bytes reach the disk before the name does, so a power cut never
  // leaves a committed object that is empty or torn.
  if (flush) {
    if (auto synced = created->sync(); !synced) return fail("finish object {}: {}", name, synced.error().message);
  } else {
    created->start_flush();  // the later flush of the whole batch waits for less
  }
  if (auto closed = created->close(); !closed) return fail("finish object {}: {}", name, closed.error().message);
  return ok();
}

bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// Steps shared by writing and staging: the folder, the temporary file (
// flushed or not) and its verification. Removes the temporary on failure.
Result<fs::path> write_verified_temporary(const fs::path& object_path, std::string_view digest,
                                          std::span<const std::uint8_t> bytes, bool flush) {
  const fs::path parent = object_path.parent_path();
  if (parent.empty()) return fail("object path has no parent");
  if (auto made = create_folders(parent); !made) {
    return fail("create object directory {}: {}", path_to_lossy_utf8(parent), made.error().message);
  }

  fs::path temporary = temporary_object_path(object_path);
  auto written = write_temporary_object(temporary, bytes, flush);
  if (written) written = verify_object(temporary, digest, bytes.size());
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
  const fs::path temporary = CK_TRY(write_verified_temporary(object_path, digest, bytes, /*flush=*/true));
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

Result<StoreOutcome> store_chunk(const fs::path& store, std::string_view digest, std::span<const std::uint8_t> bytes) {
  const fs::path path = object_path(store, digest);
  if (!something_at(path)) {
    CK_TRY(write_object(path, digest, bytes));
    return StoreOutcome::Written;
  }
  if (holds_bytes(path, bytes)) return StoreOutcome::AlreadyPresent;
  // The stored copy is damaged or unreadable: the bytes in hand are the
  // chunk, so a fresh verified copy replaces it (temporary name, verify,
  // rename over the bad one).
  CK_TRY(write_object(path, digest, bytes));
  return StoreOutcome::Repaired;
}

Result<StagedChunk> stage_chunk(const fs::path& store, std::string_view digest, std::span<const std::uint8_t> bytes) {
  fs::path path = object_path(store, digest);
  StagedChunk result;
  if (!something_at(path)) {
    result.outcome = StoreOutcome::Written;
  } else if (holds_bytes(path, bytes)) {
    return result;  // AlreadyPresent
  } else {
    result.outcome = StoreOutcome::Repaired;  // replaced at commit, like store_chunk
  }
  fs::path temporary = CK_TRY(write_verified_temporary(path, digest, bytes, /*flush=*/false));
  result.staged = StagedObject{std::move(temporary), std::move(path)};
  return result;
}

Status commit_staged_objects(const fs::path& store, std::span<const StagedObject> staged) {
  if (staged.empty()) return ok();
  std::size_t renamed = 0;
  auto committed = [&]() -> Status {
    const bool flushed_all = CK_TRY([&]() -> Result<bool> {
      auto whole = sync_file_system(store);
      if (!whole) return fail("finish objects in {}: {}", path_to_lossy_utf8(store), whole.error().message);
      return *whole;
    }());
    if (!flushed_all) {
      for (const auto& object : staged) {
        if (auto synced = sync_file(object.temporary); !synced) {
          return fail("finish object {}: {}", path_to_lossy_utf8(object.temporary), synced.error().message);
        }
      }
    }
    std::set<fs::path> folders;
    for (; renamed < staged.size(); ++renamed) {
      const StagedObject& object = staged[renamed];
      if (auto moved = rename_path(object.temporary, object.object_path); !moved) {
        return fail("commit object {}: {}", path_to_lossy_utf8(object.object_path), moved.error().message);
      }
      folders.insert(object.object_path.parent_path());
    }
    if (flushed_all) {
      // The same one flush makes every new name durable too.
      if (auto synced = sync_file_system(store); !synced) {
        return fail("commit objects in {}: {}", path_to_lossy_utf8(store), synced.error().message);
      }
      return ok();
    }
    folders.insert(store);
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
