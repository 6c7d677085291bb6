// The game's lock holder is started only on POSIX so far; on Windows the tests
// that need it skip with this reason.
#include <gtest/gtest.h>

#include "tests/support/lock_holder.hpp"

namespace ck::test {

struct LockHolder::Process {};

std::string LockHolder::unavailable_reason() {
  return "the lock holder process is not built for Windows";
}

std::unique_ptr<LockHolder> LockHolder::start(const std::filesystem::path&) {
  ADD_FAILURE() << unavailable_reason();
  return nullptr;
}

LockHolder::LockHolder(std::unique_ptr<Process> process) : process_(std::move(process)) {}

LockHolder::~LockHolder() = default;

void LockHolder::release() {}

}  // namespace ck::test
