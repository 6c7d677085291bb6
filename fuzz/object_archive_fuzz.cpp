// The object-archive reader on arbitrary bytes. Content it accepts goes into
// a new object archive and comes back unchanged.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/message_check.hpp"
#include "storage/zip_object.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto content = ck::read_object_archive_bytes(std::span(data, size), "fuzz");
  if (!content) {
    check_message(content.error().message);
    return 0;
  }
  const auto archive = ck::build_object_archive(*content);
  CK_FUZZ_CHECK(archive.has_value());
  const auto again = ck::read_object_archive_bytes(*archive);
  CK_FUZZ_CHECK(again.has_value() && *again == *content);
  return 0;
}
