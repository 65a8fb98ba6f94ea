// What the Win32 peers share: text conversion at the UTF-16 boundary, the screen's
// scale, fonts and colours of the window definition as GDI objects.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "toolkit/Graphics.h"

namespace kvarza::win32 {

std::wstring Utf16(std::string_view text);
std::string Utf8(std::wstring_view text);

// Pixels of the definition (96 per inch) to pixels of the screen.
int Scale(int pixels);
// Pixels of the screen to pixels of the definition.
int Unscale(int pixels);

COLORREF ColorRef(TColor color);

// A GDI object deleted with its holder.
template <typename Handle>
class TGdiObject {
 public:
  TGdiObject() = default;
  explicit TGdiObject(Handle handle) : FHandle(handle) {}
  ~TGdiObject() { Reset(); }
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;
  void Reset(Handle handle = nullptr) {
    if (FHandle != nullptr) DeleteObject(FHandle);
    FHandle = handle;
  }
  Handle Get() const noexcept { return FHandle; }

 private:
  Handle FHandle = nullptr;
};

// A font of the definition at the screen's scale.
HFONT CreateFontFor(const TFont& font);

// A brush of one colour; system colours use the system's shared brushes.
class TBrush {
 public:
  void SetColor(TColor color);
  HBRUSH Get() const noexcept { return FShared != nullptr ? FShared : FOwned.Get(); }

 private:
  HBRUSH FShared = nullptr;
  TGdiObject<HBRUSH> FOwned;
};

}  // namespace kvarza::win32
