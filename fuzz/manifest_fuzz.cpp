// The manifest reader on arbitrary bytes. A manifest it accepts must keep the
// reader's promises: its bytes can be written again, and reading those gives
// the same records back. A refusal says why in one printable line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/message_check.hpp"
#include "storage/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = ck::parse_manifest(text);
  if (!manifest) {
    check_message(manifest.error().message);
    return 0;
  }
  const auto bytes = ck::serialize_manifest(*manifest);
  CK_FUZZ_CHECK(bytes.has_value());
  const auto again = ck::parse_manifest(*bytes);
  CK_FUZZ_CHECK(again.has_value() && *again == *manifest);
  return 0;
}
