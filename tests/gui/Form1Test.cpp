// The window as its definition lays it out: rectangles, texts, fonts that fit, colours,
// frame, tab order and focus, the read-only memo and the echo client's settings. No
// sockets are opened here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "app/Unit1.h"

namespace kvarza::test {
namespace {

// Each test gets a fresh TForm1 owned by the shared application; the accessors find the Qt widgets
// behind its controls by component name.
class Form1Test : public ::testing::Test {
 protected:
  // Application() throws std::logic_error when the test main has not registered the application,
  // so these tests only run under that main.
  void SetUp() override { Form1 = std::make_unique<TForm1>(&Application()); }
  // WidgetOf returns the first top-level widget carrying the form's name, so releasing the form
  // here keeps a later test from being handed an earlier test's window.
  void TearDown() override { Form1.reset(); }

  QWidget& Window() { return WidgetOf(*Form1); }
  // Each accessor throws std::runtime_error when the named child is missing or has another widget
  // type, so the test fails at the lookup and not at a null dereference.
  QPushButton& Button1() { return WidgetOf<QPushButton>(*Form1, *Form1->Button1); }
  QPlainTextEdit& Memo1() { return WidgetOf<QPlainTextEdit>(*Form1, *Form1->Memo1); }
  QListWidget& ListBox1() { return WidgetOf<QListWidget>(*Form1, *Form1->ListBox1); }
  QLabel& Label1() { return WidgetOf<QLabel>(*Form1, *Form1->Label1); }
  QLabel& Label2() { return WidgetOf<QLabel>(*Form1, *Form1->Label2); }

  std::unique_ptr<TForm1> Form1;
};

// Rectangles are in the window's client coordinates; ListBox1 starts at x -57, partly left of the
// client area, and it is hidden.
TEST_F(Form1Test, ControlsStandAtTheirRectangles) {
  struct Case {
    const char* name;
    QWidget* widget;
    QRect rect;
  };
  const Case cases[] = {
      {"Label1", &Label1(), QRect(8, 183, 305, 34)},
      {"Button1", &Button1(), QRect(8, 216, 305, 25)},
      {"ListBox1", &ListBox1(), QRect(-57, 56, 129, 57)},
      {"Memo1", &Memo1(), QRect(8, 8, 305, 169)},
  };
  // Streaming the name labels each failed comparison with the control it concerns.
  for (const Case& c : cases) EXPECT_EQ(c.widget->geometry(), c.rect) << c.name;
  // Label2 sizes itself to its text, its left and top edges fixed.
  EXPECT_EQ(Label2().pos(), QPoint(248, 247));
  // size with no flags measures the text on one unwrapped line, which is the size an auto-sized
  // label should take.
  const QSize text = QFontMetrics(Label2().font()).size(0, Label2().text());
  EXPECT_EQ(Label2().size(), text);
  // The component's own Width() must agree with the Qt geometry, so the two views of the label
  // cannot drift apart.
  EXPECT_EQ(Form1->Label2->Width(), text.width());
  // right() is left + width - 1, so the last pixel column of the 321-pixel client area is 320; for
  // example, a 60-pixel text at x 248 ends at column 307.
  EXPECT_LE(Label2().geometry().right(), 321 - 1) << "the credit line leaves the window";
}

// Qt stacks later siblings above earlier ones. Label1 covers rows 183 to 216 and Button1 starts at
// row 216, so creation order decides that the button covers that shared row.
TEST_F(Form1Test, ControlsAreCreatedInStackingOrder) {
  const char* const order[] = {"Label1", "Label2", "Button1", "ListBox1", "Memo1"};
  ASSERT_EQ(Form1->ControlCount(), 5);
  // The component list and the Qt children are checked separately, since one could be reordered
  // without the other.
  for (int index = 0; index < 5; ++index) EXPECT_EQ(Form1->Controls(index).Name(), order[index]);
  const QObjectList children = Window().children();
  QStringList widgets;
  // Only widget children count, so other QObject children of the window cannot shift the order.
  for (QObject* child : children)
    if (child->isWidgetType()) widgets << child->objectName();
  EXPECT_EQ(widgets, QStringList({"Label1", "Label2", "Button1", "ListBox1", "Memo1"}));
}

TEST_F(Form1Test, TextsAreTheDefinitions) {
  EXPECT_EQ(Window().windowTitle(), QString::fromUtf8("Проверка пинга серверов Кварзы"));
  EXPECT_EQ(Button1().text(), QString::fromUtf8("Выполнить проверку"));
  EXPECT_EQ(Label1().text(),
            QString::fromUtf8("на ОС Windows XP и выше может потребоваться запуск программы от имени администратора"));
  // Label2's text is only required to be non-empty; its size is measured rather than fixed.
  EXPECT_FALSE(Label2().text().isEmpty());
  EXPECT_TRUE(Memo1().toPlainText().isEmpty());
  // Both the Qt text and the component's line count are checked, since emptiness in one need not
  // mean emptiness in the other.
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 0);
  const QStringList hosts{"s1.kvarza.net", "s2.kvarza.net", "s3.kvarza.net", "s4.kvarza.net"};
  ASSERT_EQ(ListBox1().count(), 4);
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(ListBox1().item(row)->text(), hosts[row]);
    // Items() holds std::string, which fromStdString reads as UTF-8 for the comparison with the Qt
    // item.
    EXPECT_EQ(QString::fromStdString(Form1->ListBox1->Items()[row]), hosts[row]);
  }
}

