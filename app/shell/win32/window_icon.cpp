/*
 * Turns the scaled mark into a Windows icon by way of a 32-bit GDI bitmap and a blank mask. Failed
 * scaling or bitmap creation gives null. The GDI objects made on the way are released here, so
 * only the icon passes to the caller.
 */
#include "app/shell/win32/window_icon.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/shell/icon_pixels.hpp"

namespace ck::app {

HICON create_window_icon(const RgbaPixels& mark, int size) {
  const std::vector<std::uint8_t> rgba = scale_icon_pixels(mark, size);
  if (rgba.empty()) return nullptr;

  // A top-down 32-bit DIB in the BGRA order of GDI; its alpha is the mask.
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour =
      CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // 32-bit rows need no padding, so one index serves both buffers; RGBA 10 20 30 40 is stored as
  // 30 20 10 40.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    out[i + 0] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i + 0];
    out[i + 3] = rgba[i + 3];
  }
  // The AND mask is required but all zero: the colour bitmap's alpha decides.
  std::vector<std::uint8_t> mask_bits(static_cast<std::size_t>((size + 15) / 16 * 2) * static_cast<std::size_t>(size),
                                      0);
  // One-bit rows are padded to 16 bits: size 20 gives 35 / 16 * 2 = 4 bytes each.
  HBITMAP mask = CreateBitmap(size, size, 1, 1, mask_bits.data());
  HICON icon = nullptr;
  if (mask != nullptr) {
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmMask = mask;
    info.hbmColor = colour;
    icon = CreateIconIndirect(&info);
    DeleteObject(mask);
  }
  // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
  DeleteObject(colour);
  return icon;
}

}  // namespace ck::app
