// Whether the standard error stream is an interactive terminal, so that
// command-line programs show progress lines only to a person watching.
// POSIX: isatty on descriptor 2. Windows: _isatty(_fileno(stderr)) (a console
// or a terminal emulator's pipe counts as a terminal only for a console).
// Thread-safe.
#pragma once

namespace ck {

[[nodiscard]] bool stderr_is_terminal();

}  // namespace ck
