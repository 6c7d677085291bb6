// Ends the program on a fault of the build or of the system that leaves it
// no way on (an embedded image that does not decode, a thread that cannot be
// started): the message goes to stderr (and on Windows, where the program
// has no console, into a message box that waits for the user), then the
// process ends with status 1 without running destructors that a
// still-running worker may need. Callable from any thread.
#pragma once

#include <string_view>

namespace ck::app {

[[noreturn]] void fatal_error(std::string_view message);

}  // namespace ck::app
