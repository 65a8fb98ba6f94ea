#include "toolkit/qt/QtSupport.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QSet>

namespace kvarza::qt {

namespace {

// The smallest pixel size FitFont goes down to; below it a text is unreadable anyway.
constexpr int MinimumFitPixelSize = 7;

// Wine's fonts (Debian's fonts-wine) include a Tahoma, the family Windows dialogs use,
// but fontconfig does not index their folder. A family missing from the system is looked
// for there once, by its file name, and added for this process.
constexpr const char* WineFontFolder = "/usr/share/wine/fonts/";

void AddFamilyFromWineFonts(const QString& family) {
  static QSet<QString> tried;
  const QString key = family.toLower();
  if (tried.contains(key)) return;
  tried.insert(key);
  if (QFontDatabase::hasFamily(family)) return;
  const QString path = QLatin1String(WineFontFolder) + key + QLatin1String(".ttf");
  if (QFile::exists(path)) QFontDatabase::addApplicationFont(path);
}

}  // namespace

QColor ToQColor(TColor color) {
  if (!IsSystemColor(color)) return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
  const QPalette palette = QApplication::palette();
  // The indexes are the Win32 COLOR_* values.
  switch (SystemColorIndex(color)) {
    case 5: return palette.color(QPalette::Base);          // COLOR_WINDOW
    case 8: return palette.color(QPalette::WindowText);    // COLOR_WINDOWTEXT
    case 13: return palette.color(QPalette::Highlight);    // COLOR_HIGHLIGHT
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);       // COLOR_BTNFACE
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);  // COLOR_GRAYTEXT
    case 18: return palette.color(QPalette::ButtonText);   // COLOR_BTNTEXT
    default: return palette.color(QPalette::WindowText);
  }
}

QFont ToQFont(const TFont& font) {
  const QString family = ToQString(font.Name);
  AddFamilyFromWineFonts(family);
  QFont result;
  result.setFamilies({family});
  result.setStyleHint(QFont::SansSerif);
  // A negative height is the character height, which is the em size Qt's pixel size
  // means; a positive one includes the internal leading, about a fifth of it.
  const int pixels = font.Height < 0 ? -font.Height : (font.Height * 4 + 2) / 5;
  result.setPixelSize(pixels > 0 ? pixels : 11);
  result.setBold((font.Style & static_cast<TFontStyles>(TFontStyle::fsBold)) != 0);
  result.setItalic((font.Style & static_cast<TFontStyles>(TFontStyle::fsItalic)) != 0);
  result.setUnderline((font.Style & static_cast<TFontStyles>(TFontStyle::fsUnderline)) != 0);
  result.setStrikeOut((font.Style & static_cast<TFontStyles>(TFontStyle::fsStrikeOut)) != 0);
  // Small dialog fonts are drawn hinted on the system the window was designed for.
  result.setHintingPreference(QFont::PreferFullHinting);
  return result;
}

bool IsSubstitute(const QFont& font) {
  const QStringList families = font.families();
  if (families.isEmpty()) return false;
  return QFontInfo(font).family().compare(families.front(), Qt::CaseInsensitive) != 0;
}

QFont FitFont(const QFont& font, const QString& text, const QSize& box, int flags) {
  if (text.isEmpty() || !IsSubstitute(font)) return font;
  QFont fitted = font;
  for (int size = font.pixelSize(); size >= MinimumFitPixelSize; --size) {
    fitted.setPixelSize(size);
    const QRect needed = QFontMetrics(fitted).boundingRect(QRect(0, 0, box.width(), 1 << 16), flags, text);
    if (needed.width() <= box.width() && needed.height() <= box.height()) return fitted;
  }
  return fitted;
}

void ApplyTextColor(QPalette& palette, TColor color) {
  const QPalette system = QApplication::palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      // The window text colour is each role's own system colour (a button's text stays
      // the button text colour); any other colour is used as it is.
      palette.setColor(group, role, color == clWindowText ? system.color(group, role) : ToQColor(color));
    }
  }
}

}  // namespace kvarza::qt
