// The game's lock holder on Windows: lock_holder.exe, a plain Win32 program
// that opens `session.lock`, writes what the game writes and takes the lock
// the game's Java runtime takes there (LockFileEx over the whole file).
#include <gtest/gtest.h>

#include "tests/support/lock_holder.hpp"
#include "tests/support/windows/lock_holder_process.hpp"

namespace ck::test {

struct LockHolder::Process {
  LockHolderProcess holder;
};

std::string LockHolder::unavailable_reason() {
  if (GetFileAttributesW(LockHolderProcess::helper_path().c_str()) == INVALID_FILE_ATTRIBUTES) {
    return "lock_holder.exe is not beside the test program";
  }
  return {};
}

std::unique_ptr<LockHolder> LockHolder::start(const std::filesystem::path& session_lock) {
  if (const auto reason = unavailable_reason(); !reason.empty()) {
    ADD_FAILURE() << reason;
    return nullptr;
  }
  auto process = std::make_unique<Process>();
  if (!process->holder.hold(session_lock)) {
    ADD_FAILURE() << "the lock holder did not take the lock of " << session_lock;
    return nullptr;
  }
  return std::unique_ptr<LockHolder>(new LockHolder(std::move(process)));
}

LockHolder::LockHolder(std::unique_ptr<Process> process) : process_(std::move(process)) {}

LockHolder::~LockHolder() {
  release();
}

void LockHolder::release() {
  if (process_) process_->holder.release();
}

}  // namespace ck::test
