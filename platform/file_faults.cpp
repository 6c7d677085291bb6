/*
 * Holds the process-wide injector pointer that the inline `injected_fault` reads before a file
 * call, and turns call kinds and error numbers into text.
 */
#include "platform/file_faults.hpp"

#include <system_error>

namespace ck {

namespace detail {
std::atomic<FileFaultInjector*> file_fault_injector{nullptr};
}

void set_file_fault_injector(FileFaultInjector* injector) {
  // Stores only the pointer, so the injector must outlive its installation.
  detail::file_fault_injector.store(injector, std::memory_order_seq_cst);
}

const char* file_call_name(FileCall call) {
  switch (call) {
    case FileCall::Open:
      return "open";
    case FileCall::Write:
      return "write";
    case FileCall::Flush:
      return "flush";
    case FileCall::Rename:
      return "rename";
    case FileCall::Remove:
      return "remove";
    case FileCall::CreateFolder:
      return "create folder";
    case FileCall::FolderFlush:
      return "folder flush";
  }
  // Reached only by a value outside the enumerators.
  return "file call";
}

std::string error_number_text(int error_number) {
  return std::generic_category().message(error_number);
}

}  // namespace ck
