// Windows icon files (.ico) built in memory, for a form's Icon.
#pragma once

#include <cstdint>
#include <span>

#include "rtl/Bytes.h"

namespace kvarza {

// A single-image icon file of 16 x 16 pixels at 32 bits per pixel, 1,150 bytes: the
// directory header (reserved 0, type 1, count 1), one directory entry (16 x 16, no
// palette, 1 plane, 32 bits, 1,128 bytes of image at offset 22), then the image: a
// 40-byte BITMAPINFOHEADER (16 x 32 for colour plus mask, 1 plane, 32 bits, no
// compression, 1,088 bytes), the pixels bottom row first as blue, green, red, alpha with
// alpha 255 everywhere, and an all-zero AND mask of 64 bytes.
// pixels: 0xRRGGBB, the top row first; the top byte is ignored (every pixel is opaque).
TBytes IconFile16(std::span<const std::uint32_t, 256> pixels);

}  // namespace kvarza
