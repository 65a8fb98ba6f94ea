// Conversions between the toolkit's values and Qt's: texts, colours, fonts.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>
#include <string>

#include "toolkit/Graphics.h"

namespace kvarza::qt {

inline QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline QRect ToQRect(const TRect& rect) { return QRect(rect.Left, rect.Top, rect.Width, rect.Height); }

// A fixed colour as it is; a system colour from the application's palette.
QColor ToQColor(TColor color);

// The Qt font for a toolkit font: the named family at the character height in pixels.
// When the family is not installed, fontconfig's closest sans-serif family stands in.
QFont ToQFont(const TFont& font);

// Whether the family of font is not installed, so that another one stands in for it.
bool IsSubstitute(const QFont& font);

// font, made smaller when it is a substitute and text does not fit into box with the
// QFontMetrics flags (a stand-in family is often wider than the one the box was made
// for). An installed family is returned as it is.
QFont FitFont(const QFont& font, const QString& text, const QSize& box, int flags);

// Sets the text roles of palette (window text, text, button text) to the font's colour.
void ApplyTextColor(QPalette& palette, TColor color);

}  // namespace kvarza::qt
