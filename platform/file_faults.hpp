// The seam through which tests make the file system fail.
//
// Every file operation that changes the disk goes through the platform layer
// (File::open, write_all, sync; rename_durably, rename_path, remove_path,
// remove_tree, create_folders, sync_directory). Before it
// acts, each asks `injected_fault` whether a test wants it to fail; a test
// installs a FileFaultInjector to count those calls and to fail the Nth one
// with an error number of its choice (ENOSPC, EIO, EACCES, ...), or to write
// only part of the bytes before failing.
//
// Without an injector installed the cost is one relaxed atomic load per call.
// Only tests install one, and only while no other thread uses files of the
// process in ways the test does not expect; the injector is called on the
// thread that makes the file call, so it must be thread-safe.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace ck {

enum class FileCall { Open, Write, Flush, Rename, Remove, CreateFolder, FolderFlush };

[[nodiscard]] const char* file_call_name(FileCall call);

struct InjectedFault {
  int error_number = 0;      // the errno the call fails with
  bool short_write = false;  // Write only: write half of the bytes first
};

class FileFaultInjector {
 public:
  virtual ~FileFaultInjector() = default;
  // Called before each file operation; a value makes the operation fail.
  virtual std::optional<InjectedFault> before(FileCall call, const std::filesystem::path& path) = 0;
};

namespace detail {
extern std::atomic<FileFaultInjector*> file_fault_injector;
}

// Installs `injector` (nullptr removes it). Tests only.
void set_file_fault_injector(FileFaultInjector* injector);

[[nodiscard]] inline std::optional<InjectedFault> injected_fault(FileCall call, const std::filesystem::path& path) {
  FileFaultInjector* injector = detail::file_fault_injector.load(std::memory_order_relaxed);
  if (injector == nullptr) [[likely]]
    return std::nullopt;
  return injector->before(call, path);
}

// The system's text for an error number ("No space left on device").
[[nodiscard]] std::string error_number_text(int error_number);

}  // namespace ck
