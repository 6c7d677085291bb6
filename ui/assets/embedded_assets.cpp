// The asset files are pulled into the object file by the assembler's
// .incbin, each between a label at its first byte and a 64-bit count of its
// bytes, in the read-only data section. CMake passes the folders and names
// in as string macros and makes this file rebuild when an asset changes.

#include "ui/assets/embedded_assets.hpp"

#if defined(_WIN32)
#define CK_ASSET_SECTION ".rdata,\"dr\"\n"
#define CK_ASSET_HIDDEN(symbol)
#else
#define CK_ASSET_SECTION ".rodata\n"
#define CK_ASSET_HIDDEN(symbol) ".hidden " symbol "\n"
#endif

// Emits `cairnkeep_asset_<name>` (the bytes) and `cairnkeep_asset_<name>_size`.
#define CK_EMBED_ASSET(name, path)                                      \
  asm(".pushsection " CK_ASSET_SECTION                                  \
      ".balign 16\n"                                                    \
      ".globl cairnkeep_asset_" #name "\n"                              \
      CK_ASSET_HIDDEN("cairnkeep_asset_" #name)                         \
      "cairnkeep_asset_" #name ":\n"                                    \
      ".incbin \"" path "\"\n"                                          \
      "cairnkeep_asset_" #name "_end:\n"                                \
      ".balign 8\n"                                                     \
      ".globl cairnkeep_asset_" #name "_size\n"                         \
      CK_ASSET_HIDDEN("cairnkeep_asset_" #name "_size")                 \
      "cairnkeep_asset_" #name "_size:\n"                               \
      ".quad cairnkeep_asset_" #name "_end - cairnkeep_asset_" #name "\n" \
      ".popsection\n")

CK_EMBED_ASSET(mark_png, CAIRNKEEP_ASSET_DIR "/cairnkeep_mark.png");
CK_EMBED_ASSET(banner_png, CAIRNKEEP_ASSET_DIR "/cairnkeep_voxel_banner.png");
CK_EMBED_ASSET(display_font_ttf, CAIRNKEEP_ASSET_DIR "/cairnkeep_pixel.ttf");
CK_EMBED_ASSET(fallback_font_ttf, CAIRNKEEP_FALLBACK_FONT);
CK_EMBED_ASSET(notification_wav, CAIRNKEEP_ASSET_DIR "/notification.wav");

#if defined(_WIN32)
#define CK_ASSET_VISIBILITY
#else
#define CK_ASSET_VISIBILITY __attribute__((visibility("hidden")))
#endif

extern "C" {
#define CK_DECLARE_ASSET(name)                                    \
  extern CK_ASSET_VISIBILITY const std::uint8_t cairnkeep_asset_##name[]; \
  extern CK_ASSET_VISIBILITY const std::uint64_t cairnkeep_asset_##name##_size;
CK_DECLARE_ASSET(mark_png)
CK_DECLARE_ASSET(banner_png)
CK_DECLARE_ASSET(display_font_ttf)
CK_DECLARE_ASSET(fallback_font_ttf)
CK_DECLARE_ASSET(notification_wav)
#undef CK_DECLARE_ASSET
}

namespace ck::assets {

#define CK_ASSET_VIEW(name) \
  std::span<const std::uint8_t>(cairnkeep_asset_##name, static_cast<std::size_t>(cairnkeep_asset_##name##_size))

std::span<const std::uint8_t> mark_png() { return CK_ASSET_VIEW(mark_png); }
std::span<const std::uint8_t> banner_png() { return CK_ASSET_VIEW(banner_png); }
std::span<const std::uint8_t> display_font_ttf() { return CK_ASSET_VIEW(display_font_ttf); }
std::span<const std::uint8_t> fallback_font_ttf() { return CK_ASSET_VIEW(fallback_font_ttf); }
std::span<const std::uint8_t> notification_wav() { return CK_ASSET_VIEW(notification_wav); }

}  // namespace ck::assets
