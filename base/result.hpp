// Result<T>: the one error-carrying value of the code base.
//
// An Error holds the exact human-readable message that callers show or log.
// Messages are built once, at the failure site; upper layers may prefix a
// message (with_prefix) but never reword it. No exception crosses a module
// boundary: failures travel as Result values.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace ck {

struct Error {
  std::string message;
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
