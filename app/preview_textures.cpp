/*
 * Keeps one texture for each distinct preview object, keyed by its address. An update moves
 * surviving entries into a new map and releases what stays behind in the old one.
 */
#include "app/preview_textures.hpp"

#include <utility>

namespace ck::app {

PreviewTextures::~PreviewTextures() {
  for (auto& [key, entry] : textures_) {
    if (entry.texture != nullptr) store_.release(entry.texture);
  }
}

void PreviewTextures::update(std::span<const WorldEntry> worlds) {
  std::map<const PreviewImage*, Entry> kept;
  for (const auto& world : worlds) {
    if (!world.preview) continue;
    const PreviewImage* key = world.preview.get();
    // Worlds may share one preview object; it is uploaded once.
    if (kept.contains(key)) continue;
    if (auto found = textures_.find(key); found != textures_.end()) {
      // Extracting takes the entry out of the old map, so the release loop below cannot reach it.
      kept.insert(textures_.extract(found));
      continue;
    }
    const auto& image = *world.preview;
    ui::TextureHandle texture = store_.upload(RgbaPixels{image.width, image.height, image.rgba});
    kept.emplace(key, Entry{world.preview, texture});
  }
  for (auto& [key, entry] : textures_) {
    if (entry.texture != nullptr) store_.release(entry.texture);
  }
  textures_ = std::move(kept);
}

ui::TextureHandle PreviewTextures::find(const std::shared_ptr<const PreviewImage>& preview) const {
  if (!preview) return nullptr;
  const auto found = textures_.find(preview.get());
  return found == textures_.end() ? nullptr : found->second.texture;
}

}  // namespace ck::app
