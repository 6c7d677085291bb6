// The syntax check of the JSON files the settings layer reads (the settings
// file, the launcher's profile files), in Cairnkeep's words, with the
// position of the first problem (base/json_error.hpp).
//
// Pure function; safe from any thread.
#pragma once

#include <string_view>

#include "base/result.hpp"

namespace ck {

// Ok when `text` is one well-formed JSON document (UTF-8, only whitespace
// after the value); otherwise "{document} is not valid JSON at line {},
// column {}: {what is wrong}".
[[nodiscard]] Status check_json_syntax(std::string_view document, std::string_view text);

}  // namespace ck
