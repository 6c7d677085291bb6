/*
 * Validates, repairs, escapes and lowercases UTF-8 text through one decoder, decode_one, whose
 * callers step forward by the length it returns. That length is at least 1 even for ill-formed
 * input, so their loops always end. Lowercasing finds each non-ASCII code point in a constant
 * table by binary search and writes the result with append_utf8. Text that holds a capital sigma
 * is decoded whole first, because that letter depends on its neighbours; other text is converted
 * in a single pass.
 */
#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace ck {
namespace {

// One lowercase mapping. A second of 0 means that the result is a single code point, so the
// writers skip it.
struct LowerMapping {
  std::uint32_t from;
  std::uint32_t first;
  std::uint32_t second;
};

// Entries must ascend by from, since lower_mapping searches the table by halves.
constexpr LowerMapping kLowerTable[] = {
#include "base/unicode_lower_table.inc"
};

// What the Final_Sigma rule sees of a code point: case-ignorable ones are
// looked through, a cased one decides, any other ends the look.
enum class SigmaContext : std::uint8_t { CaseIgnorable, Cased };

// A run of code points of one kind, with both ends included.
struct SigmaContextRange {
  std::uint32_t first;
  std::uint32_t last;
  SigmaContext kind;
};

// Ranges must ascend and not overlap: sigma_context tests only the last range that starts at or
// before the code point.
constexpr SigmaContextRange kSigmaContextTable[] = {
#include "base/unicode_sigma_context_table.inc"
};

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;

constexpr char32_t kReplacement = 0xFFFD;

// The result of one decoding step. When valid is false, code_point is U+FFFD and length covers
// only the bytes to skip.
struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes consumed
  bool valid;
};

// Decodes one sequence at the start of `bytes` (which is not empty). An
// ill-formed sequence consumes its maximal valid prefix, at least one byte.
Decoded decode_one(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  char32_t cp = 0;
  unsigned char min_second = 0x80;
  unsigned char max_second = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII. They end in the
  // last branch, as do stray continuation bytes and leads above F4.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0Fu;
    // E0 followed by 80 to 9F would spell a value below U+0800, which fits in two bytes.
    if (lead == 0xE0) min_second = 0xA0;
    // ED followed by A0 to BF would spell a surrogate, U+D800 to U+DFFF.
    if (lead == 0xED) max_second = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07u;
    // F0 followed by 80 to 8F would spell a value below U+10000, which fits in three bytes.
    if (lead == 0xF0) min_second = 0x90;
    // F4 followed by 90 or more would pass U+10FFFF.
    if (lead == 0xF4) max_second = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC, the euro sign.
  for (std::size_t i = 1; i <= need; ++i) {
    // The input ends inside the sequence, so the i bytes present are consumed as one error.
    if (i >= bytes.size()) return {kReplacement, i, false};
    const unsigned char b = byte(i);
    const unsigned char lo = i == 1 ? min_second : 0x80;
    const unsigned char hi = i == 1 ? max_second : 0xBF;
    // The offending byte is not consumed, since it may start a character of its own: in E2 41 the
    // error has length 1 and the letter A is decoded next.
    if (b < lo || b > hi) return {kReplacement, i, false};
    cp = (cp << 6) | (b & 0x3Fu);
  }
  return {cp, need + 1, true};
}

std::optional<LowerMapping> lower_mapping(char32_t cp) {
  const auto* end = std::end(kLowerTable);
  const auto* it =
      std::lower_bound(std::begin(kLowerTable), end, cp, [](const LowerMapping& m, char32_t v) { return m.from < v; });
  if (it == end || it->from != cp) return std::nullopt;
  return *it;
}

// The kind of a code point, or nothing when no range holds it. upper_bound gives the first range
// that starts after cp, so only the one before it can contain cp.
std::optional<SigmaContext> sigma_context(char32_t cp) {
  const auto* end = std::end(kSigmaContextTable);
  const auto* it = std::upper_bound(std::begin(kSigmaContextTable), end, cp,
                                    [](char32_t v, const SigmaContextRange& r) { return v < r.first; });
  // The code point lies below the first range, and stepping back would leave the table.
  if (it == std::begin(kSigmaContextTable)) return std::nullopt;
  --it;
  if (cp > it->last) return std::nullopt;
  return it->kind;
}

