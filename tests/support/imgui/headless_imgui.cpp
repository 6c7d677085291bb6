/*
 * Runs ImGui frames without a window and lets tests read the result back in two ways. While a
 * frame is drawn, the item hooks call item_added and item_labelled, which fill building_;
 * end_frame swaps that list into items_, so find sees the last finished frame and not the one
 * being drawn. painted_texts ignores items and walks the draw lists instead, matching quads to
 * atlas glyphs by texture corner and letting runs_of join them into text. It needs a rendered
 * frame, or draw_data throws.
 */
#include "tests/support/imgui/headless_imgui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>

#include <imgui_internal.h>

#include "ui/assets/embedded_assets.hpp"

namespace ck::test {
namespace {

// Appends one code point as one to four bytes, lead byte first. U+25B6 takes the three-byte branch
// and becomes E2 96 B6.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Both pointers lead into the font atlas, so an entry holds only while the atlas keeps its glyphs.
struct GlyphSource {
  const ImFont* font;
  const ImFontGlyph* glyph;
};

// Every visible glyph of the atlas by the texture corner it starts at.
std::map<std::pair<float, float>, GlyphSource> glyphs_by_uv() {
  std::map<std::pair<float, float>, GlyphSource> by_uv;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Visible) {
        // emplace keeps the first glyph found at a corner; a later one starting at the same corner
        // is ignored.
        by_uv.emplace(std::pair(glyph.U0, glyph.V0), GlyphSource{font, &glyph});
      }
    }
  }
  return by_uv;
}

// Pairs the place on screen with the baked metrics, which runs_of needs to work out scale and
// advance.
struct Seen {
  PaintedGlyph painted;
  const ImFontGlyph* glyph;
};

// Splits glyphs into runs: a new run where the font or the line changes, the
// text goes back to the left or jumps far to the right.
std::vector<PaintedText> runs_of(const std::vector<Seen>& seen) {
  std::vector<PaintedText> runs;
  // The origin is set by the run's first glyph and stays put; the pen moves on to where the next
  // glyph would start if it followed directly.
  float run_origin_y = 0.0f;
  float run_pen = 0.0f;
  for (const Seen& item : seen) {
    const ImFontGlyph& g = *item.glyph;
    const PaintedGlyph& glyph = item.painted;
    // Text painted at a size other than the baked one is scaled.
    const float baked_height = g.Y1 - g.Y0;
    // A glyph baked 10 high and painted 15 high gives 1.5. A glyph without height cannot tell, so
    // it counts as unscaled.
    const float scale = baked_height > 0.0f ? (glyph.max.y - glyph.min.y) / baked_height : 1.0f;
    // Taking off the glyph's own offset gives the pen position, which letters on one line share in
    // y although their quads start at different heights.
    const float origin_x = glyph.min.x - g.X0 * scale;
    const float origin_y = glyph.min.y - g.Y0 * scale;
    const ImFontGlyph* space = glyph.font->FindGlyphNoFallback(' ');
    // The lookup without fallback gives null for a missing space, where a substitute glyph's width
    // would mislead.
    const float space_width = (space != nullptr ? space->AdvanceX : glyph.font->FontSize * 0.3f) * scale;
    // With the pen at 100 and a space 4 wide, an origin from 99 up to but not including 116
    // continues the run.
    const bool continues = !runs.empty() && runs.back().glyphs.back().font == glyph.font &&
                           std::fabs(origin_y - run_origin_y) < 1.0f && origin_x >= run_pen - 1.0f &&
                           origin_x - run_pen < 4.0f * space_width;
    if (!continues) {
      runs.push_back(PaintedText{.text = {}, .glyphs = {}, .min = glyph.min, .max = glyph.max});
      run_origin_y = origin_y;
    } else {
      // A gap of 9 with spaces 4 wide rounds to two spaces, and a gap of 1 to none. The gap can be
      // slightly negative, hence the clamp before the cast to an unsigned size.
      const long spaces = std::lround((origin_x - run_pen) / space_width);
      runs.back().text.append(static_cast<std::size_t>(std::max(0L, spaces)), ' ');
    }
    run_pen = origin_x + g.AdvanceX * scale;
    PaintedText& run = runs.back();
    append_utf8(run.text, glyph.codepoint);
    run.glyphs.push_back(glyph);
    run.min = ImVec2(std::min(run.min.x, glyph.min.x), std::min(run.min.y, glyph.min.y));
    run.max = ImVec2(std::max(run.max.x, glyph.max.x), std::max(run.max.y, glyph.max.y));
  }
  return runs;
}

}  // namespace

