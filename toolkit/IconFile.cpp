#include "toolkit/IconFile.h"

#include <cstddef>

namespace kvarza {

namespace {

constexpr std::int32_t Side = 16;
constexpr std::int32_t DirectorySize = 6 + 16;
constexpr std::int32_t InfoHeaderSize = 40;
constexpr std::int32_t PixelBytes = Side * Side * 4;
constexpr std::int32_t MaskBytes = Side * 4;  // 16 rows of 16 bits, each row padded to 32 bits
constexpr std::int32_t ImageSize = InfoHeaderSize + PixelBytes + MaskBytes;
constexpr std::int32_t FileSize = DirectorySize + ImageSize;
static_assert(ImageSize == 1128 && FileSize == 1150);

}  // namespace

TBytes IconFile16(std::span<const std::uint32_t, 256> pixels) {
  TBytes file(FileSize);
  // Icon directory header.
  file.StoreLE16(0, 0);  // reserved
  file.StoreLE16(2, 1);  // type: icon
  file.StoreLE16(4, 1);  // image count
  // Directory entry.
  file.SetAt(6, Side);   // width
  file.SetAt(7, Side);   // height
  file.SetAt(8, 0);      // palette colours
  file.SetAt(9, 0);      // reserved
  file.StoreLE16(10, 1);   // planes
  file.StoreLE16(12, 32);  // bits per pixel
  file.StoreLE32(14, ImageSize);
  file.StoreLE32(18, DirectorySize);
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
  std::int32_t at = DirectorySize;
  file.StoreLE32(at + 0, InfoHeaderSize);
  file.StoreLE32(at + 4, Side);
  file.StoreLE32(at + 8, 2 * Side);
  file.StoreLE16(at + 12, 1);   // planes
  file.StoreLE16(at + 14, 32);  // bits per pixel
  file.StoreLE32(at + 16, 0);   // BI_RGB
  file.StoreLE32(at + 20, PixelBytes + MaskBytes);
  // Resolution and colour counts stay 0.
  at += InfoHeaderSize;
  for (std::int32_t row = Side - 1; row >= 0; --row) {
    for (std::int32_t column = 0; column < Side; ++column) {
      const std::uint32_t rgb = pixels[static_cast<std::size_t>(row * Side + column)];
      file.SetAt(at++, static_cast<std::uint8_t>(rgb & 0xFFu));          // blue
      file.SetAt(at++, static_cast<std::uint8_t>((rgb >> 8) & 0xFFu));   // green
      file.SetAt(at++, static_cast<std::uint8_t>((rgb >> 16) & 0xFFu));  // red
      file.SetAt(at++, 0xFF);                                            // alpha
    }
  }
  // The AND mask is already zero: every pixel is drawn.
  return file;
}

}  // namespace kvarza
