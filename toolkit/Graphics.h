// Value types that the toolkit's classes and its backends share: colours, fonts, text
// alignment, the frame of a form. They carry no behaviour and know no GUI system.
#pragma once

#include <cstdint>
#include <string>

namespace kvarza {

// A colour as the Windows toolkit stores it: 0x00BBGGRR for a fixed colour, or a system
// colour: the high bit set and the system colour index (COLOR_BTNFACE, ...) in the low
// byte. Each backend maps system colours to its own notion of them (GetSysColor on
// Win32, the palette on Qt).
using TColor = std::uint32_t;

constexpr TColor SystemColor(std::uint8_t index) noexcept { return 0x80000000u | index; }
constexpr bool IsSystemColor(TColor color) noexcept { return (color & 0xFF000000u) == 0x80000000u; }
constexpr std::uint8_t SystemColorIndex(TColor color) noexcept { return static_cast<std::uint8_t>(color & 0xFFu); }
constexpr std::uint8_t ColorRed(TColor color) noexcept { return static_cast<std::uint8_t>(color & 0xFFu); }
constexpr std::uint8_t ColorGreen(TColor color) noexcept { return static_cast<std::uint8_t>((color >> 8) & 0xFFu); }
constexpr std::uint8_t ColorBlue(TColor color) noexcept { return static_cast<std::uint8_t>((color >> 16) & 0xFFu); }

// System colours (the index is the Win32 COLOR_* value).
constexpr TColor clWindow = SystemColor(5);       // background of edit controls and memos
constexpr TColor clWindowText = SystemColor(8);   // text in windows
constexpr TColor clBtnFace = SystemColor(15);     // dialog and button face
constexpr TColor clBtnText = SystemColor(18);     // text on buttons
// Fixed colours.
constexpr TColor clBlack = 0x000000u;
constexpr TColor clSilver = 0xC0C0C0u;
constexpr TColor clWhite = 0xFFFFFFu;

enum class TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;  // a set of TFontStyle bits; 0 is "no style"

// A font as a window definition gives it. Height below zero is the character height in
// pixels (without internal leading) at 96 pixels per inch, as in a Windows LOGFONT:
// "Tahoma" with Height -11 is Tahoma 8 point.
struct TFont {
  std::string Name = "Tahoma";
  int Height = -11;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  bool operator==(const TFont&) const = default;
};

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog };
enum TPosition : std::uint8_t { poDesigned, poScreenCenter };

enum TBorderIcon : std::uint8_t { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
using TBorderIcons = std::uint8_t;  // a set of TBorderIcon bits

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TSize&) const = default;
};

// A rectangle by its left-top corner and size, in pixels.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const TRect&) const = default;
};

}  // namespace kvarza
