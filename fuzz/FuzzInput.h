// Helpers shared by the fuzz targets: an input reader and a check that aborts, so that a
// broken invariant is reported and minimised like any crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "StatusMarks.h"
#include "icmp/ReplyStatus.h"

namespace kvarza::fuzz {

// Reads an input front to back, integers little-endian. Past the end every read gives
// zero, so every input is a valid one and seed files are easy to write by hand.
class TFuzzInput {
 public:
  TFuzzInput(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

  bool Empty() const noexcept { return FAt >= FSize; }
  std::uint8_t U8() noexcept { return FAt < FSize ? FData[FAt++] : 0; }
  std::uint16_t U16() noexcept { return static_cast<std::uint16_t>(U8() | U8() << 8); }
  std::uint32_t U32() noexcept { return U16() | static_cast<std::uint32_t>(U16()) << 16; }
  // Up to count bytes: fewer when the input ends first.
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    const std::size_t n = count < FSize - FAt ? count : FSize - FAt;
    std::vector<std::uint8_t> out(FData + FAt, FData + FAt + n);
    FAt += n;
    return out;
  }
  std::vector<std::uint8_t> Rest() { return Bytes(FSize - FAt); }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FAt = 0;
};

[[noreturn]] inline void CheckFailed(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::kvarza::fuzz::CheckFailed(#condition, __FILE__, __LINE__))

using kvarza::testing::MarkedStatus;
using kvarza::testing::SameStatus;

}  // namespace kvarza::fuzz