ui::FontBytes embedded_fonts() {
  return ui::FontBytes{.display_ttf = assets::display_font_ttf(), .fallback_ttf = assets::fallback_font_ttf()};
}

HeadlessImGui::HeadlessImGui() : HeadlessImGui(embedded_fonts()) {}

HeadlessImGui::HeadlessImGui(const ui::FontBytes& fonts, ImVec2 display) {
  previous_ = ImGui::GetCurrentContext();
  // CreateContext does not replace a context that is already current, so the new one is made
  // current explicitly before its settings are touched.
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Null names keep ImGui from loading or saving settings and log files, so no state passes
  // between test runs.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = display;
  io.DeltaTime = kFrameSeconds;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  // Keyboard navigation needs a key map; keys are their own indices here.
  for (int key = 0; key < ImGuiKey_COUNT; ++key) {
    io.KeyMap[key] = key;
  }
  ui::install_fonts(fonts);
  ui::install_style();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // Asking for the pixels builds the atlas, so the fonts must be installed by now; NewFrame needs
  // it built.
  io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  if (pixels == nullptr || !io.Fonts->IsBuilt()) {
    throw std::runtime_error("the font atlas could not be built");
  }
  // No renderer: any non-null id stands for the atlas texture.
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
  // ImGui takes this position as no mouse at all, so nothing is hovered until move_mouse is
  // called.
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  ui::observe_items(this);
}

HeadlessImGui::~HeadlessImGui() {
  // The observer is removed before the context goes, so no hook reaches a dying object. Destroying
  // the current context leaves none current, which is why the previous one is restored last.
  ImGui::SetCurrentContext(context_);
  ui::observe_items(nullptr);
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous_);
}

// Like the other setters, this only changes the input state; ImGui acts on it at the next
// NewFrame.
void HeadlessImGui::move_mouse(ImVec2 at) {
  ImGui::GetIO().MousePos = at;
}

void HeadlessImGui::set_mouse_down(bool down) {
  ImGui::GetIO().MouseDown[0] = down;
}

void HeadlessImGui::set_frame_seconds(float seconds) {
  ImGui::GetIO().DeltaTime = seconds;
}

void HeadlessImGui::begin_frame() {
  ImGui::SetCurrentContext(context_);
  // After the swap in end_frame this list can still hold an older frame's items.
  building_.clear();
  ImGui::NewFrame();
}

void HeadlessImGui::end_frame() {
  // Render also ends the frame, so the swap waits until it is done.
  ImGui::Render();
  items_.swap(building_);
}

void HeadlessImGui::item_added(ImGuiID id, ImVec2 min, ImVec2 max) {
  building_.push_back(FoundItem{.id = id, .label = {}, .min = min, .max = max});
}

// Searches from the newest item back, so when an id was added twice the later one gets the label.
// A label for an unknown id is dropped.
void HeadlessImGui::item_labelled(ImGuiID id, const char* label) {
  // The label follows its item's registration, usually at once.
  for (auto it = building_.rbegin(); it != building_.rend(); ++it) {
    if (it->id == id) {
      it->label = label;
      return;
    }
  }
}

