// The Qt backend's font choice: the named family at its pixel size, and a stand-in family
// made smaller until the text fits its box when the named one is not installed.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>

#include "toolkit/qt/QtSupport.h"

namespace kvarza::qt {
namespace {

const QString LongText = QString::fromUtf8("на ОС Windows XP и выше может потребоваться запуск программы от имени администратора");

TEST(QtSupportTest, NamedFamilyAtTheCharacterHeight) {
  const QFont font = ToQFont(TFont{"Tahoma", -11, clWindowText, 0});
  EXPECT_EQ(font.families().value(0), "Tahoma");
  EXPECT_EQ(font.pixelSize(), 11);
  if (!IsSubstitute(font)) {
    // An installed family is never changed, whatever the box.
    EXPECT_EQ(FitFont(font, LongText, QSize(10, 10), Qt::TextWordWrap), font);
  }
}

TEST(QtSupportTest, StandInShrinksUntilTheTextFits) {
  const QFont font = ToQFont(TFont{"No Such Family Kvarza", -11, clWindowText, 0});
  ASSERT_TRUE(IsSubstitute(font));
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
  // A box a little too small for the text at 11 pixels.
  const QRect full = QFontMetrics(font).boundingRect(QRect(0, 0, 305, 1000), flags, LongText);
  const QSize box(305, full.height() - 1);
  const QFont fitted = FitFont(font, LongText, box, flags);
  EXPECT_LT(fitted.pixelSize(), 11);
  const QRect needed = QFontMetrics(fitted).boundingRect(QRect(0, 0, box.width(), 1000), flags, LongText);
  EXPECT_LE(needed.width(), box.width());
  EXPECT_LE(needed.height(), box.height());
  // A text that fits keeps the size.
  EXPECT_EQ(FitFont(font, "OK", QSize(305, 25), Qt::TextSingleLine).pixelSize(), 11);
}

TEST(QtSupportTest, SystemColoursComeFromThePalette) {
  EXPECT_EQ(ToQColor(clSilver), QColor(192, 192, 192));
  EXPECT_EQ(ToQColor(0x00336699u), QColor(0x99, 0x66, 0x33));
  EXPECT_EQ(ToQColor(clBtnFace), QPalette().color(QPalette::Button));
  EXPECT_EQ(ToQColor(clWindow), QPalette().color(QPalette::Base));
}

}  // namespace
}  // namespace kvarza::qt
