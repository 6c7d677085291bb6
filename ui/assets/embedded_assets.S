// The asset files, pulled into the read-only data section by the
// assembler's .incbin. Each file gets a label at its first byte and a 64-bit
// count of its bytes after it. The assembler finds the files on its include
// path (ui/assets and the fallback font's folder, set by CMake), so no path
// is spelled here; CMake also rebuilds this file when an asset changes.

#if defined(__ELF__)
#define ASSET_SECTION .section .rodata
#define ASSET_SYMBOL(name) .globl name; .hidden name; .type name, @object
#else
#define ASSET_SECTION .section .rdata, "dr"
#define ASSET_SYMBOL(name) .globl name
#endif

#define EMBED_ASSET(name, file)          \
  .balign 16;                            \
  ASSET_SYMBOL(cairnkeep_asset_##name);  \
  cairnkeep_asset_##name:                \
  .incbin file;                          \
  cairnkeep_asset_##name##_end:          \
  .balign 8;                             \
  ASSET_SYMBOL(cairnkeep_asset_##name##_size); \
  cairnkeep_asset_##name##_size:         \
  .quad cairnkeep_asset_##name##_end - cairnkeep_asset_##name

ASSET_SECTION
EMBED_ASSET(mark_png, "cairnkeep_mark.png")
EMBED_ASSET(banner_png, "cairnkeep_voxel_banner.png")
EMBED_ASSET(display_font_ttf, "cairnkeep_pixel.ttf")
EMBED_ASSET(fallback_font_ttf, CAIRNKEEP_FALLBACK_FONT_NAME)
EMBED_ASSET(notification_wav, "notification.wav")

#if defined(__ELF__)
// Data only: the stack needs no execute permission.
.section .note.GNU-stack, "", @progbits
#endif
