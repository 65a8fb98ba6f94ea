/*
 * Puts toolkit controls on Qt widgets, each created with new as a child of the parent widget its
 * peer is given. QtControlBase stores the text and font, and SetText, SetBounds and SetFont all
 * end in ApplyFont. The button and label peers pass the widget's size and text to FitFont, so they
 * refit after any of these calls. The memo peer counts its lines for AppendLine, and the list box
 * peer rebuilds every row on SetItems.
 */
#include "toolkit/qt/QtControlPeers.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "toolkit/qt/QtSupport.h"

namespace kvarza::qt {

// ---- QtControlBase

void QtControlBase::SetName(const std::string& name) { FWidget.setObjectName(ToQString(name)); }

void QtControlBase::SetBounds(const TRect& bounds) {
  FWidget.setGeometry(ToQRect(bounds));
  ApplyFont();
}

void QtControlBase::SetText(const std::string& text) {
  FText = ToQString(text);
  ShowText();
  ApplyFont();
}

void QtControlBase::SetVisible(bool visible) { FWidget.setVisible(visible); }

void QtControlBase::SetFont(const TFont& font) {
  FFont = ToQFont(font);
  QPalette palette = FWidget.palette();
  // The text colour travels in the palette, as QFont carries none.
  ApplyTextColor(palette, font.Color);
  FWidget.setPalette(palette);
  ApplyFont();
}

void QtControlBase::SetFocus() { FWidget.setFocus(Qt::OtherFocusReason); }

bool QtControlBase::Focused() const { return FWidget.window()->focusWidget() == &FWidget; }

// ---- Button

void QtPushButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad bit is dropped, so keypad Enter counts like Return. Any other modifier, such as
  // Ctrl+Enter, falls through to QPushButton.
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (enter && modifiers == Qt::NoModifier && !event->isAutoRepeat()) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

QtButtonPeer::QtButtonPeer(QWidget& parent)
    : QtControlBase(*new QtPushButton(&parent)), FButton(static_cast<QtPushButton&>(FWidget)) {
  // Neither auto-default nor default, so Enter pressed in another widget never triggers this
  // button.
  FButton.setAutoDefault(false);
  FButton.setDefault(false);
  FButton.setFocusPolicy(Qt::StrongFocus);
  // With FButton as context, Qt drops the connection when the button is destroyed; FOnClick may be
  // empty until SetOnClick is called.
  QObject::connect(&FButton, &QPushButton::clicked, &FButton, [this] {
    if (FOnClick) FOnClick();
  });
}

void QtButtonPeer::SetOnClick(backend::TCallback onClick) { FOnClick = std::move(onClick); }

void QtButtonPeer::ShowText() { FButton.setText(FText); }

void QtButtonPeer::ApplyFont() {
  // The caption stays on one line inside the button's frame.
  const QSize box(FButton.width() - 8, FButton.height() - 4);
  FButton.setFont(FitFont(FFont, FText, box, Qt::TextSingleLine));
}

// ---- Memo

QtMemoPeer::QtMemoPeer(QWidget& parent)
    : QtControlBase(*new QPlainTextEdit(&parent)), FEdit(static_cast<QPlainTextEdit&>(FWidget)) {
  FEdit.setTabChangesFocus(true);
  FEdit.setFocusPolicy(Qt::StrongFocus);
  FEdit.setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Close to the margin of a Windows edit control inside its border.
  FEdit.document()->setDocumentMargin(2);
  FEdit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  FEdit.setUndoRedoEnabled(false);
}

void QtMemoPeer::SetReadOnly(bool readOnly) {
  FEdit.setReadOnly(readOnly);
  // Read-only still lets the user select with mouse or keyboard and copy.
  FEdit.setTextInteractionFlags(readOnly ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                         : Qt::TextEditorInteraction);
}

void QtMemoPeer::SetWordWrap(bool wordWrap) {
  FEdit.setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void QtMemoPeer::SetScrollBars(TScrollStyle scrollBars) {
  const bool horizontal = scrollBars == ssHorizontal || scrollBars == ssBoth;
  const bool vertical = scrollBars == ssVertical || scrollBars == ssBoth;
  FEdit.setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  FEdit.setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void QtMemoPeer::SetColor(TColor color) {
  QPalette palette = FEdit.palette();
  const QColor background = ToQColor(color);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    palette.setColor(group, QPalette::Base, background);
  FEdit.setPalette(palette);
}

void QtMemoPeer::SetLines(const std::vector<std::string>& lines) {
  QString text;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    // Lines are joined with '\n' between them, not after the last, so n lines make n blocks and no
    // empty trailing block.
    if (index > 0) text += QLatin1Char('\n');
    text += ToQString(lines[index]);
  }
  FEdit.setPlainText(text);
  // Kept in step for AppendLine, which must know whether the document already holds a line.
  FLineCount = static_cast<int>(lines.size());
}

void QtMemoPeer::AppendLine(const std::string& line) {
  // Through a cursor rather than appendPlainText, which would merge an empty first line
  // with the next one.
  QTextCursor cursor(FEdit.document());
  cursor.movePosition(QTextCursor::End);
  // An empty document already has one block, so the first line goes into it and each later line
  // into a new block.
  if (FLineCount > 0) cursor.insertBlock();
  cursor.insertText(ToQString(line));
  ++FLineCount;
}

void QtMemoPeer::ShowText() { FEdit.setPlainText(FText); }

// ---- List box

QtListBoxPeer::QtListBoxPeer(QWidget& parent)
    : QtControlBase(*new QListWidget(&parent)), FList(static_cast<QListWidget&>(FWidget)) {
  FList.setFocusPolicy(Qt::StrongFocus);
}

void QtListBoxPeer::SetItemHeight(int height) {
  FItemHeight = height;
  // Rows already present take the new height; rows added later get it in SetItems.
  for (int row = 0; row < FList.count(); ++row) FList.item(row)->setSizeHint(QSize(0, FItemHeight));
}

void QtListBoxPeer::SetItems(const std::vector<std::string>& items) {
  FList.clear();
  for (const std::string& item : items) {
    auto* row = new QListWidgetItem(ToQString(item), &FList);
    row->setSizeHint(QSize(0, FItemHeight));
  }
}

// ---- Label

QtLabelPeer::QtLabelPeer(QWidget& parent)
    : QtControlBase(*new QLabel(&parent)), FLabel(static_cast<QLabel&>(FWidget)) {
  FLabel.setTextFormat(Qt::PlainText);
  FLabel.setFocusPolicy(Qt::NoFocus);
  FLabel.setMargin(0);
  FLabel.setIndent(0);
  FLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

int QtLabelPeer::TextFlags() const {
  // Alignment and wrap go into one flag set for FitFont: a centred, wrapping label gives AlignTop
  // | AlignHCenter | TextWordWrap.
  int flags = Qt::AlignTop;
  switch (FAlignment) {
    case taLeftJustify: flags |= Qt::AlignLeft; break;
    case taRightJustify: flags |= Qt::AlignRight; break;
    case taCenter: flags |= Qt::AlignHCenter; break;
  }
  if (FLabel.wordWrap()) flags |= Qt::TextWordWrap;
  return flags;
}

void QtLabelPeer::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  // TextWordWrap is a text flag, not an alignment, so it is masked out before setAlignment.
  FLabel.setAlignment(static_cast<Qt::Alignment>(TextFlags() & ~Qt::TextWordWrap));
}

void QtLabelPeer::SetWordWrap(bool wordWrap) {
  FLabel.setWordWrap(wordWrap);
  ApplyFont();
}

TSize QtLabelPeer::TextExtent(const std::string& text) const {
  // Flags 0 measures the text without wrapping, with each line break starting a new line.
  const QSize size = QFontMetrics(FFont).size(0, ToQString(text));
  return TSize{size.width(), size.height()};
}

void QtLabelPeer::ShowText() { FLabel.setText(FText); }

void QtLabelPeer::ApplyFont() { FLabel.setFont(FitFont(FFont, FText, FLabel.size(), TextFlags())); }

}  // namespace kvarza::qt
