// The parts of durable publishing that are the same on every system, built
// on the system's own file and rename calls.
#include <system_error>

#include "platform/durable.hpp"
#include "platform/file.hpp"
#include "platform/path_ops.hpp"

namespace ck {

Status write_file_synced(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  File file = CK_TRY(File::open(path, File::Mode::CreateTruncate));
  CK_TRY(file.write_all(bytes));
  CK_TRY(file.sync());
  return file.close();
}

Status publish_file(const std::filesystem::path& temporary, const std::filesystem::path& final_path,
                    std::span<const std::uint8_t> bytes) {
  auto written = write_file_synced(temporary, bytes);
  if (written) written = rename_durably(temporary, final_path);
  if (!written) remove_path_quietly(temporary);
  return written;
}

}  // namespace ck
