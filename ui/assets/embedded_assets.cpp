// The views onto the bytes that embedded_assets.S places in the binary.

#include "ui/assets/embedded_assets.hpp"

#if defined(_WIN32)
#define CK_ASSET_VISIBILITY
#else
#define CK_ASSET_VISIBILITY __attribute__((visibility("hidden")))
#endif

// Each asset: its first byte and its size, both defined in embedded_assets.S.
#define CK_DECLARE_ASSET(name)                                                \
  extern "C" CK_ASSET_VISIBILITY const std::uint8_t cairnkeep_asset_##name[]; \
  extern "C" CK_ASSET_VISIBILITY const std::uint64_t cairnkeep_asset_##name##_size;
CK_DECLARE_ASSET(mark_png)
CK_DECLARE_ASSET(banner_png)
CK_DECLARE_ASSET(display_font_ttf)
CK_DECLARE_ASSET(fallback_font_ttf)
CK_DECLARE_ASSET(notification_wav)
#undef CK_DECLARE_ASSET

namespace ck::assets {

#define CK_ASSET_VIEW(name) \
  std::span<const std::uint8_t>(cairnkeep_asset_##name, static_cast<std::size_t>(cairnkeep_asset_##name##_size))

std::span<const std::uint8_t> mark_png() {
  return CK_ASSET_VIEW(mark_png);
}
std::span<const std::uint8_t> banner_png() {
  return CK_ASSET_VIEW(banner_png);
}
std::span<const std::uint8_t> display_font_ttf() {
  return CK_ASSET_VIEW(display_font_ttf);
}
std::span<const std::uint8_t> fallback_font_ttf() {
  return CK_ASSET_VIEW(fallback_font_ttf);
}
std::span<const std::uint8_t> notification_wav() {
  return CK_ASSET_VIEW(notification_wav);
}

#undef CK_ASSET_VIEW

}  // namespace ck::assets
