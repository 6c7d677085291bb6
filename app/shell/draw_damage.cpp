/*
 * Finds the rectangle that differs between two frames and can cut a frame's drawing down to it.
 * Each measure copies the draw lists, compares them with the copy left by the call before, and
 * keeps the new copy. Differing triangles and commands are gathered into one bounding box, while a
 * change of structure ends the comparison and reports the whole display. limit_to uses no stored
 * state and edits the frame itself.
 */
#include "app/shell/draw_damage.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ck::app {
namespace {

void grow(DamageRect& rect, float x0, float y0, float x1, float y1) {
  if (x1 <= x0 || y1 <= y0) return;
  // The first box replaces the empty rectangle; joining it to the default zeros would stretch the
  // damage to the origin.
  if (rect.empty()) {
    rect = {x0, y0, x1, y1};
    return;
  }
  rect.min_x = std::min(rect.min_x, x0);
  rect.min_y = std::min(rect.min_y, y0);
  rect.max_x = std::max(rect.max_x, x1);
  rect.max_y = std::max(rect.max_y, y1);
}

void grow(DamageRect& rect, const ImVec4& clip) {
  grow(rect, clip.x, clip.y, clip.z, clip.w);
}

// Comparing bytes makes position, texture coordinates and colour all count.
bool same_vertex(const ImDrawVert& a, const ImDrawVert& b) {
  return std::memcmp(&a, &b, sizeof(ImDrawVert)) == 0;
}

// One side of a command: its triangles' vertices through the index list.
struct Triangles {
  const ImDrawVert* vertices;
  const ImDrawIdx* indices;
  unsigned vertex_offset;
  unsigned count;  // triangles
  [[nodiscard]] const ImDrawVert& corner(unsigned triangle, unsigned k) const {
    // Indices count from the command's own vertex offset, not from the start of the list.
    return vertices[vertex_offset + indices[triangle * 3 + k]];
  }
};

bool same_triangle(const Triangles& a, unsigned i, const Triangles& b, unsigned j) {
  for (unsigned k = 0; k < 3; ++k) {
    if (!same_vertex(a.corner(i, k), b.corner(j, k))) return false;
  }
  return true;
}

void grow_by(DamageRect& rect, const Triangles& side, unsigned from, unsigned to, const ImVec4& clip) {
  DamageRect area;
  for (unsigned t = from; t < to; ++t) {
    for (unsigned k = 0; k < 3; ++k) {
      const ImVec2 p = side.corner(t, k).pos;
      grow(area, p.x, p.y, p.x + 0.0001f, p.y + 0.0001f);
    }
  }
  if (area.empty()) return;
  // A box wholly outside the clip comes out inverted and grow ignores it: x from 10 to 50 against
  // a clip from 60 to 100 gives 60 to 50.
  grow(rect, std::max(area.min_x, clip.x), std::max(area.min_y, clip.y), std::min(area.max_x, clip.z),
       std::min(area.max_y, clip.w));
}

}  // namespace

DamageRect DrawDamage::measure(const ImDrawData& frame) {
  const DamageRect everything{frame.DisplayPos.x, frame.DisplayPos.y, frame.DisplayPos.x + frame.DisplaySize.x,
                              frame.DisplayPos.y + frame.DisplaySize.y};
  DamageRect damage;
  bool all = !has_previous_ || static_cast<int>(lists_.size()) != frame.CmdListsCount;

  // Filled even when everything is already damaged: ImGui reuses its buffers, and the next call
  // needs this frame to compare with.
  std::vector<List> current(static_cast<std::size_t>(frame.CmdListsCount));
  for (int l = 0; l < frame.CmdListsCount; ++l) {
    const ImDrawList& list = *frame.CmdLists[l];
    List& copy = current[static_cast<std::size_t>(l)];
    copy.vertices.assign(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Size);
    copy.indices.assign(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Size);
    for (const ImDrawCmd& command : list.CmdBuffer) {
      if (command.UserCallback != nullptr) all = true;  // cannot be compared
      copy.commands.push_back(
          {command.ClipRect, command.TextureId, command.VtxOffset, command.IdxOffset, command.ElemCount});
    }
  }

  for (std::size_t l = 0; !all && l < current.size(); ++l) {
    const List& before = lists_[l];
    const List& now = current[l];
    if (before.commands.size() != now.commands.size()) {
      all = true;
      break;
    }
    for (std::size_t c = 0; c < now.commands.size(); ++c) {
      const Command& old_command = before.commands[c];
      const Command& new_command = now.commands[c];
      const bool same_clip = std::memcmp(&old_command.clip, &new_command.clip, sizeof(ImVec4)) == 0;
      if (!same_clip || old_command.texture != new_command.texture) {
        // The old area has to be painted over as well as the new one drawn.
        grow(damage, old_command.clip);
        grow(damage, new_command.clip);
        continue;
      }
      const Triangles a{before.vertices.data(), before.indices.data() + old_command.index_offset,
                        old_command.vertex_offset, old_command.element_count / 3};
      const Triangles b{now.vertices.data(), now.indices.data() + new_command.index_offset, new_command.vertex_offset,
                        new_command.element_count / 3};
      unsigned prefix = 0;
      while (prefix < a.count && prefix < b.count && same_triangle(a, prefix, b, prefix)) ++prefix;
      unsigned suffix = 0;
      // The suffix stops where the prefix ended, so no triangle is matched twice. With 10 old and
      // 12 new triangles, 4 equal at the front and 5 at the back, old triangle 4 and new triangles
      // 4 to 6 remain.
      while (suffix < a.count - prefix && suffix < b.count - prefix &&
             same_triangle(a, a.count - 1 - suffix, b, b.count - 1 - suffix)) {
        ++suffix;
      }
      grow_by(damage, a, prefix, a.count - suffix, new_command.clip);
      grow_by(damage, b, prefix, b.count - suffix, new_command.clip);
    }
  }

  lists_ = std::move(current);
  has_previous_ = true;
  if (all) return everything;
  // Must come before the margin, which would turn an empty rectangle at the origin into one pixel
  // of damage.
  if (damage.empty()) return damage;
  // Whole pixels, with a pixel's margin for antialiased edges.
  damage.min_x = std::max(everything.min_x, std::floor(damage.min_x) - 1.0f);
  // For example, edges at 10.4 and 20.2 become 9 and 22, unless the display ends sooner.
  damage.min_y = std::max(everything.min_y, std::floor(damage.min_y) - 1.0f);
  damage.max_x = std::min(everything.max_x, std::ceil(damage.max_x) + 1.0f);
  damage.max_y = std::min(everything.max_y, std::ceil(damage.max_y) + 1.0f);
  return damage;
}

// Call it after measure: narrowed clip rectangles in the stored copy would show up as changes in
// the next comparison.
void DrawDamage::limit_to(ImDrawData& frame, const DamageRect& damage) {
  for (int l = 0; l < frame.CmdListsCount; ++l) {
    for (ImDrawCmd& command : frame.CmdLists[l]->CmdBuffer) {
      ImVec4& clip = command.ClipRect;
      clip.x = std::max(clip.x, damage.min_x);
      clip.y = std::max(clip.y, damage.min_y);
      clip.z = std::min(clip.z, damage.max_x);
      clip.w = std::min(clip.w, damage.max_y);
      // ImGui's renderer skips a command whose clip rectangle has no area.
      if (clip.z <= clip.x || clip.w <= clip.y) clip = ImVec4(0, 0, 0, 0);
    }
  }
}

}  // namespace ck::app
