// The one-buffer codecs on zlib, chosen by the build when libdeflate is not
// there (the Windows build, or a Linux build without it).
#include "storage/deflate.hpp"

namespace ck {

Status deflate_buffer(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& output) {
  return deflate_backends::zlib_deflate(input, output);
}

Result<std::size_t> inflate_buffer(std::span<const std::uint8_t> compressed, std::span<std::uint8_t> output) {
  return deflate_backends::zlib_inflate(compressed, output);
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return deflate_backends::zlib_crc32(crc, bytes);
}

std::string_view deflate_backend_name() {
  return "zlib";
}

}  // namespace ck