// Whether the first code point that is not case-ignorable, walking from
// `from` (exclusive) forward or backward, is cased. Ill-formed sequences
// count as U+FFFD, which is neither.
bool cased_letter_beside(const std::vector<char32_t>& text, std::size_t from, bool forward) {
  std::size_t i = from;
  // The bound is tested before i moves, so the unsigned index never wraps below 0.
  while (forward ? i + 1 < text.size() : i > 0) {
    i = forward ? i + 1 : i - 1;
    const auto kind = sigma_context(text[i]);
    if (kind == SigmaContext::CaseIgnorable) continue;
    // An empty kind compares unequal to Cased, so a code point outside the table ends the walk
    // with false.
    return kind == SigmaContext::Cased;
  }
  return false;
}

// Unicode's Final_Sigma condition for the capital sigma at `index`: a cased
// letter before it (case-ignorable code points between are looked through)
// and none after it. Python's str.lower() applies exactly this.
bool is_final_sigma(const std::vector<char32_t>& text, std::size_t index) {
  return cased_letter_beside(text, index, false) && !cased_letter_beside(text, index, true);
}

// Lowercases text that holds a capital sigma: decoded whole first, since
// the sigma's form depends on the code points around it.
std::string lowercase_with_context(std::string_view text) {
  std::vector<char32_t> decoded;
  decoded.reserve(text.size());
  while (!text.empty()) {
    const auto d = decode_one(text);
    decoded.push_back(d.valid ? d.code_point : kReplacement);
    text.remove_prefix(d.length);
  }
  std::string out;
  out.reserve(decoded.size() * 2);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char32_t cp = decoded[i];
    if (cp == kCapitalSigma) {
      append_utf8(out, is_final_sigma(decoded, i) ? kFinalSigma : kSmallSigma);
    } else if (const auto m = lower_mapping(cp)) {
      append_utf8(out, m->first);
      if (m->second != 0) append_utf8(out, m->second);
    } else {
      append_utf8(out, cp);
    }
  }
  return out;
}

}  // namespace

std::optional<std::size_t> first_invalid_utf8(std::string_view bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const Decoded decoded = decode_one(bytes.substr(offset));
    if (!decoded.valid) return offset;
    offset += decoded.length;
  }
  return std::nullopt;
}

std::size_t character_count(std::string_view bytes) {
  std::size_t count = 0;
  // An ill-formed sequence advances by its whole consumed prefix, so E2 82 at the end counts once,
  // not twice.
  for (std::size_t offset = 0; offset < bytes.size(); offset += decode_one(bytes.substr(offset)).length) ++count;
  return count;
}

std::string printable_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    const Decoded decoded = decode_one(bytes.substr(offset));
    const char32_t cp = decoded.code_point;
    // Valid C1 characters take two bytes, and both get escaped: C2 85 comes out as \xC2\x85. A
    // genuine U+FFFD in the input is valid and stays as it is.
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
    if (decoded.valid && !control) {
      out.append(bytes.substr(offset, decoded.length));
    } else {
      for (std::size_t i = 0; i < decoded.length; ++i) {
        out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes[offset + i]));
      }
    }
    offset += decoded.length;
  }
  return out;
}

// The value alone picks one to four bytes; surrogates and values above U+10FFFF are not checked
// for, so callers must not pass them. U+03C2 becomes CF 82: 0xC0 | 0x0F, then 0x80 | 0x02.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto d = decode_one(bytes);
    if (!d.valid) return false;
    bytes.remove_prefix(d.length);
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // A replacement takes three bytes and may stand for a single bad one, so the output can outgrow
  // the input.
  out.reserve(bytes.size() + 8);
  while (!bytes.empty()) {
    const auto d = decode_one(bytes);
    if (d.valid) {
      out.append(bytes.substr(0, d.length));
    } else {
      append_utf8(out, kReplacement);
    }
    bytes.remove_prefix(d.length);
  }
  return out;
}

std::string unicode_lowercase(std::string_view text) {
  // U+03A3 is CE A3 in UTF-8; only it has a context-dependent lowercase.
  if (text.find("\xCE\xA3") != std::string_view::npos) return lowercase_with_context(text);
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char lead = static_cast<unsigned char>(text.front());
    // ASCII skips the decoder and the table search; adding 32 turns A (65) into a (97).
    if (lead < 0x80) {
      out.push_back(lead >= 'A' && lead <= 'Z' ? static_cast<char>(lead + 32) : static_cast<char>(lead));
      text.remove_prefix(1);
      continue;
    }
    const auto d = decode_one(text);
    text.remove_prefix(d.length);
    if (!d.valid) {
      append_utf8(out, kReplacement);
      continue;
    }
    if (const auto m = lower_mapping(d.code_point)) {
      append_utf8(out, m->first);
      if (m->second != 0) append_utf8(out, m->second);
    } else {
      append_utf8(out, d.code_point);
    }
  }
  return out;
}

}  // namespace ck
