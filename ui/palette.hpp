// The dashboard's colours, by the names the panels use.
//
// Every colour is a plain 8-bit RGBA value with straight (not premultiplied)
// alpha, which is what Dear ImGui blends with. The two translucent fills are
// designed as premultiplied colours; `from_premultiplied` turns them into
// straight alpha at compile time so the design values stay readable here.
// Constants only: safe from any thread.
#pragma once

#include <cstdint>

namespace ck::ui {

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;
  constexpr bool operator==(const Rgba&) const = default;
};

[[nodiscard]] consteval Rgba from_premultiplied(int r, int g, int b, int a) {
  auto straight = [a](int c) { return static_cast<std::uint8_t>((c * 255 + a / 2) / a); };
  return Rgba{straight(r), straight(g), straight(b), static_cast<std::uint8_t>(a)};
}

namespace palette {

inline constexpr Rgba page{13, 17, 24};            // whole dashboard; dark text on the green button
inline constexpr Rgba card{22, 28, 38};            // cards, status chip, empty state, windows
inline constexpr Rgba card_hover{31, 41, 54};      // a world card under the pointer
inline constexpr Rgba raised{28, 36, 47};          // restore-points panel, icon placeholder tile
inline constexpr Rgba line{39, 48, 62};            // outline of cards and of the status chip
inline constexpr Rgba line_strong{52, 69, 86};     // outline of the restore-points panel
inline constexpr Rgba banner_line{66, 89, 111};    // outline of the hero banner
inline constexpr Rgba monitor_line{91, 119, 136};  // outline of the monitor panel
inline constexpr Rgba text{239, 243, 248};         // primary text
inline constexpr Rgba muted{145, 158, 177};        // secondary text, "PAUSED", idle button fills
inline constexpr Rgba tagline{187, 211, 227};      // banner tagline
inline constexpr Rgba accent{88, 214, 164};        // "MONITORING", success, availability, primary button
inline constexpr Rgba error{255, 126, 126};        // failure status, "World missing"
inline constexpr Rgba play{88, 177, 59};           // the play button
inline constexpr Rgba stop{224, 101, 90};          // the stop button
inline constexpr Rgba shadow{7, 11, 13};           // block under the monitor button
inline constexpr Rgba button_edge{18, 33, 22};     // 2-px outline of the monitor button

// Translucent fills over the banner image.
inline constexpr Rgba banner_veil = from_premultiplied(1, 2, 3, 46);
inline constexpr Rgba monitor_fill = from_premultiplied(10, 14, 19, 225);

// The toolkit's widget backgrounds and the rest of the style.
inline constexpr Rgba faint{28, 36, 47};
inline constexpr Rgba extreme{10, 13, 18};
inline constexpr Rgba widget_hovered{42, 54, 70};
inline constexpr Rgba widget_active{43, 69, 67};
inline constexpr Rgba selection{42, 105, 88};

}  // namespace palette
}  // namespace ck::ui
