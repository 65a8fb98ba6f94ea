#include "rtl/System.h"

#include <time.h>
#include <unistd.h>

namespace kvarza {

std::uint32_t MillisecondTicks() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

std::uint32_t CurrentProcessId() noexcept { return static_cast<std::uint32_t>(getpid()); }

// The real user, not the effective one: a program with file capabilities or set-user-id
// still runs on behalf of whoever started it.
bool UserIsAdministrator() noexcept { return getuid() == 0; }

}  // namespace kvarza
