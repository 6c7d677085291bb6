/*
 * Converts text between UTF-16 and UTF-8 and prepares error messages and long paths around Win32
 * calls. Both conversions out of UTF-16 share one decoder, whose lossy flag decides whether an
 * unpaired surrogate ends the work or is replaced. error_text uses the lossy form, so an
 * ill-formed system message still yields text.
 */
#include "platform/windows/win_text.hpp"

#include "base/utf8.hpp"

namespace ck::win {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_high_surrogate(wchar_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(wchar_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Decodes UTF-16; returns false at the first unpaired surrogate when
// `lossy` is off, otherwise replaces it.
bool decode_utf16(std::wstring_view text, bool lossy, std::string& out) {
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t unit = text[i];
    char32_t code_point = static_cast<char32_t>(unit);
    // The bounds test comes before the look ahead, so a high surrogate that ends the text counts
    // as unpaired.
    if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code_point =
          0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
      if (!lossy) return false;
      code_point = kReplacement;
    }
    append_utf8(out, code_point);
  }
  return true;
}

}  // namespace

std::optional<std::string> utf16_to_utf8(std::wstring_view text) {
  std::string out;
  if (!decode_utf16(text, false, out)) return std::nullopt;
  return out;
}

std::string utf16_to_lossy_utf8(std::wstring_view text) {
  std::string out;
  decode_utf16(text, true, out);
  return out;
}

std::wstring utf8_to_utf16(std::string_view text) {
  if (text.empty()) return {};
  const std::string valid = is_valid_utf8(text) ? std::string(text) : lossy_utf8(text);
  const int length = static_cast<int>(valid.size());
  // Given an explicit length, the count includes no terminator, so it is exactly the result's
  // size.
  const int units = MultiByteToWideChar(CP_UTF8, 0, valid.data(), length, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, valid.data(), length, out.data(), units);
  return out;
}

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view message(buffer != nullptr ? buffer : L"", length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  // The view points into buffer, so the text is copied out before LocalFree.
  std::string text = utf16_to_lossy_utf8(message);
  if (buffer != nullptr) LocalFree(buffer);
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

std::wstring api_path(const std::filesystem::path& path) {
  const std::wstring& native = path.native();
  // Below this length every form of path works without the prefix.
  constexpr std::size_t kPlainLimit = 240;
  if (native.size() < kPlainLimit || native.starts_with(L"\\\\?\\")) return native;
  // The prefix turns off path normalisation, so relative parts and forward slashes must be
  // resolved first.
  const DWORD needed = GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return native;
  std::wstring full(needed, L'\0');
  const DWORD written = GetFullPathNameW(native.c_str(), needed, full.data(), nullptr);
  // needed counts the terminator and a successful written does not, so written >= needed means the
  // path outgrew the buffer between the calls.
  if (written == 0 || written >= needed) return native;
  full.resize(written);
  if (full.starts_with(L"\\\\?\\")) return full;
  // \\server\share becomes \\?\UNC\server\share, without its own two leading backslashes.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

}  // namespace ck::win
