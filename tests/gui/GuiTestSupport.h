// What the window tests share: the one application object of the test process, the Qt
// widgets behind a form's controls, and the real error box, found and answered.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "toolkit/Application.h"
#include "toolkit/Control.h"
#include "toolkit/Form.h"

namespace kvarza::test {

// The title every error box must carry.
inline const char* const ApplicationTitle = "Проверка пинга серверов Кварзы";

// The application object, created by the test main before the first test.
TApplication& Application();

// The Qt widget of a form or control, found by the component's name.
QWidget& WidgetOf(const TForm& form);
template <class W = QWidget>
W& WidgetOf(const TForm& form, const TControl& control) {
  auto* widget = WidgetOf(form).findChild<W*>(QString::fromStdString(control.Name()));
  if (widget == nullptr) throw std::runtime_error("no widget named " + control.Name());
  return *widget;
}

// Shows the form and waits until Qt reports it exposed and active.
void ShowAndActivate(TForm& form);

// What the error box showed, if one was shown.
struct TErrorBoxSeen {
  int Count = 0;  // boxes answered
  QString Text;
  QString Title;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons Buttons;
  bool Modal = false;
  QWidget* Owner = nullptr;
};

// Runs action (a click, a key press) while watching for message boxes: every box that
// appears is recorded and answered with its OK button, as a user would. Returns after
// action returns.
TErrorBoxSeen WithErrorBoxAnswered(const std::function<void()>& action);

// The memo's lines as Qt shows them, one entry per line.
QStringList ShownLines(QWidget& memo);

// Lets Qt process the events that are pending (repaints, posted events).
void ProcessEvents();

}  // namespace kvarza::test
