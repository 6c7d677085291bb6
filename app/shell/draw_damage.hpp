// What changed on screen between two frames of Dear ImGui draw data, so a
// shell whose back buffer still holds the previous frame can redraw only
// that part (at rest, a frame a second changes little more than the monitor
// time; software renderers spend most of an idle second filling pixels).
//
// DrawDamage keeps a copy of the last frame's draw lists. measure() compares
// the new frame with it, triangle by triangle within each draw command (a
// common prefix and suffix are skipped, so text that grows only damages what
// moved), and returns the bounding rectangle of what differs, in display
// coordinates; a command whose texture or clip rectangle changed damages both
// clip rectangles. A different number of lists or commands, or no previous
// frame, damages everything.
//
// limit_to() then narrows every command's clip rectangle to the damage, so
// the renderer touches no other pixel.
//
// User-interface thread; needs no graphics context.
#pragma once

#include <imgui.h>

#include <optional>
#include <vector>

namespace ck::app {

struct DamageRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  [[nodiscard]] bool empty() const { return max_x <= min_x || max_y <= min_y; }
};

class DrawDamage {
 public:
  // The damage of `frame` against the last measured frame (everything when
  // there is none); then `frame` becomes the last one.
  [[nodiscard]] DamageRect measure(const ImDrawData& frame);
  // Forgets the last frame: the next measure damages everything.
  void reset() {
    lists_.clear();
    has_previous_ = false;
  }

  // Clips every command of `frame` to `damage`.
  static void limit_to(ImDrawData& frame, const DamageRect& damage);

 private:
  struct Command {
    ImVec4 clip;
    ImTextureID texture;
    unsigned vertex_offset;
    unsigned index_offset;
    unsigned element_count;
  };
  struct List {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Command> commands;
  };
  std::vector<List> lists_;
  bool has_previous_ = false;
};

}  // namespace ck::app
