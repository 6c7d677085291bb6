/*
 * Checks JSON by running nlohmann's SAX parser with a handler that stores no values, so only the
 * verdict and an error message remain. The value callbacks return true to keep the parser going,
 * and parse_error returns false to end it with a failure.
 */
#include "settings/json_syntax.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "base/json_error.hpp"

namespace ck {
namespace {

// Accepts every value and keeps the parser's first error with its position.
class SyntaxRecorder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  SyntaxRecorder(std::string_view document, std::string_view text) : document_(document), text_(text) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }

  // Bad syntax arrives here, and so does a number too large for a double, such as 1e999; hence the
  // base exception type.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    if (error_.empty()) error_ = json_syntax_message(document_, text_, position, ex.what());
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  // Views, not copies: the recorder must not outlive the caller's strings.
  std::string_view document_;
  std::string_view text_;
  std::string error_;
};

}  // namespace

Status check_json_syntax(std::string_view document, std::string_view text) {
  SyntaxRecorder recorder(document, text);
  // Strict by default: anything but whitespace after the value is an error too.
  if (nlohmann::json::sax_parse(text.begin(), text.end(), &recorder)) return ok();
  // The message with the position is preferred; the plain one below covers a failure that recorded
  // none.
  if (!recorder.error().empty()) return fail(recorder.error());
  return fail("{} is not valid JSON", document);
}

}  // namespace ck
