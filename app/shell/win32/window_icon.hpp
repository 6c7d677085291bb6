// The window's icons from the RGBA mark: a 32-bit icon with its own alpha,
// made with CreateIconIndirect at the size the system asks for
// (SM_CXICON for the big icon, SM_CXSMICON for the small one).
//
// Returns null when the icon cannot be made (the window then has the
// default one); the caller destroys a returned icon with DestroyIcon once
// no window or class uses it. User-interface thread.
#pragma once

#include <windows.h>

#include "app/texture_store.hpp"

namespace ck::app {

[[nodiscard]] HICON create_window_icon(const RgbaPixels& mark, int size);

}  // namespace ck::app
