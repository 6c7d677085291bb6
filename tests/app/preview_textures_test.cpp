// World previews become textures once, are reused while the catalogue keeps
// the same preview, and are released when their world is gone.
#include <gtest/gtest.h>

#include "tests/app/app_harness.hpp"

namespace ck::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class PreviewTexturesTest : public AppHarness {
 protected:
  // Moves the clock past the rebuild interval and waits for the rebuild.
  void rebuild() {
    clock_offset_ += 6s;
    frame();
    ASSERT_TRUE(app_->catalogue_refresh_running());
    ASSERT_TRUE(frames_until([&] { return !app_->catalogue_refresh_running(); }));
  }
};

TEST_F(PreviewTexturesTest, MadeOnceReusedAndReleasedWhenTheWorldIsGone) {
  const fs::path with_icon = add_world("Icon");
  const fs::path without_icon = add_world("Plain");
  fs::remove(without_icon / "icon.png");
  start(std::nullopt);
  frame();
  ASSERT_EQ(dashboard_.last_view->worlds.size(), 2u);
  const ui::TextureHandle icon = dashboard_.last_view->worlds[0].icon;
  EXPECT_NE(icon, nullptr);
  EXPECT_EQ(dashboard_.last_view->worlds[1].icon, nullptr);
  EXPECT_EQ(textures_.uploads, 1);

  rebuild();
  rebuild();
  EXPECT_EQ(textures_.uploads, 1);
  EXPECT_EQ(textures_.releases, 0);
  EXPECT_EQ(dashboard_.last_view->worlds[0].icon, icon);

  fs::remove_all(with_icon);
  rebuild();
  ASSERT_EQ(dashboard_.last_view->worlds.size(), 1u);
  EXPECT_EQ(dashboard_.last_view->worlds[0].name, "Plain");
  EXPECT_EQ(textures_.releases, 1);
  EXPECT_TRUE(textures_.live.empty());
}

TEST_F(PreviewTexturesTest, ASelectedWorldThatIsGoneIsDeselected) {
  const fs::path world = add_world("Leaving");
  start(std::nullopt);
  frame(ui::DashboardActions{.world_selected = world});
  EXPECT_EQ(state().selected_world, world);
  fs::remove_all(world);
  rebuild();
  EXPECT_FALSE(state().selected_world.has_value());
}

}  // namespace
}  // namespace ck::test
