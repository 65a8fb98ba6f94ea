// The control peers on Qt Widgets: QPushButton, QPlainTextEdit, QListWidget, QLabel.
// Each peer refers to its widget, a child of the form's widget, which Qt destroys with
// the form; the peers themselves are owned by the form peer.
#pragma once

#include <QFont>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "toolkit/Backend.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace kvarza::qt {

// What every control peer does with its widget.
class QtControlBase : public virtual backend::IControlPeer {
 public:
  explicit QtControlBase(QWidget& widget) : FWidget(widget) {}
  void SetName(const std::string& name) override;
  // Places the widget and fits its font to the new box.
  void SetBounds(const TRect& bounds) override;
  void SetText(const std::string& text) override;
  void SetVisible(bool visible) override;
  void SetFont(const TFont& font) override;
  void SetFocus() override;
  // The control is its window's focus widget (it has the focus while the window is active).
  bool Focused() const override;

  QWidget& Widget() const noexcept { return FWidget; }

 protected:
  // Shows the text (after SetText has stored it).
  virtual void ShowText() {}
  // Puts the font into the widget; a peer may shrink a stand-in font to fit its box.
  virtual void ApplyFont() { FWidget.setFont(FFont); }

  QWidget& FWidget;
  QString FText;
  QFont FFont;
};

// Clicks on Enter and Return as well as on Space: a focused button runs its command on
// any of them, yet it is never a default button.
class QtPushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class QtButtonPeer : public backend::IButtonPeer, public QtControlBase {
 public:
  explicit QtButtonPeer(QWidget& parent);
  void SetOnClick(backend::TCallback onClick) override;

 protected:
  void ShowText() override;
  void ApplyFont() override;

 private:
  QtPushButton& FButton;
  backend::TCallback FOnClick;
};

class QtMemoPeer : public backend::IMemoPeer, public QtControlBase {
 public:
  explicit QtMemoPeer(QWidget& parent);
  void SetReadOnly(bool readOnly) override;
  void SetWordWrap(bool wordWrap) override;
  void SetScrollBars(TScrollStyle scrollBars) override;
  void SetColor(TColor color) override;
  void SetLines(const std::vector<std::string>& lines) override;
  void AppendLine(const std::string& line) override;

 protected:
  void ShowText() override;

 private:
  QPlainTextEdit& FEdit;
  int FLineCount = 0;
};

class QtListBoxPeer : public backend::IListBoxPeer, public QtControlBase {
 public:
  explicit QtListBoxPeer(QWidget& parent);
  void SetItemHeight(int height) override;
  void SetItems(const std::vector<std::string>& items) override;

 private:
  QListWidget& FList;
  int FItemHeight = 13;
};

class QtLabelPeer : public backend::ILabelPeer, public QtControlBase {
 public:
  explicit QtLabelPeer(QWidget& parent);
  void SetAlignment(TAlignment alignment) override;
  void SetWordWrap(bool wordWrap) override;
  TSize TextExtent(const std::string& text) const override;

 protected:
  void ShowText() override;
  void ApplyFont() override;

 private:
  int TextFlags() const;
  QLabel& FLabel;
  TAlignment FAlignment = taLeftJustify;
};

}  // namespace kvarza::qt
