// The reader of the official launcher's profile files on arbitrary bytes:
// only absolute game folders come out, and a refusal says why in one
// printable line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/message_check.hpp"
#include "game/discovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto dirs = ck::parse_launcher_profiles(bytes);
  if (!dirs) {
    check_message(dirs.error().message);
    return 0;
  }
  for (const auto& dir : *dirs) CK_FUZZ_CHECK(dir.is_absolute());
  return 0;
}
