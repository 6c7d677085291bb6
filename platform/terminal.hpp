// Whether the standard error stream is an interactive terminal, so that
// command-line programs show progress lines only to a person watching.
// POSIX: isatty on descriptor 2. Windows: GetConsoleMode on the standard
// error handle succeeds, that is, stderr is a console (not _isatty, which
// also says yes for the NUL device; a terminal emulator's pipe is no console).
// Thread-safe.
#pragma once

namespace ck {

[[nodiscard]] bool stderr_is_terminal();

}  // namespace ck
