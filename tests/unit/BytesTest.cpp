/*
 * Checks TBytes resizing, bounds checks and byte-order helpers, and the checked arithmetic and its
 * exception messages.
 */
#include <gtest/gtest.h>

#include "rtl/Bytes.h"
#include "rtl/Checked.h"
#include "rtl/Exception.h"

namespace kvarza {
namespace {

TEST(BytesTest, SetLengthKeepsBytesAndZeroesNewOnes) {
  TBytes b{1, 2, 3};
  b.SetLength(5);
  EXPECT_EQ(b, (TBytes{1, 2, 3, 0, 0}));
  b.SetLength(2);
  EXPECT_EQ(b, (TBytes{1, 2}));
  EXPECT_THROW(b.SetLength(-1), ERangeError);
}

TEST(BytesTest, EveryAccessIsChecked) {
  TBytes b(4);
  EXPECT_THROW(b.At(4), ERangeError);
  EXPECT_THROW(b.At(-1), ERangeError);
  // A 16-bit load at 3 needs bytes 3 and 4 of a 4-byte buffer. A 32-bit store at 1, or three bytes
  // stored at 2, overruns it the same way.
  EXPECT_THROW(b.LoadLE16(3), ERangeError);
  EXPECT_THROW(b.StoreLE32(1, 0), ERangeError);
  EXPECT_THROW(b.StoreBytes(2, TBytes{1, 2, 3}.View()), ERangeError);
  EXPECT_THROW(TBytes().At(0), ERangeError);
  EXPECT_THROW(b.ToText(4), EIndexOutOfBounds);
}

TEST(BytesTest, NamedByteOrders) {
  TBytes b(4);
  b.StoreLE32(0, 0x0DA11234);
  // Reading bytes 2 and 3 low byte first gives 0x0DA1, and the same four bytes read big-endian
  // give 0x3412A10D.
  EXPECT_EQ(b, (TBytes{0x34, 0x12, 0xA1, 0x0D}));
  EXPECT_EQ(b.LoadLE16(2), 0x0DA1);
  EXPECT_EQ(b.LoadBE32(0), 0x3412A10Du);
  b.StoreBE32(0, 40);
  EXPECT_EQ(b, (TBytes{0, 0, 0, 40}));
}

TEST(CheckedTest, OverflowRaises) {
  // 2147483627 plus 20 is exactly the int32 maximum; one more overflows.
  EXPECT_EQ(CheckedAdd<std::int32_t>(2147483627, 20), 2147483647);
  EXPECT_THROW(CheckedAdd<std::int32_t>(2147483628, 20), EIntOverflow);
  EXPECT_THROW(CheckedAdd<std::uint32_t>(0xFFFFFFFFu, 1u), EIntOverflow);
  EXPECT_THROW(CheckedCast<std::uint16_t>(65536), ERangeError);
  EXPECT_EQ(ERangeError().Message(), "Range check error");
  EXPECT_EQ(EIntOverflow().Message(), "Integer overflow");
  EXPECT_EQ(EOutOfMemory().Message(), "Out of memory");
}

}  // namespace
}  // namespace kvarza
