// The display font baked at every size in use, with the fallback's glyphs
// for the symbols (and the accented letters of world names) it lacks.
#include "ui/fonts.hpp"

#include <imgui.h>

#include <cmath>
#include <cstring>

#include "ui/theme.hpp"

namespace ck::ui {
namespace {

// The display font covers printable ASCII, part of Latin-1, the euro sign
// and the ideographic space; ImGui takes from it whatever it has in this range.
constexpr ImWchar kDisplayRanges[] = {0x0020, 0x00FF, 0x20AC, 0x20AC, 0x3000, 0x3000, 0};

// The fallback supplies only what the display font lacks: the dashboard's
// symbols, each as its own range, and the Latin letters world names often
// carry. Where both fonts have a glyph the display font's wins, because its
// glyphs are added to each font first and ImGui never replaces a glyph.
constexpr ImWchar kFallbackRanges[] = {
    0x00B7, 0x00B7,  // · middle dot
    0x25B6, 0x25B6,  // ▶ play
    0x25A0, 0x25A0,  // ■ stop
    0x2026, 0x2026,  // … ellipsis
    0x266A, 0x266A,  // ♪ sound
    0x25C7, 0x25C7,  // ◇ icon placeholder
    0x203A, 0x203A,  // › chevron
    0x00A0, 0x00FF,  // Latin-1 letters
    0x0100, 0x017F,  // Latin Extended-A
    0,
};

void copy_name(ImFontConfig& config, const char* name) {
  std::strncpy(config.Name, name, sizeof(config.Name) - 1);
  config.Name[sizeof(config.Name) - 1] = '\0';
}

}  // namespace

void install_fonts(const FontBytes& fonts) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  for (const float size : kBakedTextSizes) {
    ImFontConfig display;
    // The bytes are the program's embedded assets: the atlas must not free them.
    display.FontDataOwnedByAtlas = false;
    display.OversampleH = 2;
    copy_name(display, "CairnkeepMinecraft");
    atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(fonts.display_ttf.data()),
                               static_cast<int>(fonts.display_ttf.size()), size, &display, kDisplayRanges);

    ImFontConfig fallback;
    fallback.FontDataOwnedByAtlas = false;
    fallback.MergeMode = true;
    fallback.OversampleH = 2;
    copy_name(fallback, "Fallback");
    atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(fonts.fallback_ttf.data()),
                               static_cast<int>(fonts.fallback_ttf.size()), size, &fallback, kFallbackRanges);
  }
}

ImFont* font(float size) {
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ImFont* best = nullptr;  // none baked: ImGui's calls then use the current font
  float best_distance = INFINITY;
  for (ImFont* candidate : atlas.Fonts) {
    const float distance = std::fabs(candidate->FontSize - size);
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace ck::ui
