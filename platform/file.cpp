// The parts of File that are the same on every system.
#include "platform/file.hpp"

namespace ck {

Result<std::size_t> File::read_full(std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const std::size_t n = CK_TRY(read(buffer.subspan(total)));
    if (n == 0) break;
    total += n;
  }
  return total;
}

}  // namespace ck
