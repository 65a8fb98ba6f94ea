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

// Only an elevated token opens raw sockets; everyone else, an administrator's unelevated
// process included, counts as an ordinary user. A token that cannot be read counts so too.
bool UserIsAdministrator() noexcept {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
  CloseHandle(token);
  return read && elevation.TokenIsElevated != 0;
}

}  // namespace kvarza
