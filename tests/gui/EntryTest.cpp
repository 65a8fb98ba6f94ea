// The process entry's frame: what a failed start-up shows and the exit code it gives.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "app/Entry.h"
#include "app/Unit1.h"
#include "toolkit/Form.h"
#include "raw/NetExceptions.h"

namespace kvarza::test {
namespace {

// One start-up scenario: the steps RunEntry runs, and the exit code, box count and box text it
// must produce.
struct EntryCase {
  const char* what;
  std::function<void()> steps;
  int exitCode;
  int boxes;
  const char* text;
};

TEST(EntryTest, StartUpOutcomes) {
  // Our exception gets a period appended; the loading message ends in ")" and keeps its text; a
  // standard exception or a thrown int shows an empty box, and every failure gives exit code 1.
  const EntryCase cases[] = {
      {"normal close", [] {}, 0, 0, ""},
      {"our exception, period added", [] { throw Exception("Окно не создано"); }, 1, 1, "Окно не создано."},
      {"socket library failure", [] { throw EStackInitializationFailed(); }, 1, 1, "Winsock Initialization Error."},
      {"library not loaded",
       [] { throw EWinsockStubError("Error on loading Winsock2 library (WS2_32.DLL)"); }, 1, 1,
       "Error on loading Winsock2 library (WS2_32.DLL)"},
      {"a standard exception is not ours: empty box", [] { throw std::runtime_error("hidden"); }, 1, 1, ""},
      {"any other object: empty box", [] { throw 7; }, 1, 1, ""},
  };
  for (const EntryCase& c : cases) {
    // Starts at -1 so that a missing assignment fails the comparison.
    int exitCode = -1;
    const TErrorBoxSeen box = WithErrorBoxAnswered([&] { exitCode = RunEntry(Application(), c.steps); });
    EXPECT_EQ(exitCode, c.exitCode) << c.what;
    EXPECT_EQ(box.Count, c.boxes) << c.what;
    // Text, title and icon are only meaningful when a box appeared.
    if (c.boxes > 0) {
      EXPECT_EQ(box.Text, QString::fromUtf8(c.text)) << c.what;
      EXPECT_EQ(box.Title, QString::fromUtf8(ApplicationTitle)) << c.what;
      EXPECT_EQ(box.Icon, QMessageBox::Critical) << c.what;
    }
  }
}

// A form whose creation fails, as when the socket library cannot start.
class TFailingForm : public TForm {
 public:
  // Raises before the constructor finishes, so no form object comes into being.
  explicit TFailingForm(TComponent* owner) : TForm(owner) { throw EStackInitializationFailed(); }
};

TEST(EntryTest, FailedWindowCreationEndsStartUpWithOneBox) {
  TApplication& application = Application();
  // Non-null on purpose, so the nullptr check below shows that CreateForm cleared it.
  TFailingForm* Form1 = reinterpret_cast<TFailingForm*>(&application);  // anything but empty
  bool ran = false;
  int exitCode = -1;
  const TErrorBoxSeen box = WithErrorBoxAnswered([&] {
    exitCode = RunEntry(application, [&] {
      application.CreateForm(Form1);
      ran = true;
      application.Run();
    });
  });
  EXPECT_EQ(Form1, nullptr);
  // CreateForm's exception skipped the rest of the steps, Run included.
  EXPECT_FALSE(ran);
  EXPECT_EQ(application.MainForm(), nullptr);
  EXPECT_EQ(exitCode, 1);
  EXPECT_EQ(box.Count, 1);
  EXPECT_EQ(box.Text, QString::fromUtf8("Winsock Initialization Error."));
}

TEST(EntryTest, ClosingTheMainWindowEndsTheLoopWithExitCodeZero) {
  TApplication& application = Application();
  // A main form would stay set on the shared application, so this test needs none before it.
  ASSERT_EQ(application.MainForm(), nullptr) << "no other test makes a main form";
  TForm1* Form1 = nullptr;
  bool wasShown = false;
  // The user closes the window once the loop shows it; after 10 s the test gives up.
  QTimer user;
  user.setInterval(20);
  QObject::connect(&user, &QTimer::timeout, [&] {
    // Closes only once the loop has shown the window, so the close travels through the running
    // loop.
    if (Form1 != nullptr && WidgetOf(*Form1).isVisible()) {
      wasShown = true;
      WidgetOf(*Form1).close();
    }
  });
  user.start();
  // If the window never appears, the loop still ends, wasShown stays false and the test fails.
  QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
  const int exitCode = RunEntry(application, [&] {
    application.Initialize();
    application.SetMainFormOnTaskBar(true);
    application.SetTitle(ApplicationTitle);
    application.CreateForm(Form1);
    application.Run();
  });
  user.stop();
  EXPECT_EQ(exitCode, 0);
  ASSERT_NE(Form1, nullptr);
  EXPECT_EQ(application.MainForm(), Form1);
  EXPECT_TRUE(wasShown);
  // Closing the main form left the application terminated, not just the window hidden.
  EXPECT_TRUE(application.Terminated());
  EXPECT_FALSE(WidgetOf(*Form1).isVisible());
}

}  // namespace
}  // namespace kvarza::test
