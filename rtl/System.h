// What the run time asks of the operating system: a millisecond tick count, the process
// id and whether the user is the system's administrator. One backend per system
// (rtl/posix, rtl/win32).
#pragma once

#include <cstdint>

namespace kvarza {

// A 32-bit millisecond count that wraps modulo 2^32, from a monotonic clock.
std::uint32_t MillisecondTicks() noexcept;

// Ticks from earlier to later. When the later reading is below the earlier the count
// wrapped, and the result is 0xFFFFFFFF - earlier + later: one less than the
// difference modulo 2^32, a rule our peers and records already rely on. Never fails.
constexpr std::uint32_t TickDifference(std::uint32_t earlier, std::uint32_t later) noexcept {
  return later >= earlier ? later - earlier : 0xFFFFFFFFu - earlier + later;
}

std::uint32_t CurrentProcessId() noexcept;

// Whether the user who started the process is the administrator (POSIX: the real user
// is root, whatever capabilities the program file grants; Windows: the process runs
// elevated). Programs that any user may run hold others back by it.
bool UserIsAdministrator() noexcept;

}  // namespace kvarza
