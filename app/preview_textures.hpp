// The world previews of the catalogue as textures.
//
// A preview becomes a texture once and is reused for as long as the
// catalogue keeps the same preview object (the catalogue hands out the same
// shared image while its file is unchanged). After each catalogue update,
// textures whose preview is no longer in the catalogue are released.
//
// Belongs to the user-interface thread.
#pragma once

#include <map>
#include <memory>
#include <span>

#include "app/texture_store.hpp"
#include "restore/catalogue.hpp"

namespace ck::app {

class PreviewTextures {
 public:
  explicit PreviewTextures(TextureStore& store) : store_(store) {}
  ~PreviewTextures();
  PreviewTextures(const PreviewTextures&) = delete;
  PreviewTextures& operator=(const PreviewTextures&) = delete;

  // Makes the textures of new previews and releases those of previews gone.
  void update(std::span<const WorldEntry> worlds);

  // The texture of a preview; null when it has none (or none could be made).
  [[nodiscard]] ui::TextureHandle find(const std::shared_ptr<const PreviewImage>& preview) const;

  [[nodiscard]] std::size_t size() const { return textures_.size(); }

 private:
  struct Entry {
    std::shared_ptr<const PreviewImage> image;  // keeps the key's address alive
    ui::TextureHandle texture = nullptr;
  };
  TextureStore& store_;
  std::map<const PreviewImage*, Entry> textures_;
};

}  // namespace ck::app
