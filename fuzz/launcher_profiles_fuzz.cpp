// The reader of the official launcher's profile files on arbitrary bytes:
// only absolute game folders come out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "settings/discovery.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const auto& dir : ck::parse_launcher_profiles(bytes)) CK_FUZZ_CHECK(dir.is_absolute());
  return 0;
}
