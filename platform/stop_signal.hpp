// Stop requests from the console: Ctrl+C and termination requests end a
// foreground command (cairnkeep-cli monitor) gracefully instead of killing it.
//
// install_stop_handler registers `on_stop`, which is called once for every
// interrupt or termination request from then on, on a thread of its own
// (never inside a signal handler), so it may lock mutexes and notify
// condition variables. Call it once per process, from the main thread,
// before any other thread is started.
//
// POSIX: SIGINT and SIGTERM are blocked in the calling thread (threads
// started later inherit the mask) and a dedicated thread takes them with
// sigwait() and calls `on_stop`.
// Windows: SetConsoleCtrlHandler with a handler that calls `on_stop` for
// CTRL_C_EVENT, CTRL_BREAK_EVENT and CTRL_CLOSE_EVENT and returns TRUE (the
// system already runs console handlers on a thread of their own).
#pragma once

#include <functional>

#include "base/result.hpp"

namespace ck {

[[nodiscard]] Status install_stop_handler(std::function<void()> on_stop);

}  // namespace ck
