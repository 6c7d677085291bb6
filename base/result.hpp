// Result<T>: the one error-carrying value of the code base.
//
// An Error holds the exact human-readable message that callers show or log,
// and its kind, for the callers that branch on what went wrong (an exit
// status, a text of the dashboard, a retry) instead of on the wording.
// Messages are built once, at the failure site; upper layers may prefix a
// message (keeping its kind: fail_as) but never reword it. No exception
// crosses a module boundary: failures travel as Result values.
#pragma once

#include <fmt/format.h>

#include <expected>
#include <string>
#include <utility>

namespace ck {

// What went wrong, as far as a caller needs to know:
//   Io        the system or the file failed (the default);
//   NotFound  what was named is not there (a restore point, a world);
//   InUse     something else is using it: a game or server holds the world,
//             another process restores it, a file kept changing while read;
//   Refused   the request itself is unsafe and nothing was done (a restore
//             into the backup folder, a setting out of range);
//   Damaged   stored data failed its checks (a digest, a manifest).
enum class ErrorKind { Io, NotFound, InUse, Refused, Damaged };

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Io;
};

template <class T>
using Result = std::expected<T, Error>;

// The result of an operation that yields nothing but success.
using Status = Result<void>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

template <class... Args>
[[nodiscard]] std::unexpected<Error> fail(fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected<Error>(Error{fmt::format(format, std::forward<Args>(args)...)});
}

[[nodiscard]] inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected<Error>(Error{std::move(message), kind});
}

template <class... Args>
[[nodiscard]] std::unexpected<Error> fail(ErrorKind kind, fmt::format_string<Args...> format, Args&&... args) {
  return std::unexpected<Error>(Error{fmt::format(format, std::forward<Args>(args)...), kind});
}

// A new message for a failure that keeps the cause's kind (a prefix, a
// message that names more).
[[nodiscard]] inline std::unexpected<Error> fail_as(const Error& cause, std::string message) {
  return std::unexpected<Error>(Error{std::move(message), cause.kind});
}

[[nodiscard]] inline Status ok() {
  return {};
}

}  // namespace ck

// Evaluates a Result expression; on failure returns its error from the
// enclosing function, otherwise yields the value (or nothing, for Status).
#define CK_TRY(...)                                                                 \
  __extension__({                                                                   \
    auto ck_try_result_ = (__VA_ARGS__);                                            \
    if (!ck_try_result_) return std::unexpected(std::move(ck_try_result_).error()); \
    std::move(ck_try_result_).value();                                              \
  })
