#include "legacy/zip_restore_point.hpp"

#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "legacy/safe_zip_path.hpp"
#include "platform/file.hpp"
#include "platform/path_text.hpp"
#include "storage/zip_reader.hpp"

namespace fs = std::filesystem;

namespace ck {
namespace {

constexpr std::string_view kUnsafePath = "backup contains an unsafe file path";

fs::path join_components(const fs::path& destination, const std::vector<std::string>& components) {
  fs::path target = destination;
  for (const auto& component : components) target /= path_from_utf8(component);
  return target;
}

Status create_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return fail(error.message());
  return ok();
}

Status extract_file(ZipReader& zip, std::size_t index, const fs::path& target) {
  CK_TRY(create_folders(target.parent_path()));
  File file = CK_TRY(File::open(target, File::Mode::CreateTruncate));
  auto copied = zip.read_entry(index, [&](std::span<const std::uint8_t> data) { return file.write_all(data); });
  if (copied) copied = file.close();
  if (!copied) {
    // A file whose content failed its check must not look restored.
    static_cast<void>(file.close());
    std::error_code ignored;
    fs::remove(target, ignored);
  }
  return copied;
}

}  // namespace

Status extract_zip_backup(const fs::path& zip_path, const fs::path& destination) {
  auto zip = CK_TRY(ZipReader::open(zip_path));
  for (std::size_t index = 0; index < zip.entries().size(); ++index) {
    const auto& entry = zip.entries()[index];
    const auto components = safe_zip_path_components(zip_name_text(entry.name));
    if (!components || (!entry.is_directory && components->empty())) return fail(std::string(kUnsafePath));
    const fs::path target = join_components(destination, *components);
    if (entry.is_directory) {
      CK_TRY(create_folders(target));
    } else {
      CK_TRY(extract_file(zip, index, target));
    }
  }
  return ok();
}

Status verify_zip_backup(const fs::path& zip_path) {
  auto zip = CK_TRY(ZipReader::open(zip_path));
  for (std::size_t index = 0; index < zip.entries().size(); ++index) {
    const auto& entry = zip.entries()[index];
    const auto components = safe_zip_path_components(zip_name_text(entry.name));
    if (!components || (!entry.is_directory && components->empty())) return fail(std::string(kUnsafePath));
    if (entry.is_directory) continue;
    CK_TRY(zip.read_entry(index, [](std::span<const std::uint8_t>) { return ok(); }));
  }
  return ok();
}

}  // namespace ck
