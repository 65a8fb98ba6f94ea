#include "rtl/System.h"

#include <windows.h>

namespace kvarza {

std::uint32_t MillisecondTicks() noexcept {
  LARGE_INTEGER frequency{};
  LARGE_INTEGER counter{};
  if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart != 0 &&
      QueryPerformanceCounter(&counter)) {
    // Through a double, as the tick stamps of our peers are computed; the cast to a
    // 64-bit integer truncates, the one to 32 bits keeps the low half.
    const double ms = static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart) * 1000.0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
  }
  return GetTickCount();
}

std::uint32_t CurrentProcessId() noexcept { return GetCurrentProcessId(); }

}  // namespace kvarza
