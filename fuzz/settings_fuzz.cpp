// The settings reader on arbitrary bytes. Settings it accepts can be written
// again, and reading those gives the same settings back; a refusal says why
// in one printable line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/message_check.hpp"
#include "settings/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto config = ck::decode_settings(bytes);
  CK_FUZZ_CHECK(ck::parse_settings(bytes).has_value() == config.has_value());
  if (!config) {
    check_message(config.error().message);
    return 0;
  }
  const auto text = ck::settings_text(*config);
  CK_FUZZ_CHECK(text.has_value());
  const auto again = ck::parse_settings(*text);
  CK_FUZZ_CHECK(again.has_value() && *again == *config);
  return 0;
}
