/*
 * Wraps one top-level QWidget per form and owns the control peers made on it. Border style, border
 * icons and client size are kept in fields, and each of their setters rebuilds the window flags
 * and size through UpdateFrame, so they may come in any order. Position is only stored and is
 * applied on the first Show. Close sets ClosingByProgram around its call, so QtFormWidget can tell
 * a user's close from the program's own.
 */
#include "toolkit/qt/QtFormPeer.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include "toolkit/qt/QtControlPeers.h"
#include "toolkit/qt/QtSupport.h"

namespace kvarza::qt {

void QtFormWidget::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // Runs after the base handler, so only an accepted close counts, and OnUserClose fires only when
  // ClosingByProgram is not set.
  if (event->isAccepted() && !ClosingByProgram && OnUserClose) OnUserClose();
}

QtFormPeer::QtFormPeer() : FWidget(std::make_unique<QtFormWidget>()) {
  // The peer owns the widget through FWidget, so Qt must not delete it on close; a closed form can
  // be shown again.
  FWidget->setAttribute(Qt::WA_DeleteOnClose, false);
  UpdateFrame();
}

QtFormPeer::~QtFormPeer() = default;

void QtFormPeer::SetName(const std::string& name) { FWidget->setObjectName(ToQString(name)); }

void QtFormPeer::SetCaption(const std::string& caption) { FWidget->setWindowTitle(ToQString(caption)); }

void QtFormPeer::SetClientSize(const TSize& size) {
  FClientSize = size;
  UpdateFrame();
}

void QtFormPeer::SetBorderStyle(TFormBorderStyle style) {
  FBorderStyle = style;
  UpdateFrame();
}

void QtFormPeer::SetBorderIcons(TBorderIcons icons) {
  FBorderIcons = icons;
  UpdateFrame();
}

void QtFormPeer::UpdateFrame() {
  Qt::WindowFlags flags = Qt::Window;
  if (FBorderStyle == bsNone) {
    flags |= Qt::FramelessWindowHint;
  } else {
    // Only the title-bar buttons asked for, whatever the window manager would add.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // The close button follows biSystemMenu. Minimize is dropped for bsDialog and maximize is kept
    // only for bsSizeable, so a bsSingle form with all icons gets close and minimize.
    if ((FBorderIcons & biSystemMenu) != 0) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (FBorderStyle != bsDialog && (FBorderIcons & biMinimize) != 0) flags |= Qt::WindowMinimizeButtonHint;
    if (FBorderStyle == bsSizeable && (FBorderIcons & biMaximize) != 0) flags |= Qt::WindowMaximizeButtonHint;
  }
  const bool visible = FWidget->isVisible();
  // Set only when the flags differ, since setWindowFlags hides a visible window.
  if (FWidget->windowFlags() != flags) FWidget->setWindowFlags(flags);
  const QSize client(FClientSize.Width, FClientSize.Height);
  if (FBorderStyle == bsSizeable) {
    FWidget->setMinimumSize(0, 0);
    FWidget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    FWidget->resize(client);
  } else {
    // Any border style other than bsSizeable pins the window at the client size, so the user
    // cannot resize it.
    FWidget->setFixedSize(client);
  }
  if (visible && !FWidget->isVisible()) FWidget->show();  // setWindowFlags hides the window
}

void QtFormPeer::SetPosition(TPosition position, const TPoint& designed) {
  FPosition = position;
  FDesigned = designed;
}

void QtFormPeer::SetColor(TColor color) {
  QPalette palette = FWidget->palette();
  const QColor background = ToQColor(color);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    palette.setColor(group, QPalette::Window, background);
  FWidget->setPalette(palette);
  FWidget->setAutoFillBackground(true);
}

void QtFormPeer::SetIcon(std::span<const std::uint8_t> iconFile) {
  // Empty input clears the icon; data that Qt cannot read as ICO leaves the current icon in place.
  if (iconFile.empty()) {
    FWidget->setWindowIcon(QIcon());
    return;
  }
  QPixmap pixmap;
  if (pixmap.loadFromData(iconFile.data(), static_cast<uint>(iconFile.size()), "ICO"))
    FWidget->setWindowIcon(QIcon(pixmap));
}

void QtFormPeer::SetTabOrder(const std::vector<backend::IControlPeer*>& order) {
  QWidget* previous = nullptr;
  for (backend::IControlPeer* peer : order) {
    // Peers not built on QtControlBase are skipped, and the tab chain joins their neighbours.
    auto* control = dynamic_cast<QtControlBase*>(peer);
    if (control == nullptr) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, &control->Widget());
    previous = &control->Widget();
  }
}

void QtFormPeer::SetOnClose(backend::TCallback onClose) { FWidget->OnUserClose = std::move(onClose); }

void QtFormPeer::CentreOnScreen() {
  // Falls back to the primary screen while the widget has none; with no screen at all, the window
  // is not moved.
  QScreen* screen = FWidget->screen() != nullptr ? FWidget->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame = FWidget->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  FWidget->move(frame.topLeft());
}

void QtFormPeer::Show() {
  // Placed once, when first shown; afterwards the window stays where the user put it.
  const bool place = !FPlaced;
  FPlaced = true;
  if (place) {
    if (FPosition == poScreenCenter)
      CentreOnScreen();
    else
      FWidget->move(FDesigned.X, FDesigned.Y);
  }
  FWidget->show();
  // The frame's size is known once the window is shown; centre the whole window again.
  if (place && FPosition == poScreenCenter) CentreOnScreen();
  FWidget->raise();
  FWidget->activateWindow();
}

void QtFormPeer::Close() {
  // close() delivers closeEvent synchronously, so the flag covers exactly this call, and a program
  // close never reaches OnUserClose.
  FWidget->ClosingByProgram = true;
  FWidget->close();
  FWidget->ClosingByProgram = false;
}

bool QtFormPeer::Visible() const { return FWidget->isVisible(); }

template <class Peer>
Peer& QtFormPeer::Adopt(std::unique_ptr<Peer> peer) {
  // The reference is taken before the move, because peer is empty afterwards; the vector keeps the
  // peer alive as long as the form peer.
  Peer& result = *peer;
  FControls.push_back(std::move(peer));
  return result;
}

backend::IButtonPeer& QtFormPeer::CreateButton() { return Adopt(std::make_unique<QtButtonPeer>(*FWidget)); }
backend::IMemoPeer& QtFormPeer::CreateMemo() { return Adopt(std::make_unique<QtMemoPeer>(*FWidget)); }
backend::IListBoxPeer& QtFormPeer::CreateListBox() { return Adopt(std::make_unique<QtListBoxPeer>(*FWidget)); }
backend::ILabelPeer& QtFormPeer::CreateLabel() { return Adopt(std::make_unique<QtLabelPeer>(*FWidget)); }

}  // namespace kvarza::qt
