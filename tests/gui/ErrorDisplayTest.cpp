// The error display: the period rule as a table, and exceptions escaping an event handler
// shown in the real message box (or dropped, for EAbort) while the window goes on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "app/Unit1.h"
#include "raw/NetExceptions.h"
#include "raw/SocketErrors.h"
#include "toolkit/ErrorDisplay.h"

namespace kvarza::test {
namespace {

// One message and the text the error box must show for it.
struct PeriodCase {
  const char* what;
  std::string message;
  std::string shown;
};

TEST(ErrorDisplayTextTest, PeriodRule) {
  // The table pins the rule: a period is added after a letter (Latin, Cyrillic or other
  // non-ASCII), a digit, ':', '?' or '/'. None is added after '.', '!', ')', ',', '-', quotes, a
  // blank or a line break, and an empty message stays empty.
  const PeriodCase cases[] = {
      {"ends in a period", "Range check error.", "Range check error."},
      {"Latin letter", "Integer overflow", "Integer overflow."},
      {"Cyrillic letter", "Ошибка сети", "Ошибка сети."},
      {"Cyrillic capital", "СБОЙ Ж", "СБОЙ Ж."},
      {"other non-ASCII character", "Kvarza ©", "Kvarza ©."},
      {"exclamation mark", "Stop!", "Stop!"},
      {"closing parenthesis", "Error on loading Winsock2 library (WS2_32.DLL)", "Error on loading Winsock2 library (WS2_32.DLL)"},
      {"digit", "Socket Error # 10013", "Socket Error # 10013."},
      {"colon", "Reason:", "Reason:."},
      {"question mark", "Why?", "Why?."},
      {"slash, just above the period", "a/", "a/."},
      {"comma", "a,", "a,"},
      {"hyphen", "a-", "a-"},
      {"double quote", "\"a\"", "\"a\""},
      {"single quote", "'a'", "'a'"},
      {"blank", "trailing ", "trailing "},
      {"line break", "two\r\nlines\r\n", "two\r\nlines\r\n"},
      {"socket error text", "Socket Error # 11001\r\nHost not found.", "Socket Error # 11001\r\nHost not found."},
      {"empty", "", ""},
      {"single letter", "x", "x."},
      {"single period", ".", "."},
  };
  // The streamed name tells which case failed.
  for (const PeriodCase& c : cases) EXPECT_EQ(ErrorDisplayText(c.message), c.shown) << c.what;
}

class ErrorDisplayTest : public ::testing::Test {
 protected:
  // A new TForm1 owned by the application for every test, shown and activated so that focus and
  // active-window checks hold.
  void SetUp() override {
    Form1 = std::make_unique<TForm1>(&Application());
    ShowAndActivate(*Form1);
  }
  // Destroys the form before the next test's SetUp builds another.
  void TearDown() override { Form1.reset(); }

  QPushButton& Button1() { return WidgetOf<QPushButton>(*Form1, *Form1->Button1); }
  TErrorBoxSeen ClickWith(std::function<void()> handler) {
    // Replaces the click handler on every call; the sender argument is ignored.
    Form1->Button1->SetOnClick([handler = std::move(handler)](TComponent&) { handler(); });
    // A real mouse click, so the exception escapes through the toolkit's event dispatch rather
    // than a direct call.
    return WithErrorBoxAnswered([this] { QTest::mouseClick(&Button1(), Qt::LeftButton); });
  }

  std::unique_ptr<TForm1> Form1;
};

TEST_F(ErrorDisplayTest, ExceptionFromAHandlerIsShownInTheErrorBox) {
  const TErrorBoxSeen box = ClickWith([] { throw Exception("Сбой проверки"); });
  EXPECT_EQ(box.Count, 1);
  EXPECT_EQ(box.Text, QString::fromUtf8("Сбой проверки."));
  EXPECT_EQ(box.Title, QString::fromUtf8(ApplicationTitle));
  EXPECT_EQ(box.Icon, QMessageBox::Critical);
  EXPECT_EQ(box.Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_TRUE(box.Modal);
  // The owner is the form's own widget, the window active when the click happened.
  EXPECT_EQ(box.Owner, &WidgetOf(*Form1)) << "the box belongs to the active window";
  // The window goes on, with the focus where it was.
  EXPECT_TRUE(WidgetOf(*Form1).isVisible());
  // Focus returns to the clicked button once the box is answered.
  EXPECT_EQ(QApplication::focusWidget(), &Button1());
}

TEST_F(ErrorDisplayTest, SocketErrorIsShownWithItsTwoLines) {
  const TErrorBoxSeen box = ClickWith([] { RaiseSocketError(SocketErrors::AccessDenied); });
  EXPECT_EQ(box.Count, 1);
  // The two lines reach the box joined by "\n", and the text ends in a period, so none is added.
  EXPECT_EQ(box.Text, QString::fromUtf8("Socket Error # 10013\nAccess denied."));
}

TEST_F(ErrorDisplayTest, CaptionIsTheApplicationTitleNotTheWindowCaption) {
  // A different caption shows that the box title comes from ApplicationTitle.
  Form1->SetCaption("Другое окно");
  const TErrorBoxSeen box = ClickWith([] { throw ERangeError(); });
  EXPECT_EQ(box.Title, QString::fromUtf8(ApplicationTitle));
  EXPECT_EQ(box.Text, QString::fromUtf8("Range check error."));
}

TEST_F(ErrorDisplayTest, EmptyMessageGivesAnEmptyBox) {
  // Exception() carries an empty message, and the period rule leaves an empty text empty.
  const TErrorBoxSeen box = ClickWith([] { throw Exception(); });
  EXPECT_EQ(box.Count, 1);
  EXPECT_EQ(box.Text, QString());
}

TEST_F(ErrorDisplayTest, ObjectThatIsNoExceptionGivesAnEmptyBox) {
  // An int is no Exception, so there is no message to show.
  const TErrorBoxSeen box = ClickWith([] { throw 42; });
  EXPECT_EQ(box.Count, 1);
  EXPECT_EQ(box.Text, QString());
}

TEST_F(ErrorDisplayTest, AbortShowsNothing) {
  bool ran = false;
  const TErrorBoxSeen box = ClickWith([&ran] {
    // ran proves the handler threw, so a count of 0 means EAbort was dropped rather than never
    // raised.
    ran = true;
    throw EAbort();
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(box.Count, 0);
  // Nothing modal is left open after the dropped exception.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(WidgetOf(*Form1).isVisible());
}

TEST_F(ErrorDisplayTest, WindowStaysUsableAfterABox) {
  int clicks = 0;
  // Only the first click's side effect on clicks matters here.
  ClickWith([&clicks] {
    ++clicks;
    throw Exception("first");
  });
  const TErrorBoxSeen second = ClickWith([&clicks] { ++clicks; });
  EXPECT_EQ(clicks, 2);
  // The second handler runs and, raising nothing, shows no box.
  EXPECT_EQ(second.Count, 0);
}

TEST_F(ErrorDisplayTest, LinesWrittenBeforeTheFailureStay) {
  const TErrorBoxSeen box = ClickWith([this] {
    // Written before the throw and kept afterwards: a failing handler does not undo what it
    // already did.
    Form1->Memo1->Lines().Add("kept");
    throw EIntOverflow();
  });
  EXPECT_EQ(box.Text, QString::fromUtf8("Integer overflow."));
  EXPECT_EQ(Form1->Memo1->Lines().ToVector(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace kvarza::test
