// The window icon's bytes: the 1,150-byte single-image icon file layout.
#include <gtest/gtest.h>

#include <array>

#include "app/Unit1.h"
#include "toolkit/IconFile.h"

namespace kvarza::test {
namespace {

// The layout is a 6-byte header, one 16-byte directory entry, then the image at 22. The image is a
// 40-byte bitmap header, 1024 pixel bytes (16 × 16 × 4) from 62, and a 64-byte mask. So 1128 = 40
// + 1088 and 22 + 1128 = 1150. biHeight 32 counts the colour image and the mask together.
TEST(IconFileTest, LayoutOfTheSixteenPixelIcon) {
  const TBytes file = Form1Icon();
  ASSERT_EQ(file.Length(), 1150);
  struct Field {
    const char* name;
    std::int32_t offset;
    int size;  // 1, 2 or 4 bytes, little-endian
    std::uint32_t value;
  };
  const Field fields[] = {
      {"reserved", 0, 2, 0},          {"type", 2, 2, 1},
      {"count", 4, 2, 1},             {"width", 6, 1, 16},
      {"height", 7, 1, 16},           {"palette colours", 8, 1, 0},
      {"entry reserved", 9, 1, 0},    {"planes", 10, 2, 1},
      {"bits per pixel", 12, 2, 32},  {"image size", 14, 4, 1128},
      {"image offset", 18, 4, 22},    {"biSize", 22, 4, 40},
      {"biWidth", 26, 4, 16},         {"biHeight", 30, 4, 32},
      {"biPlanes", 34, 2, 1},         {"biBitCount", 36, 2, 32},
      {"biCompression", 38, 4, 0},    {"biSizeImage", 42, 4, 1088},
      {"biXPelsPerMeter", 46, 4, 0},  {"biYPelsPerMeter", 50, 4, 0},
      {"biClrUsed", 54, 4, 0},        {"biClrImportant", 58, 4, 0},
  };
  for (const Field& f : fields) {
    // One-byte fields are read raw; the others are read little-endian.
    const std::uint32_t value = f.size == 1 ? file.At(f.offset) : f.size == 2 ? file.LoadLE16(f.offset) : file.LoadLE32(f.offset);
    EXPECT_EQ(value, f.value) << f.name;
  }
  // The fourth byte of each stored pixel is alpha, and every pixel's alpha must be 0xFF.
  for (std::int32_t pixel = 0; pixel < 256; ++pixel) ASSERT_EQ(file.At(62 + pixel * 4 + 3), 0xFF) << pixel;
  // The 64-byte mask from 1086 onward is all zero.
  for (std::int32_t at = 62 + 1024; at < 1150; ++at) ASSERT_EQ(file.At(at), 0) << at;
}

TEST(IconFileTest, PixelsAreStoredBottomRowFirstAsBlueGreenRed) {
  // Pixels are indexed top row first, row × 16 + column, so 15 * 16 is row 15, column 0.
  std::array<std::uint32_t, 256> pixels{};
  pixels[0] = 0x112233;         // top left
  pixels[15 * 16] = 0x445566;   // bottom left
  pixels[255] = 0xFF778899;     // bottom right; the top byte is not alpha
  const TBytes file = IconFile16(pixels);
  // storedIndex counts pixels in file order, bottom row first.
  const auto pixelAt = [&file](int storedIndex) {
    const std::int32_t at = 62 + storedIndex * 4;
    return std::array<std::uint8_t, 4>{file.At(at), file.At(at + 1), file.At(at + 2), file.At(at + 3)};
  };
  // Input pixel 15 * 16 lands first in the file. 0x445566 is written as the bytes 66 55 44 (blue,
  // green, red), then an alpha of FF; the 0xFF top byte of pixels[255] is dropped in the same way.
  EXPECT_EQ(pixelAt(0), (std::array<std::uint8_t, 4>{0x66, 0x55, 0x44, 0xFF}));
  EXPECT_EQ(pixelAt(15), (std::array<std::uint8_t, 4>{0x99, 0x88, 0x77, 0xFF}));
  EXPECT_EQ(pixelAt(15 * 16), (std::array<std::uint8_t, 4>{0x33, 0x22, 0x11, 0xFF}));
}

}  // namespace
}  // namespace kvarza::test
