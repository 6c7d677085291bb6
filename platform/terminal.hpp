// Whether the standard error stream is an interactive terminal, so that
// command-line programs show progress lines only to a person watching; or
// the journal of a service.
// POSIX: isatty on descriptor 2. Windows: GetConsoleMode on the standard
// error handle succeeds, that is, stderr is a console (not _isatty, which
// also says yes for the NUL device; a terminal emulator's pipe is no console).
// Thread-safe.
#pragma once

namespace ck {

[[nodiscard]] bool stderr_is_terminal();

// Whether the standard error stream is the systemd journal's (a service's
// stderr): JOURNAL_STREAM names its device and inode, as systemd sets it.
// The journal then reads a "<3>" at the start of a line as the error
// priority. Windows: never.
[[nodiscard]] bool stderr_is_journal();

}  // namespace ck
