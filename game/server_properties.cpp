/*
 * Reads a server's `server.properties` and finds the world folders it names. Bytes become logical
 * lines, each line is split into a raw key and value, and only then are escapes resolved and the
 * text turned into UTF-8; splitting first keeps an escaped `=` or `:` inside its key. The
 * resulting map is reduced to the few settings used here, and the level name among them leads to
 * the worlds.
 */
#include "game/server_properties.hpp"

#include <charconv>
#include <system_error>

#include "platform/file.hpp"
#include "platform/path_text.hpp"

namespace ck {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMalformedEscape = "malformed \\uxxxx encoding";
// server.properties is a handful of lines; anything far larger is not one.
constexpr std::uint64_t kMaxPropertiesBytes = 4 * 1024 * 1024;

bool is_blank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\f';
}
bool is_line_end(char16_t c) {
  return c == u'\r' || c == u'\n';
}

// Splits ISO-8859-1 bytes into logical lines as Java's Properties does:
// leading white space skipped, blank lines and comment lines (first
// character `#` or `!`) dropped, a line ending in an odd number of
// backslashes joined with the next one (whose leading white space is
// skipped), a backslash at the very end of the input dropped.
std::vector<std::u16string> logical_lines(std::string_view bytes) {
  std::vector<std::u16string> lines;
  std::u16string line;
  bool skip_white = true;
  // True from a join until the continuation's first character that is not blank; it stops a line
  // end there from being skipped as a blank line.
  bool appended_line_begin = false;
  bool new_line = true;
  bool comment = false;
  // Holds whether the run of backslashes just read is odd: after `a\\` it is false and the line
  // ends, after `a\\\` it is true and the next line joins.
  bool preceding_backslash = false;
  bool skip_lf = false;

  auto start_next_line = [&] {
    comment = false;
    new_line = true;
    skip_white = true;
    line.clear();
  };

  for (const char byte : bytes) {
    // Going through unsigned char keeps byte 0xE9 as U+00E9; where char is signed, a direct cast
    // would give 0xFFE9.
    const auto c = static_cast<char16_t>(static_cast<unsigned char>(byte));
    // Drops the LF of a CR LF pair. After a join this matters: the LF would otherwise count as the
    // end of the continued line and cut it short.
    if (skip_lf) {
      skip_lf = false;
      if (c == u'\n') continue;
    }
    if (skip_white) {
      if (is_blank(c)) continue;
      if (!appended_line_begin && is_line_end(c)) continue;
      skip_white = false;
      appended_line_begin = false;
    }
    // A join leaves `new_line` false, so a `#` or `!` that begins a continuation is data, not a
    // comment.
    if (new_line) {
      new_line = false;
      if (c == u'#' || c == u'!') {
        comment = true;
        continue;
      }
    }
    if (!is_line_end(c)) {
      if (!comment) line.push_back(c);
      preceding_backslash = c == u'\\' ? !preceding_backslash : false;
      continue;
    }
    // Tested before the backslash, so a comment that ends in one does not swallow the next line.
    if (comment || line.empty()) {
      start_next_line();
      preceding_backslash = false;
      continue;
    }
    if (preceding_backslash) {
      // The natural line continues on the next one.
      line.pop_back();
      skip_white = true;
      appended_line_begin = true;
      preceding_backslash = false;
      if (c == u'\r') skip_lf = true;
      continue;
    }
    lines.push_back(line);
    if (c == u'\r') skip_lf = true;
    start_next_line();
  }
  // The last line may lack a line end, so it is collected here.
  if (!comment && !line.empty()) {
    if (preceding_backslash) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

int hex_value(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Resolves the escapes of a key or a value: `\uXXXX`, `\t`, `\n`, `\r`, `\f`,
// and a backslash before any other character stands for that character.
Result<std::u16string> unescape(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != u'\\') {
      out.push_back(c);
      continue;
    }
    if (++i == text.size()) break;  // a lone backslash at the end stands for nothing
    c = text[i];
    if (c == u'u') {
      if (text.size() - i - 1 < 4) return fail(std::string(kMalformedEscape));
      unsigned value = 0;
      for (int digit = 0; digit < 4; ++digit) {
        const int v = hex_value(text[++i]);
        if (v < 0) return fail(std::string(kMalformedEscape));
        value = value * 16 + static_cast<unsigned>(v);
      }
      // One UTF-16 unit, possibly half of a surrogate pair written as two escapes; utf16_to_utf8
      // joins the halves later.
      out.push_back(static_cast<char16_t>(value));
      continue;
    }
    switch (c) {
      case u't':
        out.push_back(u'\t');
        break;
      case u'n':
        out.push_back(u'\n');
        break;
      case u'r':
        out.push_back(u'\r');
        break;
      case u'f':
        out.push_back(u'\f');
        break;
      default:
        out.push_back(c);
        break;
    }
  }
  return out;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which utf16_to_utf8 ensures. U+00E9
// takes the second branch and becomes C3 A9.
void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Java strings are UTF-16: surrogate pairs become one character, a lone
// surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A pair adds ten bits from each half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    // Surrogates that fail this test fall to the next branch.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      const char32_t code = 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      append_utf8(out, code);
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

// A logical line's key ends at the first `=`, `:` or white space that no
// backslash escapes; then white space and at most one `=` or `:` separate it
// from the value.
struct KeyValue {
  // Both are views into the line passed to split_line, escapes still in place, and must not
  // outlive it.
  std::u16string_view key;
  std::u16string_view value;
};

KeyValue split_line(std::u16string_view line) {
  std::size_t key_length = 0;
  // A line with no separator keeps this start, so its value is empty.
  std::size_t value_start = line.size();
  bool has_separator = false;
  bool preceding_backslash = false;
  while (key_length < line.size()) {
    const char16_t c = line[key_length];
    if ((c == u'=' || c == u':') && !preceding_backslash) {
      value_start = key_length + 1;
      has_separator = true;
      break;
    }
    if (is_blank(c) && !preceding_backslash) {
      value_start = key_length + 1;
      break;
    }
    preceding_backslash = c == u'\\' ? !preceding_backslash : false;
    ++key_length;
  }
  // `a = b` stops the key at the blank, then passes the `=` and the second blank, giving `b`. In
  // `a==b` the first `=` is already counted, so the value is `=b`.
  while (value_start < line.size()) {
    const char16_t c = line[value_start];
    if (!is_blank(c)) {
      if (!has_separator && (c == u'=' || c == u':')) {
        has_separator = true;
      } else {
        break;
      }
    }
    ++value_start;
  }
  return {line.substr(0, key_length), line.substr(value_start)};
}

}  // namespace

// The last of several equal keys wins, and one malformed escape fails the whole parse rather than
// dropping its line.
Result<std::map<std::string, std::string>> parse_java_properties(std::string_view bytes) {
  std::map<std::string, std::string> properties;
  for (const auto& line : logical_lines(bytes)) {
    const auto [raw_key, raw_value] = split_line(line);
    const std::u16string key = CK_TRY(unescape(raw_key));
    const std::u16string value = CK_TRY(unescape(raw_value));
    properties[utf16_to_utf8(key)] = utf16_to_utf8(value);
  }
  return properties;
}

// A key that is absent leaves the default of its ServerProperties field.
ServerProperties server_properties_from(const std::map<std::string, std::string>& properties) {
  ServerProperties server;
  const auto value_of = [&](std::string_view key) -> const std::string* {
    const auto found = properties.find(std::string(key));
    return found == properties.end() ? nullptr : &found->second;
  };
  if (const auto* level = value_of("level-name")) server.level_name = *level;
  if (const auto* enabled = value_of("enable-rcon")) {
    std::string lower = *enabled;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Any value other than `true`, in whatever letter case, turns RCON off, even one with a
    // trailing blank, since parsing keeps those.
    server.rcon_enabled = lower == "true";
  }
  if (const auto* port = value_of("rcon.port")) {
    int number = 0;
    const auto* end = port->data() + port->size();
    const auto [stop, error] = std::from_chars(port->data(), end, number);
    // The number must fill the whole value: `8080x` stops early and `70000` is out of range, so
    // both leave the default port.
    if (error == std::errc{} && stop == end && number > 0 && number <= 65535) {
      server.rcon_port = static_cast<std::uint16_t>(number);
    }
  }
  if (const auto* password = value_of("rcon.password")) server.rcon_password = *password;
  if (const auto* ip = value_of("server-ip")) server.server_ip = *ip;
  return server;
}

// A failed query counts as no server folder, as the error is dropped.
bool is_server_folder(const fs::path& folder) {
  std::error_code error;
  return fs::is_regular_file(folder / kServerPropertiesName, error);
}

Result<ServerProperties> read_server_properties(const fs::path& server_folder) {
  const fs::path file = server_folder / kServerPropertiesName;
  const auto bytes = read_whole_file(file, kMaxPropertiesBytes);
  if (!bytes) return fail("cannot read {}: {}", path_to_lossy_utf8(file), bytes.error().message);
  auto properties = parse_java_properties(*bytes);
  // The parser knows no file name, so the path is added to its message here.
  if (!properties) return fail("{}: {}", path_to_lossy_utf8(file), properties.error().message);
  return server_properties_from(*properties);
}

std::vector<fs::path> server_world_folders(const fs::path& server_folder, const ServerProperties& properties) {
  const std::string& name = properties.level_name;
  // The level name must be a single folder name directly below the server folder; one with a
  // separator, `.` or `..` yields no worlds.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return {};
  std::vector<fs::path> worlds;
  // The level `world` is looked for as `world`, `world_nether` and `world_the_end`, in that order.
  // Those that are not folders are left out, so the list may be empty.
  for (const std::string& folder_name : {name, name + "_nether", name + "_the_end"}) {
    const fs::path world = server_folder / path_from_utf8(folder_name);
    std::error_code error;
    if (fs::is_directory(world, error)) worlds.push_back(world);
  }
  return worlds;
}

}  // namespace ck
