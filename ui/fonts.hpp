// The text sizes of the dashboard and the lookup of the font baked for each.
//
// Dear ImGui 1.86 draws a font only at the sizes baked into its atlas, so
// install_fonts (ui/theme.hpp) bakes the display font once per size listed in
// kBakedTextSizes, the fallback merged behind each. font() then finds the
// baked font of a size in the current context's atlas; the lookup holds no
// state of its own. Call from the user-interface thread after install_fonts.
#pragma once

#include <array>

struct ImFont;

namespace ck::ui {

namespace text_size {
inline constexpr float wordmark = 25.0f;  // "CAIRNKEEP\nSECURE" on the banner
inline constexpr float monitor_time = 19.0f;
inline constexpr float dialog_title = 18.0f;
inline constexpr float chevron = 24.0f;
inline constexpr float placeholder_glyph = 30.0f;
inline constexpr float world_name = 17.0f;  // grows to world_name_hover under the pointer
inline constexpr float world_name_hover = 18.0f;
inline constexpr float monitor_button = 13.0f;
inline constexpr float body = 13.0f;  // widgets and plain labels
inline constexpr float dialog_subtitle = 12.0f;
inline constexpr float secondary = 11.0f;  // secondary lines and the status line
inline constexpr float small = 10.0f;      // chip state word and counts
inline constexpr float tagline = 9.0f;
inline constexpr float caption = 8.0f;  // "MONITOR TIME"
}  // namespace text_size

// Every size baked, the default (body) first: ImGui's default font is the
// first one in the atlas.
inline constexpr std::array kBakedTextSizes{13.0f, 25.0f, 19.0f, 18.0f, 24.0f, 30.0f,
                                            17.0f, 12.0f, 11.0f, 10.0f, 9.0f,  8.0f};

// The baked font closest to `size` (the default font when none is baked).
[[nodiscard]] ImFont* font(float size);

}  // namespace ck::ui
