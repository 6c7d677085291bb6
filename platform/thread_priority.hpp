// Background priority for the calling thread, so that work such as a backup
// of a world that a game is playing takes only what the game leaves.
//
// POSIX (Linux): the thread's nice value becomes 10 (never lowered below
// what it already is: a thread that is nicer stays so), its scheduling
// policy SCHED_IDLE (the processor goes to it when no normal thread wants
// it; the kernel still gives it a small share, so it never starves
// outright), and its I/O priority the idle class (ioprio_set,
// IOPRIO_WHO_PROCESS with the thread's id), which the kernel serves only
// when no other I/O waits. Both apply to
// the calling thread alone; threads it starts afterwards inherit them.
// Other POSIX systems: nothing (their calls would lower the whole process).
// Windows: SetThreadPriority(THREAD_MODE_BACKGROUND_BEGIN), which lowers the
// thread's CPU, I/O and memory priority; threads started afterwards do not
// inherit it.
//
// There is no way back to normal priority here: raising a nice value again
// needs a privilege that a normal user lacks, so only threads that do
// nothing but background work should call this. Safe from any thread.
#pragma once

#include "base/result.hpp"

namespace ck {

// Fails with the system's text when the system refused; the thread then
// runs at the priority it had.
[[nodiscard]] Status enter_background_priority();

}  // namespace ck
