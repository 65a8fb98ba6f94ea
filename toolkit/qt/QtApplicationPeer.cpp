// The application peer on Qt Widgets, and the backend's entry point.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "toolkit/Backend.h"
#include "toolkit/qt/QtFormPeer.h"
#include "toolkit/qt/QtSupport.h"

namespace kvarza::qt {

namespace {

class QtApplicationPeer : public backend::IApplicationPeer {
 public:
  QtApplicationPeer() {
    if (QApplication::instance() == nullptr) {
      // The program reads no command line; Qt gets only a program name. The platform
      // still comes from QT_QPA_PLATFORM, as for every Qt program.
      static int argc = 1;
      static char name[] = "kvarza-ping";
      static char* argv[] = {name, nullptr};
      FApplication = std::make_unique<QApplication>(argc, argv);
    }
    // The loop ends when the main form closes, not when the last window does (an error
    // box shown during start-up is such a last window).
    QApplication::setQuitOnLastWindowClosed(false);
  }

  // The toolkit passes the title to every error box itself; Qt's application display
  // name is not set, since Qt would append it to every window caption.
  void SetTitle(const std::string& /*title*/) override {}

  // Every top-level Qt window has its own task-bar entry and there is no hidden
  // application window, so the main form carries the button either way.
  void SetMainFormOnTaskBar(bool /*onTaskBar*/) override {}

  std::unique_ptr<backend::IFormPeer> CreateForm() override { return std::make_unique<QtFormPeer>(); }

  // The toolkit calls Terminate when the main form closes; nothing to remember here.
  void SetMainForm(backend::IFormPeer& /*form*/) override {}

  void RunLoop() override { QApplication::exec(); }

  void Terminate() override { QCoreApplication::quit(); }

  void CancelMode() override {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  }

  void ShowErrorBox(const std::string& text, const std::string& caption) override {
    QPointer<QWidget> owner = QApplication::activeWindow();
    QPointer<QWidget> focus = QApplication::focusWidget();
    // Qt breaks lines at "\n" only; a "\r" would be drawn.
    QString shown = ToQString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Critical, ToQString(caption), shown, QMessageBox::Ok, owner.data());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
    if (owner) owner->activateWindow();
    if (focus) focus->setFocus(Qt::OtherFocusReason);
  }

 private:
  std::unique_ptr<QApplication> FApplication;
};

}  // namespace

}  // namespace kvarza::qt

namespace kvarza::backend {

std::unique_ptr<IApplicationPeer> CreateApplicationPeer() { return std::make_unique<qt::QtApplicationPeer>(); }

}  // namespace kvarza::backend
