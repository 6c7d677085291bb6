/*
 * Takes a session lock through a child Java program and reports success only once that program
 * answers "locked". Starting, reading the answer and stopping all go through the one JavaChild
 * inside Process.
 */
#include <gtest/gtest.h>

#include "tests/support/lock_holder.hpp"
#include "tests/support/posix/java_child.hpp"

namespace ck::test {

struct LockHolder::Process {
  JavaChild child;
};

std::string LockHolder::unavailable_reason() {
  return JavaChild::unavailable_reason();
}

std::unique_ptr<LockHolder> LockHolder::start(const std::filesystem::path& session_lock) {
  auto process = std::make_unique<Process>();
  if (!process->child.start("SessionLockHolder", {session_lock.native()})) return nullptr;
  std::unique_ptr<LockHolder> holder(new LockHolder(std::move(process)));
  const std::string answer = holder->process_->child.read_line();
  // An empty answer means the child closed its output first, so an early exit lands here too and
  // the caller gets null.
  if (answer != "locked") {
    ADD_FAILURE() << "the lock holder did not take the lock of " << session_lock << " (it said \"" << answer << "\")";
    holder->release();
    return nullptr;
  }
  return holder;
}

LockHolder::LockHolder(std::unique_ptr<Process> process) : process_(std::move(process)) {}

LockHolder::~LockHolder() {
  release();
}

void LockHolder::release() {
  process_->child.stop();
}

}  // namespace ck::test