// Equal minimum and maximum sizes pin the client area at 321 by 267 so it cannot be resized. The
// flags keep the title, system menu, close and minimise buttons but leave out maximise, matching
// the bsSingle border.
TEST_F(Form1Test, ClientAreaIsFixedWithoutMaximise) {
  QWidget& window = Window();
  EXPECT_EQ(window.size(), QSize(321, 267));
  EXPECT_EQ(window.minimumSize(), QSize(321, 267));
  EXPECT_EQ(window.maximumSize(), QSize(321, 267));
  const Qt::WindowFlags flags = window.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::Window));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(Form1->BorderStyle(), bsSingle);
}

TEST_F(Form1Test, WindowIsCentredOnTheScreen) {
  ShowAndActivate(*Form1);
  QWidget& window = Window();
  // The available geometry leaves out task bars, and the frame geometry includes the title bar, so
  // the whole outer window is centred within the usable area.
  const QRect screen = window.screen()->availableGeometry();
  const QRect frame = window.frameGeometry();
  // One pixel of slack per axis allows for an odd amount of free space, which cannot be split
  // evenly between the two sides.
  EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
}

TEST_F(Form1Test, BackgroundIsTheDialogFace) {
  // The face colour is the application palette's Button role, not its Window role.
  const QColor face = QApplication::palette().color(QPalette::Button);
  EXPECT_EQ(Window().palette().color(QPalette::Window), face);
  EXPECT_TRUE(Window().autoFillBackground());
  // The memo keeps the palette's Base role, so its text area is not painted in the face colour.
  EXPECT_EQ(Memo1().palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
  // The labels are drawn on the form's face.
  EXPECT_FALSE(Label1().autoFillBackground());
  EXPECT_FALSE(Label2().autoFillBackground());
}

TEST_F(Form1Test, FontIsTahomaEightPointOrAStandInThatFits) {
  for (QWidget* widget : {static_cast<QWidget*>(&Button1()), static_cast<QWidget*>(&Memo1()),
                          static_cast<QWidget*>(&Label1()), static_cast<QWidget*>(&Label2())}) {
    const QFont font = widget->font();
    // The requested family stays first in families() even when Qt resolves another, so the
    // definition can always be read back.
    EXPECT_EQ(font.families().value(0), "Tahoma") << widget->objectName().toStdString();
    // QFontInfo reports the family Qt actually resolved; any other family may have been made
    // smaller so the texts still fit.
    if (QFontInfo(font).family() == "Tahoma") {
      EXPECT_EQ(font.pixelSize(), 11) << widget->objectName().toStdString();
    } else {
      EXPECT_LE(font.pixelSize(), 11) << widget->objectName().toStdString();
    }
  }
  EXPECT_EQ(Form1->Font(), (TFont{"Tahoma", -11, clWindowText, 0}));
  EXPECT_FALSE(Form1->Label2->ParentFont());
  EXPECT_EQ(Form1->Label2->Font().Color, clSilver);
  // Label2 has its own silver font, while Label1 inherits the form's; the Qt palette must carry
  // the same silver as RGB 192, 192, 192.
  EXPECT_EQ(Label2().palette().color(QPalette::WindowText), QColor(192, 192, 192));
  EXPECT_TRUE(Form1->Label1->ParentFont());
}

TEST_F(Form1Test, TextsFitInsideTheirBoxes) {
  // The memo's viewport size below is only valid once the window has been shown.
  ShowAndActivate(*Form1);  // lays the memo's viewport out
  // Label1 wraps inside its fixed box, each line centred.
  const QFontMetrics note(Label1().font());
  // A 1000-pixel height leaves the box unbounded, so the returned rectangle has the height the
  // wrapped text really needs.
  const QRect noteNeeds = note.boundingRect(QRect(0, 0, 305, 1000), Qt::AlignHCenter | Qt::TextWordWrap, Label1().text());
  EXPECT_LE(noteNeeds.width(), 305);
  EXPECT_LE(noteNeeds.height(), 34);
  EXPECT_GT(noteNeeds.height(), note.height()) << "the note is meant to take two lines";
  EXPECT_TRUE(Label1().wordWrap());
  EXPECT_TRUE(Label1().alignment().testFlag(Qt::AlignHCenter));
  // The button's caption on one line inside its frame.
  const QFontMetrics button(Button1().font());
  // Eight pixels allow for the button's frame and padding on both sides, and the 4 in the next
  // check does the same for top and bottom.
  EXPECT_LE(button.horizontalAdvance(Button1().text()) + 8, 305);
  EXPECT_LE(button.height(), 25 - 4);
  // The credit line inside the window.
  const QFontMetrics credit(Label2().font());
  // 248 and 247 are Label2's left and top; 8 pixels are kept as a right margin, so a 60-pixel text
  // ends at 308, within 313.
  EXPECT_LE(248 + credit.horizontalAdvance(Label2().text()), 321 - 8);
  EXPECT_LE(247 + credit.height(), 267);
  // The longest report lines stay on one line of the memo; eleven lines fit its height.
  const QFontMetrics memo(Memo1().font());
  // Two pixels per side are taken off for the document margin inside the viewport.
  const int inside = Memo1().viewport()->width() - 2 * 2;
  // These are the widest forms a report line can take: the longest host name, the widest dotted
  // address and the largest 32-bit round-trip value.
  EXPECT_LE(memo.horizontalAdvance(QString::fromUtf8("Сервер: s4.kvarza.net [255.255.255.255]")), inside);
  EXPECT_LE(memo.horizontalAdvance(QString::fromUtf8("   время отклика: 4294967295 мс")), inside);
  // With the scroll bars off there is no way to reach lines below the viewport, so all eleven must
  // fit its height.
  EXPECT_LE(11 * memo.lineSpacing(), Memo1().viewport()->height());
}

TEST_F(Form1Test, MemoIsReadOnlySelectableAndWraps) {
  QPlainTextEdit& memo = Memo1();
  EXPECT_TRUE(memo.isReadOnly());
  EXPECT_TRUE(Form1->Memo1->ReadOnly());
  EXPECT_TRUE(memo.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
  EXPECT_TRUE(memo.textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
  EXPECT_FALSE(memo.textInteractionFlags().testFlag(Qt::TextEditable));
  EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  // Typing changes nothing; the lines can be selected and copied.
  Form1->Memo1->Lines().Add("Сервер: a [1.2.3.4]");
  ShowAndActivate(*Form1);
  memo.setFocus();
  // The key clicks go to the focused memo; read-only mode must make them insert nothing.
  QTest::keyClicks(&memo, "xyz");
  EXPECT_EQ(memo.toPlainText(), QString::fromUtf8("Сервер: a [1.2.3.4]"));
  memo.selectAll();
  // selectAll over the single line gives the same text back, proving the memo is selectable though
  // it is not editable.
  EXPECT_EQ(memo.textCursor().selectedText(), QString::fromUtf8("Сервер: a [1.2.3.4]"));
}

TEST_F(Form1Test, ListBoxIsHidden) {
  EXPECT_FALSE(Form1->ListBox1->Visible());
  ShowAndActivate(*Form1);
  EXPECT_FALSE(ListBox1().isVisible());
  EXPECT_TRUE(Button1().isVisible());
  EXPECT_TRUE(Memo1().isVisible());
}

// Label1 at -1 takes no focus at all. ListBox1 holds place 1 but is hidden, so Tab must skip it.
TEST_F(Form1Test, TabOrderIsButtonThenMemo) {
  EXPECT_EQ(Form1->Button1->TabOrder(), 0);
  EXPECT_EQ(Form1->ListBox1->TabOrder(), 1);
  EXPECT_EQ(Form1->Memo1->TabOrder(), 2);
  EXPECT_EQ(Form1->Label1->TabOrder(), -1);
  ShowAndActivate(*Form1);
  // The focus starts on the button.
  EXPECT_EQ(QApplication::focusWidget(), &Button1());
  EXPECT_EQ(Form1->ActiveControl(), Form1->Button1);
  // Tab goes to the memo, skipping the hidden list box, and back to the button.
  QTest::keyClick(&Button1(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &Memo1());
  QTest::keyClick(&Memo1(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), &Button1());
  QTest::keyClick(&Button1(), Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), &Memo1());
}

TEST_F(Form1Test, ButtonIsNotADefaultButton) {
  EXPECT_FALSE(Button1().isDefault());
  EXPECT_FALSE(Button1().autoDefault());
}

TEST_F(Form1Test, EnterAndSpaceOnTheFocusedButtonRunTheCommand) {
  // With an empty host list the check only empties the memo, without a socket.
  Form1->ListBox1->Items().Clear();
  ShowAndActivate(*Form1);
  ASSERT_EQ(QApplication::focusWidget(), &Button1());
  // "old" is added before each key, so each key must clear the memo on its own for the checks to
  // pass.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    Form1->Memo1->Lines().Add("old");
    QTest::keyClick(&Button1(), key);
    EXPECT_EQ(Form1->Memo1->Lines().Count(), 0) << key;
    EXPECT_TRUE(Memo1().toPlainText().isEmpty()) << key;
  }
  // Enter on the memo does not reach the button.
  Form1->Memo1->Lines().Add("old");
  Memo1().setFocus();
  QTest::keyClick(&Memo1(), Qt::Key_Return);
  // A count of 1 shows that Enter on the read-only memo neither added a line nor ran the command.
  EXPECT_EQ(Form1->Memo1->Lines().Count(), 1);
}

TEST_F(Form1Test, WindowIconIsTheSixteenPixelIcon) {
  const QIcon icon = Window().windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  // The test asks for the 16-pixel image, and every pixel must be fully opaque, matching the alpha
  // bytes that IconFileTest checks.
  const QImage image = icon.pixmap(16, 16).toImage();
  ASSERT_EQ(image.size(), QSize(16, 16));
  // Corner: the rim; centre bottom of a bar: white; between bars: blue.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(0x0B, 0x3D, 0x91));
  EXPECT_EQ(image.pixelColor(3, 12), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(5, 12), QColor(0x1E, 0x6F, 0xD9));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(image.pixelColor(x, y).alpha(), 255) << x << "," << y;
}

TEST_F(Form1Test, EchoClientSettings) {
  const TIcmpClient& client = *Form1->IcmpClient1;
  EXPECT_EQ(client.Host(), "s1.kvarza.net");
  // 1 and 58 are the IP protocol numbers of ICMP and ICMPv6.
  EXPECT_EQ(client.Protocol(), 1);
  EXPECT_EQ(client.ProtocolIPv6(), 58);
  EXPECT_EQ(client.IPVersion(), ivIPv4);
  EXPECT_EQ(client.PacketSize(), 32);
  EXPECT_EQ(client.ReceiveTimeout(), 5000);
  EXPECT_EQ(client.Owner(), Form1.get());
  // OnReply is set, so the client is wired to the handler that the next test calls directly.
  EXPECT_TRUE(client.OnReply());
}

// The reply handler is called with made-up statuses, so no socket is opened. Each call appends two
// lines: the server with its address, then the indented round-trip time.
TEST_F(Form1Test, ReportLinesHaveTheirForm) {
  TReplyStatus status;
  status.SourceAddress = "10.1.2.3";
  status.RoundTripMs = 27;
  Form1->IcmpClient1->SetHost("s2.kvarza.net");
  // The host name comes from the client, not the status, so SetHost decides the name shown in both
  // lines.
  Form1->IcmpClient1Reply(*Form1->IcmpClient1, status);
  status.SourceAddress = "0.0.0.0";
  status.RoundTripMs = 5000;
  Form1->IcmpClient1Reply(*Form1->IcmpClient1, status);
  const std::vector<std::string> expected{"Сервер: s2.kvarza.net [10.1.2.3]", "   время отклика: 27 мс",
                                          "Сервер: s2.kvarza.net [0.0.0.0]", "   время отклика: 5000 мс"};
  EXPECT_EQ(Form1->Memo1->Lines().ToVector(), expected);
  // ShownLines splits Qt's text at newlines, so four entries show each component line maps to
  // exactly one displayed line.
  EXPECT_EQ(ShownLines(Memo1()).size(), 4);
}

}  // namespace
}  // namespace kvarza::test
