// The Windows tick count: milliseconds from the performance counter.
#include "rtl/System.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace kvarza {
namespace {

TEST(SystemTest, TicksAdvanceWithTheSystemClock) {
  // A wrong scale (seconds, microseconds, a lost factor) shows at once over 300 ms.
  const DWORD systemBefore = GetTickCount();
  const std::uint32_t before = MillisecondTicks();
  Sleep(300);
  const std::uint32_t elapsed = TickDifference(before, MillisecondTicks());
  const DWORD systemElapsed = GetTickCount() - systemBefore;
  EXPECT_GE(elapsed, 250u);
  EXPECT_NEAR(static_cast<double>(elapsed), static_cast<double>(systemElapsed), 60.0);
}

}  // namespace
}  // namespace kvarza
