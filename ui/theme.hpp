// The dashboard's look: fonts baked at every size in use, the colour and
// spacing overrides, and the texts' sizes.
//
// Called on the user-interface thread, with a current ImGui context, once at
// start-up before the first frame (the renderer builds the font texture from
// the atlas afterwards).
#pragma once

#include <cstdint>
#include <span>

namespace ck::ui {

struct FontBytes {
  std::span<const std::uint8_t> display_ttf;   // first choice for every glyph
  std::span<const std::uint8_t> fallback_ttf;  // for the symbols the display font lacks
};

// Adds the display font at each size in use, with the fallback merged behind
// it, to the current context's atlas. The bytes must outlive the context.
void install_fonts(const FontBytes& fonts);

// Overrides the dark style's colours and spacing.
void install_style();

}  // namespace ck::ui