// Tries recorded labels first, in the order the items were added, and then ids computed from the
// label. The first match wins.
std::optional<FoundItem> HeadlessImGui::find(std::string_view label) const {
  for (const FoundItem& item : items_) {
    const std::string_view recorded = item.label;
    if (recorded.empty()) {
      continue;
    }
    // For "Play###go" the shown part is "Play" and the id part "###go"; without any "##" the shown
    // part is the whole label.
    const std::string_view shown = recorded.substr(0, recorded.find("##"));
    const std::size_t id_at = recorded.find("###");
    const std::string_view id_part = id_at == std::string_view::npos ? std::string_view() : recorded.substr(id_at);
    if (recorded == label || shown == label || id_part == label) {
      return item;
    }
  }
  // Widgets that do not report their label (combo boxes, invisible buttons)
  // are found by the id the label gives them at the top of some window.
  for (const ImGuiWindow* window : context_->Windows) {
    if (window->IDStack.empty()) {
      continue;
    }
    // The window's id on the stack seeds the hash, as it does for a widget placed directly in that
    // window. A widget under a further PushID has another id and is not found this way.
    const ImGuiID id = ImHashStr(label.data(), label.size(), window->IDStack.back());
    for (const FoundItem& item : items_) {
      if (item.id == id) {
        FoundItem named = item;
        named.label = label;
        return named;
      }
    }
  }
  return std::nullopt;
}

std::vector<PaintedText> HeadlessImGui::painted_texts() const {
  const auto by_uv = glyphs_by_uv();
  std::vector<PaintedText> all;
  const ImDrawData& data = draw_data();
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    std::vector<Seen> glyphs;
    const int count = list.IdxBuffer.Size;
    // A glyph is a quad of two triangles (a, a+1, a+2) and (a, a+2, a+3)
    // whose corners sample exactly one glyph's texture rectangle.
    for (int i = 0; i + 6 <= count;) {
      const ImDrawIdx a = list.IdxBuffer[i];
      const bool quad = list.IdxBuffer[i + 1] == a + 1 && list.IdxBuffer[i + 2] == a + 2 &&
                        list.IdxBuffer[i + 3] == a && list.IdxBuffer[i + 4] == a + 2 &&
                        list.IdxBuffer[i + 5] == a + 3 && a + 3 < list.VtxBuffer.Size;
      if (quad) {
        const ImDrawVert& top_left = list.VtxBuffer[a];
        const ImDrawVert& bottom_right = list.VtxBuffer[a + 2];
        const auto found = by_uv.find(std::pair(top_left.uv.x, top_left.uv.y));
        // Exact float comparison works because text quads carry the atlas coordinates unchanged; a
        // glyph trimmed by clipping no longer matches and is left out.
        if (found != by_uv.end() && found->second.glyph->U1 == bottom_right.uv.x &&
            found->second.glyph->V1 == bottom_right.uv.y) {
          glyphs.push_back(Seen{.painted = PaintedGlyph{.codepoint = found->second.glyph->Codepoint,
                                                        .font = found->second.font,
                                                        .min = top_left.pos,
                                                        .max = bottom_right.pos},
                                .glyph = found->second.glyph});
          i += 6;
          continue;
        }
      }
      // Moves on by one triangle, not two, so a glyph quad is still found after a single triangle:
      // with one at indices 0 to 2, the quad at 3 to 8 is read.
      i += 3;
    }
    // Runs are formed per draw list, so text never joins across two lists.
    auto runs = runs_of(glyphs);
    all.insert(all.end(), std::make_move_iterator(runs.begin()), std::make_move_iterator(runs.end()));
  }
  return all;
}

std::optional<PaintedText> HeadlessImGui::find_painted(std::string_view part) const {
  for (PaintedText& run : painted_texts()) {
    if (run.contains(part)) {
      // The run belongs to the loop's own temporary vector, so it can be moved out.
      return std::move(run);
    }
  }
  return std::nullopt;
}

ImDrawData& HeadlessImGui::draw_data() const {
  ImDrawData* data = ImGui::GetDrawData();
  if (data == nullptr) {
    throw std::logic_error("no frame has been drawn yet");
  }
  return *data;
}

}  // namespace ck::test
