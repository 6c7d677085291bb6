// What changed between two frames of draw data: nothing for the same frame,
// the changed text's place for a changed text, everything for the first one.
#include "app/shell/draw_damage.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/imgui/headless_imgui.hpp"

namespace ck::app {
namespace {

// Draws a small page in a headless ImGui context and checks which rectangle DrawDamage reports
// between successive frames. Each measure() compares against the draw data of the call before, so
// the order of the steps matters: first frame, same frame, changed text, added line, reset. The
// second test needs no history and checks that limit_to narrows the clip rectangles in the draw
// data itself.
struct Page {
  std::string clock = "00:00:01";
  bool extra_line = false;
  void draw() const {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1120, 760));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("A title that stays");
    ImGui::SetCursorPos(ImVec2(600, 300));
    ImGui::TextUnformatted(clock.c_str());
    ImGui::SetCursorPos(ImVec2(40, 500));
    ImGui::TextUnformatted("A line below that stays");
    if (extra_line) ImGui::TextUnformatted("Another line");
    ImGui::End();
  }
};

// An empty rectangle could pass this too, so the clock change is checked for emptiness first.
bool inside(const DamageRect& damage, float x0, float y0, float x1, float y1) {
  return damage.min_x >= x0 && damage.min_y >= y0 && damage.max_x <= x1 && damage.max_y <= y1;
}

TEST(DrawDamage, OnlyWhatChangedIsDamaged) {
  test::HeadlessImGui gui;
  Page page;
  DrawDamage damage;
  gui.frames(3, [&] { page.draw(); });
  const DamageRect first = damage.measure(gui.draw_data());
  EXPECT_EQ(first.min_x, 0);
  EXPECT_EQ(first.max_x, 1120);
  EXPECT_EQ(first.max_y, 760);

  gui.frame([&] { page.draw(); });
  EXPECT_TRUE(damage.measure(gui.draw_data()).empty()) << "the same frame again";

  page.clock = "00:00:02";
  gui.frame([&] { page.draw(); });
  const DamageRect clock = damage.measure(gui.draw_data());
  ASSERT_FALSE(clock.empty());
  // The clock is drawn at (600, 300); the bounds leave 10 pixels to the left and above, and room
  // for the glyphs to the right and below.
  EXPECT_TRUE(inside(clock, 590, 290, 720, 330))
      << clock.min_x << " " << clock.min_y << " " << clock.max_x << " " << clock.max_y;

  // A longer text moves what follows it in the same command: damaged up to there.
  page.clock = "100:00:02";
  gui.frame([&] { page.draw(); });
  const DamageRect longer = damage.measure(gui.draw_data());
  EXPECT_TRUE(inside(longer, 590, 290, 720, 330));

  page.extra_line = true;
  gui.frame([&] { page.draw(); });
  const DamageRect added = damage.measure(gui.draw_data());
  ASSERT_FALSE(added.empty());
  // The new line comes after the one at y 500, so the title and the clock above must stay out of
  // the damage.
  EXPECT_GE(added.min_y, 500.0f);

  // With the earlier frame forgotten, the next measure covers the full width of 1120 again.
  damage.reset();
  gui.frame([&] { page.draw(); });
  EXPECT_EQ(damage.measure(gui.draw_data()).max_x, 1120);
}

TEST(DrawDamage, LimitingClipsEveryCommand) {
  test::HeadlessImGui gui;
  Page page;
  gui.frames(3, [&] { page.draw(); });
  DrawDamage::limit_to(gui.draw_data(), DamageRect{600, 300, 700, 320});
  ImDrawData& data = gui.draw_data();
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawCmd& command : data.CmdLists[l]->CmdBuffer) {
      const ImVec4 clip = command.ClipRect;
      // ClipRect holds the corners (x, y) and (z, w). A command wholly outside the limit may end
      // up with no area, which draws nothing and so counts as clipped.
      const bool empty = clip.z <= clip.x || clip.w <= clip.y;
      EXPECT_TRUE(empty || (clip.x >= 600 && clip.y >= 300 && clip.z <= 700 && clip.w <= 320));
    }
  }
}

}  // namespace
}  // namespace ck::app
