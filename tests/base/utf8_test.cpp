#include <gtest/gtest.h>

#include "base/hex.hpp"
#include "base/utf8.hpp"

namespace ck {
namespace {

TEST(Utf8, ValidatesWellFormedAndRejectsIllFormed) {
  struct Case {
    std::string_view bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xE2\x98\x83", true},       // snowman
      {"\xF0\x9F\x98\x80", true},   // emoji, four bytes
      {"\xC0\xAF", false},          // overlong slash
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x98", false},          // truncated
      {"\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, PrintableTextEscapesBadBytesAndControls) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F\xE2\x98\x83", "Gr\xC3\xBC\xC3\x9F\xE2\x98\x83"},  // kept as written
      {"a\xFF"
       "b",
       "a\\xFFb"},
      {"\xE2\x98"
       "x",
       "\\xE2\\x98x"},  // a truncated sequence, byte by byte
      {"\x1B[2J\r\n\t\x7F", "\\x1B[2J\\x0D\\x0A\\x09\\x7F"},
      {"\xC2\x9B"
       "c",
       "\\xC2\\x9Bc"},  // a C1 control (CSI) in valid UTF-8
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(printable_text(bytes), shown) << testing::PrintToString(bytes);
  EXPECT_EQ(first_invalid_utf8("ab\xE2\x98\x83\xFF"), 5u);
  EXPECT_EQ(first_invalid_utf8("ab"), std::nullopt);
  EXPECT_EQ(character_count("a\xE2\x98\x83\xFF\xFF"), 4u);
}

TEST(Utf8, LossyReplacesEachBadSequence) {
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(lossy_utf8("\xE2\x98"
                       "x"),
            "\xEF\xBF\xBD"
            "x");
  EXPECT_EQ(lossy_utf8("ok \xE2\x98\x83"), "ok \xE2\x98\x83");
}

TEST(Utf8, LowercasesBeyondAscii) {
  EXPECT_EQ(unicode_lowercase("World"), "world");
  EXPECT_EQ(unicode_lowercase("\xC3\x84PFEL"), "\xC3\xA4pfel");                          // ÄPFEL -> äpfel
  EXPECT_EQ(unicode_lowercase("\xCE\xA3\xCE\x9F\xCE\xA6"), "\xCF\x83\xCE\xBF\xCF\x86");  // ΣΟΦ
  EXPECT_EQ(unicode_lowercase("\xD0\x9C\xD0\xB8\xD1\x80"), "\xD0\xBC\xD0\xB8\xD1\x80");  // Мир
  EXPECT_EQ(unicode_lowercase("\xC4\xB0"), "i\xCC\x87");                                 // İ -> i + combining dot
}

// Expected values are Python's str.lower() of the same text.
TEST(Utf8, CapitalSigmaEndingAWordTakesTheFinalForm) {
  struct Case {
    std::string_view text;
    std::string_view lowered;
  };
  const Case cases[] = {
      {"ΟΔΥΣΣΕΑΣ", "οδυσσεας"},                        // inside and at the end of a word
      {"ΟΔΥΣΣΕΑΣ/.minecraft", "οδυσσεας/.minecraft"},  // a word ends before a separator
      {"Σ", "σ"},                                      // alone: no letter before it
      {"ΑΣ ΑΣ", "ας ας"},
      {"ΑΣΑ", "ασα"},
      {"ΣΑ", "σα"},
      {"aΣ", "aς"},    // any cased letter counts
      {"ΑΣ1", "ας1"},  // a digit is not cased
      {"1Σ", "1σ"},
      {"Α.Σ", "α.ς"},  // '.' and '\'' are case-ignorable
      {"Α'Σ", "α'ς"},
      {"'Σ", "'σ"},
      {"ΑΣ'Α", "ασ'α"},
      {"Α\u0301Σ", "α\u0301ς"},  // a combining mark is looked through
      {"ΑΣ\u0301", "ας\u0301"},
      {"ΑΣ\u0301Α", "ασ\u0301α"},
      {"a\u0345Σ", "a\u0345ς"},  // cased and case-ignorable: looked through
      {"\u0345Σ", "\u0345σ"},
      {"ΑΣ\xFF", "ας\xEF\xBF\xBD"},  // an ill-formed byte reads as U+FFFD, no letter
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_lowercase(c.text), c.lowered) << c.text;
}

TEST(Hex, DigestTextRules) {
  const std::uint8_t bytes[] = {0x00, 0xAB, 0xFF};
  EXPECT_EQ(to_lower_hex(bytes), "00abff");
  EXPECT_TRUE(is_sha256_text(std::string(64, 'a')));
  EXPECT_TRUE(is_sha256_text(std::string(64, 'F')));
  EXPECT_FALSE(is_sha256_text(std::string(63, 'a')));
  EXPECT_FALSE(is_sha256_text(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace ck
