/*
 * Converts text between UTF-8 and UTF-16 for Win32 calls, scales pixel sizes between 96 per inch
 * and the screen's vertical resolution, and turns colours and fonts into GDI values. The
 * resolution is read once and kept for the process, so Scale and Unscale always use the same
 * figure.
 */
#include "toolkit/win32/Win32Support.h"

namespace kvarza::win32 {

// Measures first with a null buffer, then converts into a string of exactly that length. The
// explicit length means no terminating null is copied. A failed conversion yields an empty string.
std::wstring Utf16(std::string_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), size);
  return result;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr);
  return result;
}

namespace {

int ScreenPixelsPerInch() {
  // The lambda runs only on the first call. It falls back to 96 when there is no screen DC or the
  // value is not positive.
  static const int dpi = [] {
    HDC screen = GetDC(nullptr);
    const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return value > 0 ? value : 96;
  }();
  return dpi;
}

}  // namespace

// MulDiv rounds; at 144 per inch, Scale(10) is 15 and Unscale(15) is 10 again.
int Scale(int pixels) { return MulDiv(pixels, ScreenPixelsPerInch(), 96); }

int Unscale(int pixels) { return MulDiv(pixels, 96, ScreenPixelsPerInch()); }

COLORREF ColorRef(TColor color) {
  if (IsSystemColor(color)) return GetSysColor(SystemColorIndex(color));
  return RGB(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

HFONT CreateFontFor(const TFont& font) {
  LOGFONTW description{};
  description.lfHeight = Scale(font.Height);
  description.lfWeight = (font.Style & static_cast<TFontStyles>(TFontStyle::fsBold)) != 0 ? FW_BOLD : FW_NORMAL;
  description.lfItalic = (font.Style & static_cast<TFontStyles>(TFontStyle::fsItalic)) != 0;
  description.lfUnderline = (font.Style & static_cast<TFontStyles>(TFontStyle::fsUnderline)) != 0;
  description.lfStrikeOut = (font.Style & static_cast<TFontStyles>(TFontStyle::fsStrikeOut)) != 0;
  description.lfCharSet = DEFAULT_CHARSET;
  description.lfOutPrecision = OUT_DEFAULT_PRECIS;
  description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  description.lfQuality = DEFAULT_QUALITY;
  description.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring name = Utf16(font.Name);
  // A name longer than LF_FACESIZE - 1 characters is cut short; the copy always ends with a null.
  lstrcpynW(description.lfFaceName, name.c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&description);
}

void TBrush::SetColor(TColor color) {
  // Shared system brushes must not be deleted, so they are kept apart from FOwned. Resetting
  // FOwned deletes any brush the previous colour created.
  if (IsSystemColor(color)) {
    FOwned.Reset();
    FShared = GetSysColorBrush(SystemColorIndex(color));
  } else {
    FShared = nullptr;
    FOwned.Reset(CreateSolidBrush(ColorRef(color)));
  }
}

}  // namespace kvarza::win32
