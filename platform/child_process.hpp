// Running another program (rclone) as a child process: its argument list is
// handed over as a list, never through a shell, so no argument is ever
// read as a command, a wildcard or a redirection. Its standard input is
// empty, its standard output is collected whole and its standard error is
// handed to the caller line by line as it arrives (rclone's JSON log). The
// child inherits the environment (rclone finds its own configuration there)
// and the working folder.
//
// A stop ends the child: the predicate is asked about every 100 ms and
// after each piece of output, and once it says so POSIX sends SIGTERM, then
// SIGKILL after two seconds; Windows terminates it. The call returns once
// the child has ended.
//
// POSIX: posix_spawn with the pipes as descriptors 1 and 2, /dev/null as 0,
// an empty signal mask and default SIGINT, SIGTERM and SIGPIPE handlers (the
// command line blocks signals in its threads; a child must not inherit
// that); poll() over both pipes. Windows: CreateProcessW with the command
// line quoted as CommandLineToArgvW reads it back, no console window, and
// only the child's three handles inherited (PROC_THREAD_ATTRIBUTE_HANDLE_LIST),
// so that two children started at once never hold each other's pipes.
//
// Thread-safe: any thread may run a child; the line callback runs on the
// calling thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace ck {

struct ChildOutcome {
  int exit_code = 0;     // the program's exit status; -1 when a signal ended it
  bool stopped = false;  // the stop request ended it
  std::string output;    // everything it wrote to standard output
};

using ChildLineHandler = std::function<void(std::string_view line)>;
using ChildStopTest = std::function<bool()>;

// Runs `program` (a path) with `arguments` (UTF-8, without the program's
// own name). Fails only when the program cannot be started: "could not
// start {program}: {system error}".
[[nodiscard]] Result<ChildOutcome> run_child_process(const std::filesystem::path& program,
                                                     std::span<const std::string> arguments,
                                                     const ChildLineHandler& on_error_line,
                                                     const ChildStopTest& stop = {});

// The first file named `name` in the folders of PATH that this process may
// run (on Windows `name` with ".exe" appended when it has no extension), or
// nothing.
[[nodiscard]] std::optional<std::filesystem::path> find_program_on_path(std::string_view name);

}  // namespace ck
