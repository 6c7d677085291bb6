// Dear ImGui without a window, for tests and benchmarks: a context of its
// own with the dashboard's fonts and style, the atlas built, a 1120 x 760
// display, and a pointer that moves and clicks as a person's would (a press
// on one frame, the release on the next). While it lives it records every
// item of the last frame, so a test can find a widget by its label and
// click where it is drawn.
//
// One instance at a time per thread; it makes its context current for its
// lifetime and destroys it at the end. Not thread-safe.
#pragma once

#include <imgui.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/imgui_support/item_hooks.hpp"
#include "ui/theme.hpp"

namespace ck::test {

struct FoundItem {
  ImGuiID id = 0;
  std::string label;  // as passed to ImGui, "##" parts included
  ImVec2 min;
  ImVec2 max;
  [[nodiscard]] ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// Text as it was painted in the last frame, read back from the draw lists:
// each glyph quad is matched to the atlas glyph it samples, and glyphs next
// to each other on one line form a run. Spaces are not painted; a run puts
// one where the gap between two glyphs is as wide as a space.
struct PaintedGlyph {
  unsigned codepoint = 0;
  const ImFont* font = nullptr;  // the baked font (size) it came from
  ImVec2 min;
  ImVec2 max;
};
struct PaintedText {
  std::string text;  // UTF-8
  std::vector<PaintedGlyph> glyphs;
  ImVec2 min;
  ImVec2 max;
  [[nodiscard]] bool contains(std::string_view part) const { return text.find(part) != std::string::npos; }
};

class HeadlessImGui final : private ui::ItemObserver {
 public:
  static constexpr float kFrameSeconds = 1.0f / 60.0f;

  // The program's embedded fonts (test support's embedded_fonts()).
  HeadlessImGui();
  explicit HeadlessImGui(const ui::FontBytes& fonts, ImVec2 display = ImVec2(1120.0f, 760.0f));
  ~HeadlessImGui() override;
  HeadlessImGui(const HeadlessImGui&) = delete;
  HeadlessImGui& operator=(const HeadlessImGui&) = delete;

  // One frame: NewFrame, draw(), Render. Returns what draw returned.
  template <typename Draw>
  auto frame(Draw&& draw) -> std::invoke_result_t<Draw&> {
    begin_frame();
    if constexpr (std::is_void_v<std::invoke_result_t<Draw&>>) {
      draw();
      end_frame();
    } else {
      auto result = draw();
      end_frame();
      return result;
    }
  }

  // Runs `count` frames (windows and popups take a frame or two to appear
  // and settle their size); returns the last frame's result.
  template <typename Draw>
  auto frames(int count, Draw&& draw) -> std::invoke_result_t<Draw&> {
    for (int i = 1; i < count; ++i) {
      frame(draw);
    }
    return frame(draw);
  }

  // Clicks at `at`: a frame with the pointer there, a frame pressed, a frame
  // released. Returns the three frames' results in order; ImGui reports a
  // button's click on the release frame, the last one.
  template <typename Draw>
  auto click(ImVec2 at, Draw&& draw) -> std::vector<std::invoke_result_t<Draw&>> {
    std::vector<std::invoke_result_t<Draw&>> results;
    move_mouse(at);
    results.push_back(frame(draw));
    set_mouse_down(true);
    results.push_back(frame(draw));
    set_mouse_down(false);
    results.push_back(frame(draw));
    return results;
  }

  // Pointer state for the frames that follow.
  void move_mouse(ImVec2 at);
  void set_mouse_down(bool down);
  // Seconds each frame advances the clock.
  void set_frame_seconds(float seconds);

  // Items of the last frame. A label matches a recorded one in full, or the
  // part before "##", or its "###id" part (so "▶  PLAY" and
  // "###monitor-button" both find "▶  PLAY###monitor-button"). Widgets that
  // report no label (combo boxes) are found by the id their label gives at
  // the top level of any window.
  [[nodiscard]] std::optional<FoundItem> find(std::string_view label) const;
  [[nodiscard]] const std::vector<FoundItem>& items() const { return items_; }

  // Every run of text painted in the last frame, in drawing order.
  [[nodiscard]] std::vector<PaintedText> painted_texts() const;
  // The first painted run that contains `part`.
  [[nodiscard]] std::optional<PaintedText> find_painted(std::string_view part) const;

  // The last frame's draw data (valid until the next frame).
  [[nodiscard]] ImDrawData& draw_data() const;
  [[nodiscard]] ImGuiContext* context() const { return context_; }

 private:
  void begin_frame();
  void end_frame();
  void item_added(ImGuiID id, ImVec2 min, ImVec2 max) override;
  void item_labelled(ImGuiID id, const char* label) override;

  ImGuiContext* context_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  std::vector<FoundItem> building_;
  std::vector<FoundItem> items_;
};

// The program's embedded display font with its fallback.
[[nodiscard]] ui::FontBytes embedded_fonts();

}  // namespace ck::test
