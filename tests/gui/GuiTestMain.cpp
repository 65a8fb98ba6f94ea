// The window tests' main: one application object for the whole test process, as in the
// program. Qt draws offscreen unless QT_QPA_PLATFORM says otherwise.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "GuiTestSupport.h"
#include "toolkit/Application.h"

namespace kvarza::test {
void SetApplication(TApplication* app);
}

namespace {

// The offscreen platform says so each time a window asks for what it cannot do (raise,
// size hints); those lines would only bury the test output.
void QuietOffscreenNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support"))) return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  qInstallMessageHandler(QuietOffscreenNotes);
  testing::InitGoogleTest(&argc, argv);
  kvarza::TApplication application;
  application.SetMainFormOnTaskBar(true);
  application.SetTitle(kvarza::test::ApplicationTitle);
  kvarza::test::SetApplication(&application);
  const int result = RUN_ALL_TESTS();
  kvarza::test::SetApplication(nullptr);
  return result;
}
