/*
 * Runs a callback whenever SIGINT or SIGTERM arrives, on a detached thread that waits with
 * sigwait. Threads inherit the signal mask of their creator, so install this before starting
 * others.
 */
#include <pthread.h>
#include <signal.h>

#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/stop_signal.hpp"

namespace ck {

Status install_stop_handler(std::function<void()> on_stop) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the thread starts, so it inherits the mask; sigwait needs the signals blocked.
  if (const int error = ::pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr); error != 0) {
    return fail(std::string(std::strerror(error)));
  }
  // The thread lives as long as the process; it only ever waits for signals.
  try {
    std::thread([stop_signals, on_stop = std::move(on_stop)] {
      while (true) {
        int received = 0;
        if (::sigwait(&stop_signals, &received) == 0) on_stop();
      }
    }).detach();
  } catch (const std::system_error& error) {
    ::pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
    return fail(std::string(error.what()));
  }
  return ok();
}

}  // namespace ck
