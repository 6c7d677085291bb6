// The parts of File that are the same on every system.
#include "platform/file.hpp"

#include <array>

namespace ck {

Result<std::size_t> File::read_full(std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    // One read may return fewer bytes than asked for, so each pass fills only the remaining tail;
    // a count below the buffer's size means the file ended.
    const std::size_t n = CK_TRY(read(buffer.subspan(total)));
    if (n == 0) break;
    total += n;
  }
  return total;
}

Result<std::string> read_whole_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
  File file = CK_TRY(File::open(path, File::Mode::Read));
  std::string text;
  // The size only saves reallocations; the limit is enforced on the bytes read, which also covers
  // a file that grows meanwhile.
  if (auto size = file.size(); size && *size <= max_bytes) text.reserve(static_cast<std::size_t>(*size));
  std::array<std::uint8_t, 64 * 1024> buffer{};
  while (true) {
    const std::size_t n = CK_TRY(file.read(buffer));
    if (n == 0) return text;
    text.append(reinterpret_cast<const char*>(buffer.data()), n);
    if (text.size() > max_bytes) return fail("file is larger than {} bytes", max_bytes);
  }
}

}  // namespace ck
