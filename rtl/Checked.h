// Integer arithmetic that raises instead of wrapping.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <utility>

#include "rtl/Exception.h"

namespace kvarza {

// a + b in T; raises EIntOverflow when the sum does not fit.
template <std::integral T>
T CheckedAdd(T a, T b) {
  T sum{};
  if (__builtin_add_overflow(a, b, &sum)) throw EIntOverflow();
  return sum;
}

// value converted to T; raises ERangeError when it does not fit.
template <std::integral T, std::integral U>
T CheckedCast(U value) {
  if (!std::in_range<T>(value)) throw ERangeError();
  return static_cast<T>(value);
}

}  // namespace kvarza
