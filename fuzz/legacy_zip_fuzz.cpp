// Legacy ZIP backups on arbitrary bytes: the archive reader, the check of
// every entry, and the judgement of entry names. The input is held in an
// anonymous in-memory file, because the reader opens archives by path.
//
// Every name the judgement accepts must resolve to plain components that
// stay inside the destination on any system; the input's own bytes are
// judged as a name too, so that the judgement meets names no archive
// mutation would reach.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/message_check.hpp"
#include "legacy/safe_zip_path.hpp"
#include "legacy/zip_restore_point.hpp"
#include "storage/zip_reader.hpp"

namespace {

bool is_plain_component(std::string_view component) {
  if (component.empty() || component.find_first_not_of(". ") == std::string_view::npos) return false;
  if (component.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  const bool drive = component.size() >= 2 && component[1] == ':' &&
                     ((component[0] >= 'a' && component[0] <= 'z') || (component[0] >= 'A' && component[0] <= 'Z'));
  return !drive;
}

void check_name(std::string_view raw_name) {
  const auto components = ck::safe_zip_path_components(ck::zip_name_text(raw_name));
  if (!components) return;
  for (const auto& component : *components) CK_FUZZ_CHECK(is_plain_component(component));
}

// The in-memory file and its path, made once per process.
const std::string& archive_path(int& fd) {
  static int descriptor = memfd_create("legacy-zip", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  fd = descriptor;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_name(std::string_view(reinterpret_cast<const char*>(data), size));

  int fd = -1;
  const std::string& path = archive_path(fd);
  CK_FUZZ_CHECK(fd >= 0 && ftruncate(fd, 0) == 0);
  CK_FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  auto zip = ck::ZipReader::open(path);
  if (zip) {
    for (const auto& entry : zip->entries()) check_name(entry.name);
  }
  const auto verified = ck::verify_zip_backup(path);
  if (!verified) check_message(verified.error().message);
  return 0;
}
