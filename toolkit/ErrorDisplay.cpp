#include "toolkit/ErrorDisplay.h"

#include <cstddef>
#include <cstdint>

namespace kvarza {

namespace {

bool IsContinuationByte(unsigned char byte) noexcept { return (byte & 0xC0u) == 0x80u; }

// The lead byte of the last UTF-8 character (the last byte for ASCII).
unsigned char LastCharacterLeadByte(std::string_view text) noexcept {
  std::size_t index = text.size() - 1;
  while (index > 0 && IsContinuationByte(static_cast<unsigned char>(text[index]))) --index;
  return static_cast<unsigned char>(text[index]);
}

}  // namespace

std::string ErrorDisplayText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && LastCharacterLeadByte(text) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

}  // namespace kvarza
