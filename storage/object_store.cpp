#include "storage/object_store.hpp"

#include <system_error>

#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "platform/sha256.hpp"
#include "storage/store_layout.hpp"
#include "storage/zip_object.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

Status write_temporary_object(const fs::path& temporary, std::span<const std::uint8_t> bytes) {
  auto created = File::open(temporary, File::Mode::CreateTruncate);
  if (!created) return fail("create object: {}", created.error().message);
  const std::vector<std::uint8_t> archive = CK_TRY(build_object_archive(bytes));
  CK_TRY(created->write_all(archive));
  // The bytes reach the disk before the name does, so a power cut never
  // leaves a committed object that is empty or torn.
  if (auto synced = created->sync(); !synced) return fail("finish object: {}", synced.error().message);
  if (auto closed = created->close(); !closed) return fail("finish object: {}", closed.error().message);
  return ok();
}

bool something_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

Status write_object(const fs::path& object_path, std::string_view digest, std::span<const std::uint8_t> bytes,
                    FolderSync folder_sync) {
  const fs::path parent = object_path.parent_path();
  if (parent.empty()) return fail("object path has no parent");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail("create object directory: {}", ec.message());

  const fs::path temporary = temporary_object_path(object_path);
  auto committed = [&]() -> Status {
    CK_TRY(write_temporary_object(temporary, bytes));
    CK_TRY(verify_object(temporary, digest, bytes.size()));
    if (folder_sync == FolderSync::Now) {
      if (auto renamed = rename_durably(temporary, object_path); !renamed) {
        return fail("commit object: {}", renamed.error().message);
      }
      return ok();
    }
    std::error_code renamed;
    fs::rename(temporary, object_path, renamed);
    if (renamed) return fail("commit object: {}", renamed.message());
    return ok();
  }();
  if (!committed) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
  }
  return committed;
}

Result<std::vector<std::uint8_t>> read_object(const fs::path& object_path) {
  File file = CK_TRY(File::open(object_path, File::Mode::Read));
  const std::uint64_t size = CK_TRY(file.size());
  std::vector<std::uint8_t> archive(static_cast<std::size_t>(size));
  const std::size_t got = CK_TRY(file.read_full(archive));
  archive.resize(got);
  return read_object_archive_bytes(archive, path_to_lossy_utf8(object_path));
}

Status verify_object(const fs::path& object_path, std::string_view digest, std::uint64_t length) {
  const std::vector<std::uint8_t> content = CK_TRY(read_object(object_path));
  if (content.size() != length || CK_TRY(sha256_hex(content)) != digest) {
    return fail("backup object failed integrity check: {}", path_to_lossy_utf8(object_path));
  }
  return ok();
}

Result<StoreOutcome> store_chunk(const fs::path& store, std::string_view digest, std::span<const std::uint8_t> bytes,
                                 FolderSync folder_sync) {
  const fs::path path = object_path(store, digest);
  if (!something_at(path)) {
    CK_TRY(write_object(path, digest, bytes, folder_sync));
    return StoreOutcome::Written;
  }
  if (verify_object(path, digest, bytes.size())) return StoreOutcome::AlreadyPresent;
  // The stored copy is damaged or unreadable: the bytes in hand are the
  // chunk, so a fresh verified copy replaces it (temporary name, verify,
  // rename over the bad one).
  CK_TRY(write_object(path, digest, bytes, folder_sync));
  return StoreOutcome::Repaired;
}

}  // namespace ck
