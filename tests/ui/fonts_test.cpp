// The display font draws every character it has; the fallback only the
// symbols and letters it lacks, even inside one label.
#include "ui/fonts.hpp"

#include <gtest/gtest.h>

#include "tests/support/imgui/headless_imgui.hpp"
#include "ui/dashboard.hpp"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <imstb_truetype.h>

namespace ck::ui {
namespace {

// One TrueType font read directly, to tell which font a baked glyph came from.
class TrueType {
 public:
  // stb_truetype keeps a pointer to the bytes instead of copying them, so they must outlive this
  // object.
  explicit TrueType(std::span<const std::uint8_t> bytes) {
    ok_ = stbtt_InitFont(&info_, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)) != 0;
  }
  // Check this before calling the other methods, which read the tables that a successful init has
  // located.
  [[nodiscard]] bool ok() const { return ok_; }
  // Glyph index 0 is the font's "missing character" glyph, so any other index means the font has
  // the character.
  [[nodiscard]] bool has(unsigned codepoint) const {
    return stbtt_FindGlyphIndex(&info_, static_cast<int>(codepoint)) != 0;
  }
  // The advance ImGui bakes for the glyph at a pixel height.
  [[nodiscard]] float advance(unsigned codepoint, float pixel_height) const {
    int advance = 0;
    int bearing = 0;
    // The advance comes back in unscaled font units. The scale makes ascent minus descent equal to
    // the pixel height, which is also how ImGui sizes a font.
    stbtt_GetCodepointHMetrics(&info_, static_cast<int>(codepoint), &advance, &bearing);
    return static_cast<float>(advance) * stbtt_ScaleForPixelHeight(&info_, pixel_height);
  }

 private:
  stbtt_fontinfo info_{};
  bool ok_ = false;
};

TEST(Fonts, MixedLabelTakesItsSymbolFromTheFallback) {
  test::HeadlessImGui gui;
  const FontBytes bytes = test::embedded_fonts();
  const TrueType display(bytes.display_ttf);
  const TrueType fallback(bytes.fallback_ttf);
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(fallback.ok());
  constexpr unsigned note = 0x266A;  // ♪
  // These two checks leave only one possible source for the note; if both fonts had it, the
  // comparison below would prove little.
  ASSERT_FALSE(display.has(note)) << "the display font has no note: the fallback must draw it";
  ASSERT_TRUE(fallback.has(note));

  DashboardView view;
  view.sound_enabled = true;
  gui.frames(3, [&] { return draw_dashboard(view); });
  const auto label = gui.find_painted("\xE2\x99\xAA SOUND ON");
  ASSERT_TRUE(label) << "the sound toggle's label is painted whole";

  for (const test::PaintedGlyph& glyph : label->glyphs) {
    // The NoFallback lookup gives null for a character that was not baked, so a missing glyph
    // can't pass as the replacement glyph.
    const ImFontGlyph* baked = glyph.font->FindGlyphNoFallback(static_cast<ImWchar>(glyph.codepoint));
    ASSERT_NE(baked, nullptr);
    ASSERT_NE(baked, glyph.font->FallbackGlyph) << "no replacement glyph for U+" << std::hex << glyph.codepoint;
    const TrueType& source = glyph.codepoint == note ? fallback : display;
    // The advance serves as the glyph's fingerprint: it must match the expected font at the size
    // actually painted, to within float error.
    EXPECT_NEAR(baked->AdvanceX, source.advance(glyph.codepoint, glyph.font->FontSize), 0.01f)
        << "U+" << std::hex << glyph.codepoint << " comes from the "
        << (glyph.codepoint == note ? "fallback" : "display font");
  }
}

TEST(Fonts, EverySizeInUseIsBakedAndFound) {
  test::HeadlessImGui gui;
  for (const float size : kBakedTextSizes) {
    ImFont* baked = font(size);
    ASSERT_NE(baked, nullptr);
    EXPECT_FLOAT_EQ(baked->FontSize, size);
    // ConfigData lists a font's sources in the order they were added, so entry 0 is the one the
    // others are merged into.
    EXPECT_STREQ(baked->ConfigData[0].Name, "CairnkeepMinecraft");
    for (const unsigned symbol : {0x00B7u, 0x25B6u, 0x25A0u, 0x2026u, 0x266Au, 0x25C7u, 0x203Au}) {
      EXPECT_NE(baked->FindGlyphNoFallback(static_cast<ImWchar>(symbol)), nullptr)
          << "U+" << std::hex << symbol << " at " << size;
    }
  }
  // ImGui uses the first font in the atlas when no other default is set, so the baking order
  // matters.
  EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, text_size::body) << "the default font is the body size";
}

}  // namespace
}  // namespace ck::ui
