// Loads the header records from arbitrary bytes at an arbitrary index. A load either
// fails with the run time's range or overflow error, or covers exactly the record's wire
// size; a loaded record stores back to the very bytes it came from.
#include <cstdint>
#include <limits>
#include <memory>

#include "FuzzInput.h"
#include "raw/Struct.h"
#include "rtl/Bytes.h"
#include "rtl/Exception.h"

namespace {

using namespace kvarza;
using kvarza::fuzz::TFuzzInput;

std::unique_ptr<TStruct> MakeRecord(std::uint8_t selector, std::int32_t& wireSize) {
  switch (selector % 6) {
    case 0: wireSize = TIPHdr::WireSize; return std::make_unique<TIPHdr>();
    case 1: wireSize = TICMPHdr::WireSize; return std::make_unique<TICMPHdr>();
    case 2: wireSize = Ticmp6_hdr::WireSize; return std::make_unique<Ticmp6_hdr>();
    case 3: wireSize = 4; return std::make_unique<Ticmp6_un>();
    case 4: wireSize = 4; return std::make_unique<TInAddr>();
    default: wireSize = 0; return std::make_unique<TUnion>();
  }
}

// Indices that matter: inside the array, at and just past its end, negative, and next
// to the largest index, where advancing overflows.
std::int32_t PickIndex(std::uint8_t mode, std::uint32_t raw, std::int32_t length) {
  switch (mode % 4) {
    case 0: return static_cast<std::int32_t>(raw % static_cast<std::uint32_t>(length + 8));
    case 1: return -static_cast<std::int32_t>(raw % 64) - 1;
    case 2: return std::numeric_limits<std::int32_t>::max() - static_cast<std::int32_t>(raw % 32);
    default: return static_cast<std::int32_t>(raw);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TFuzzInput in(data, size);
  const auto selector = in.U8();
  const auto mode = in.U8();
  const auto raw = in.U32();
  const auto word = in.U32();
  const TBytes bytes(in.Rest());

  std::int32_t wireSize = 0;
  auto record = MakeRecord(selector, wireSize);
  const std::int32_t start = PickIndex(mode, raw, bytes.Length());
  std::int32_t index = start;
  bool failed = false;
  try {
    record->LoadFromBytes(bytes, index);
  } catch (const ERangeError&) {
    failed = true;
  } catch (const EIntOverflow&) {
    failed = true;
  }

  // The index only moves forward, and never past the record; a negative one fails at
  // the first field without moving.
  FUZZ_CHECK(index >= start);
  FUZZ_CHECK(static_cast<std::int64_t>(index) - start <= wireSize);
  if (start < 0 && wireSize > 0) FUZZ_CHECK(failed && index == start);
  if (!failed) FUZZ_CHECK(index == start + wireSize);

  const bool inside = start >= 0 && static_cast<std::int64_t>(start) + wireSize <= bytes.Length();
  if (inside && wireSize > 0) {
    // A record that lies wholly inside the array loads completely and stores back
    // unchanged, leaving the array's length as it was.
    FUZZ_CHECK(!failed);
    TBytes copy = bytes;
    std::int32_t storeAt = start;
    record->StoreToBytes(copy, storeAt);
    FUZZ_CHECK(storeAt == index);
    FUZZ_CHECK(copy == bytes);
  }

  // The views of the ICMPv6 union: any index reads as 0 or a word, writes stay inside.
  if (auto* u = dynamic_cast<Ticmp6_un*>(record.get())) {
    const int at = static_cast<int>(static_cast<std::int32_t>(word));
    const auto before = u->UnionBytes();
    const auto value = u->WordAt(at);
    if (at != 0 && at != 1) FUZZ_CHECK(value == 0);
    u->SetWordAt(at, static_cast<std::uint16_t>(word >> 8));
    FUZZ_CHECK(u->UnionBytes().Length() == 4);
    if (at != 0 && at != 1) FUZZ_CHECK(u->UnionBytes() == before);
  }
  return 0;
}
