/*
 * Helpers for the window tests, all working through the one application object that the test main
 * registers with SetApplication before any test runs and clears afterwards. Windows are found
 * among Qt's top-level widgets by the form's name, and controls are found as named children of
 * that window. WithErrorBoxAnswered polls for message boxes with a timer while an action runs, so
 * a box opened inside a nested modal loop is still seen and answered.
 */
#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <stdexcept>

namespace kvarza::test {

namespace {
// This is null outside the test main's run, and Application() throws while it is null.
TApplication* application = nullptr;
}  // namespace

void SetApplication(TApplication* app) { application = app; }

TApplication& Application() {
  if (application == nullptr) throw std::logic_error("the test main creates the application first");
  return *application;
}

// Returns the first top-level widget whose object name equals the form's Name(), and throws when
// there is none, so a missing window fails at the lookup.
QWidget& WidgetOf(const TForm& form) {
  const QString name = QString::fromStdString(form.Name());
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == name) return *widget;
  throw std::runtime_error("no window named " + form.Name());
}

void ShowAndActivate(TForm& form) {
  form.Show();
  QWidget& window = WidgetOf(form);
  // Both waits can time out; throwing here stops a test before its focus and geometry checks would
  // fail on a window that never appeared.
  if (!QTest::qWaitForWindowExposed(&window)) throw std::runtime_error("window not exposed");
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) throw std::runtime_error("window not active");
}

TErrorBoxSeen WithErrorBoxAnswered(const std::function<void()>& action) {
  TErrorBoxSeen seen;
  // The timer only fires while an event loop runs, such as a modal box's own loop or events
  // processed inside action; if nothing processes events during action, no box is answered.
  QTimer watcher;
  watcher.setInterval(20);
  QObject::connect(&watcher, &QTimer::timeout, [&seen] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box == nullptr || !box->isVisible()) continue;
      // Count adds up every box answered, while the other fields keep only the last box seen.
      ++seen.Count;
      seen.Text = box->text();
      seen.Title = box->windowTitle();
      seen.Icon = box->icon();
      seen.Buttons = box->standardButtons();
      seen.Modal = box->isModal();
      seen.Owner = box->parentWidget();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      // OK is pressed with a real mouse click, as a user would; a box without an OK button is
      // rejected instead.
      if (ok != nullptr)
        QTest::mouseClick(ok, Qt::LeftButton);
      else
        box->reject();
    }
  });
  watcher.start();
  action();
  watcher.stop();
  // Pending events left by closing the box are handled before the caller inspects the window.
  ProcessEvents();
  return seen;
}

QStringList ShownLines(QWidget& memo) {
  auto& edit = dynamic_cast<QPlainTextEdit&>(memo);
  const QString text = edit.toPlainText();
  // An empty document still has one block, and splitting its empty text would give one empty
  // entry, so an empty memo yields an empty list instead.
  return text.isEmpty() && edit.document()->blockCount() <= 1 ? QStringList() : text.split(QLatin1Char('\n'));
}

void ProcessEvents() { QApplication::processEvents(); }

}  // namespace kvarza::test
