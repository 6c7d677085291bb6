#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/thread_priority.hpp"

namespace ck {

#if defined(__linux__)

namespace {

constexpr int kBackgroundNice = 10;
// From the kernel's ioprio interface (linux/ioprio.h, not shipped by every
// libc): the idle class, and the "who" that names one thread.
constexpr int kIoprioClassShift = 13;
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioWhoProcess = 1;

}  // namespace

Status enter_background_priority() {
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  // On Linux the "process" of setpriority is the thread named by its id.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (current == -1 && errno != 0) return fail("getpriority: {}", std::strerror(errno));
  if (current < kBackgroundNice && ::setpriority(PRIO_PROCESS, thread, kBackgroundNice) != 0) {
    return fail("setpriority: {}", std::strerror(errno));
  }
  // nice 10 alone still gives a backup of many workers a large share when
  // the game runs in the same scheduling group (measured: a third of a
  // CPU-bound game's rate on a busy machine); the idle policy leaves it only
  // what nobody else wants, and still never starves it outright.
  const sched_param parameters{};
  if (::sched_setscheduler(0, SCHED_IDLE, &parameters) != 0) {
    return fail("sched_setscheduler: {}", std::strerror(errno));
  }
  const long idle = long{kIoprioClassIdle} << kIoprioClassShift;
  if (::syscall(SYS_ioprio_set, kIoprioWhoProcess, static_cast<long>(thread), idle) != 0) {
    return fail("ioprio_set: {}", std::strerror(errno));
  }
  return ok();
}

#else

Status enter_background_priority() {
  return ok();
}

#endif

}  // namespace ck
