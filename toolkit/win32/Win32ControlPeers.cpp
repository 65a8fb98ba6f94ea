/*
 * Wraps each control in a child window of a standard Win32 class on its form's window.
 * TWin32Control owns the window handle and remembers bounds, text and font, so that Recreate can
 * build an equivalent window when a creation-time style changes. It answers the form's WM_COMMAND
 * and WM_CTLCOLOR* dispatch through Command and Colors. The memo keeps its own copy of the whole
 * text and its line count, and rewrites the window from them on each change, while the label edits
 * its static style bits in place. Every peer reaches its form through the reference it was built
 * with, so the form must outlive it.
 */
#include "toolkit/win32/Win32ControlPeers.h"

#include "toolkit/win32/Win32FormPeer.h"

namespace kvarza::win32 {

TWin32Control::TWin32Control(TWin32Form& form, const wchar_t* className, DWORD style, DWORD exStyle)
    : FForm(form), FClassName(className) {
  // Create reads FBounds and FText, which still hold their initial values here, so the control's
  // place and text come from later SetBounds and SetText calls.
  FHandle = Create(style, exStyle);
}

TWin32Control::~TWin32Control() {
  if (IsWindow(FHandle)) DestroyWindow(FHandle);
}

HWND TWin32Control::Create(DWORD style, DWORD exStyle) const {
  // WS_CHILD is always added and the form's window is the parent; the bounds pass through Scale
  // here, while FBounds keeps the unscaled values.
  return CreateWindowExW(exStyle, FClassName, FText.c_str(), WS_CHILD | style, Scale(FBounds.Left),
                         Scale(FBounds.Top), Scale(FBounds.Width), Scale(FBounds.Height), FForm.Handle(), nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void TWin32Control::Recreate(DWORD style, DWORD exStyle) {
  // Visibility is read from the old window because the styles a subclass passes in leave
  // WS_VISIBLE out; without this a visible control would come back hidden.
  const bool visible = (GetWindowLongPtrW(FHandle, GWL_STYLE) & WS_VISIBLE) != 0;
  const bool focused = GetFocus() == FHandle;
  HWND old = FHandle;
  FHandle = Create(style | (visible ? WS_VISIBLE : 0), exStyle);
  // Same place in the stacking order as the window it replaces.
  SetWindowPos(FHandle, old, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // A fresh window starts without the control's font, so the current handle is sent again;
  // FFontHandle still owns it.
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(FFontHandle.Get()), FALSE);
  // The old window is destroyed only after the new one has taken its stacking place, since
  // SetWindowPos uses it as the insert-after reference.
  DestroyWindow(old);
  if (focused) ::SetFocus(FHandle);
}

void TWin32Control::SetBounds(const TRect& bounds) {
  // The unscaled bounds are kept for Recreate.
  FBounds = bounds;
  MoveWindow(FHandle, Scale(bounds.Left), Scale(bounds.Top), Scale(bounds.Width), Scale(bounds.Height), TRUE);
}

void TWin32Control::SetText(const std::string& text) { SetWindowText(Utf16(text)); }

void TWin32Control::SetWindowText(const std::wstring& text) {
  // FText is kept so that a recreated window gets the same text.
  FText = text;
  SetWindowTextW(FHandle, FText.c_str());
}

// SW_SHOWNA shows the control without activating it or its form.
void TWin32Control::SetVisible(bool visible) { ShowWindow(FHandle, visible ? SW_SHOWNA : SW_HIDE); }

void TWin32Control::SetFont(const TFont& font) {
  FFont = font;
  HFONT created = CreateFontFor(font);
  SendMessageW(FHandle, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
  // Only now is the old font out of use.
  FFontHandle.Reset(created);
}

void TWin32Control::SetFocus() { FForm.FocusControl(*this); }

bool TWin32Control::Focused() const { return GetFocus() == FHandle; }

bool TWin32Control::CanTakeFocus() const { return IsWindowVisible(FHandle) && IsWindowEnabled(FHandle); }

HBRUSH TWin32Control::Colors(HDC /*dc*/) { return nullptr; }

// Button ------------------------------------------------------------------------------

TWin32Button::TWin32Button(TWin32Form& form)
    : TWin32Control(form, L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0) {}

void TWin32Button::Command(WORD code) {
  // Only BN_CLICKED runs the handler; other button notifications are ignored.
  if (code == BN_CLICKED && FOnClick) FOnClick();
}

bool TWin32Button::Enter() {
  // Returns true even without a handler, so Enter on a focused button is always consumed.
  if (FOnClick) FOnClick();
  return true;
}

// Memo --------------------------------------------------------------------------------

TWin32Memo::TWin32Memo(TWin32Form& form)
    : TWin32Control(form, L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE) {
  FBrush.SetColor(FColor);
}

DWORD TWin32Memo::Style() const {
  DWORD style = WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL;
  // Without automatic horizontal scrolling the edit control breaks lines at words.
  if (!FWordWrap) style |= ES_AUTOHSCROLL;
  if (FReadOnly) style |= ES_READONLY;
  if (FScrollBars == ssVertical || FScrollBars == ssBoth) style |= WS_VSCROLL;
  if (FScrollBars == ssHorizontal || FScrollBars == ssBoth) style |= WS_HSCROLL;
  return style;
}

void TWin32Memo::SetText(const std::string& text) {
  // The text replaces everything accumulated by earlier SetLines or AppendLine calls.
  FContent = Utf16(text);
  // The next line goes after the text, on a line of its own.
  FLineCount = FContent.empty() ? 0 : 1;
  Show();
}

void TWin32Memo::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  SendMessageW(Handle(), EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}

void TWin32Memo::SetWordWrap(bool wordWrap) {
  if (wordWrap == FWordWrap) return;
  FWordWrap = wordWrap;
  Recreate(Style(), WS_EX_CLIENTEDGE);
}

void TWin32Memo::SetScrollBars(TScrollStyle scrollBars) {
  if (scrollBars == FScrollBars) return;
  FScrollBars = scrollBars;
  Recreate(Style(), WS_EX_CLIENTEDGE);
}

void TWin32Memo::SetColor(TColor color) {
  FColor = color;
  FBrush.SetColor(color);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TWin32Memo::SetLines(const std::vector<std::string>& lines) {
  FContent.clear();
  FLineCount = 0;
  for (const auto& line : lines) {
    // The separator goes before every line but the first: for {"a","b"} FLineCount goes 0, 1, 2
    // and FContent becomes "a\r\nb". An empty vector leaves an empty text and a count of 0.
    if (FLineCount++ > 0) FContent += L"\r\n";
    FContent += Utf16(line);
  }
  Show();
}

void TWin32Memo::AppendLine(const std::string& line) {
  // With FLineCount 0 the line starts the text; otherwise it follows a CRLF, so appending "x" to
  // "a" gives "a\r\nx".
  if (FLineCount++ > 0) FContent += L"\r\n";
  FContent += Utf16(line);
  Show();
}

// The whole accumulated text is written to the window each time, not just the added part.
void TWin32Memo::Show() { SetWindowText(FContent); }

HBRUSH TWin32Memo::Colors(HDC dc) {
  // Answers WM_CTLCOLOR*: the font's colour and the memo's colour go on the DC, and FBrush, kept
  // in step by SetColor, fills the rest of the background.
  SetTextColor(dc, ColorRef(Font().Color));
  SetBkColor(dc, ColorRef(FColor));
  return FBrush.Get();
}

// List box ----------------------------------------------------------------------------

TWin32ListBox::TWin32ListBox(TWin32Form& form)
    : TWin32Control(form, L"LISTBOX", WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOTIFY,
                    WS_EX_CLIENTEDGE) {}

void TWin32ListBox::SetItemHeight(int height) {
  // The height is scaled like the bounds and goes in the low word of lParam.
  SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, MAKELPARAM(Scale(height), 0));
}

void TWin32ListBox::SetItems(const std::vector<std::string>& items) {
  // Existing items are cleared first, so each call replaces the list rather than adding to it; an
  // empty vector leaves it empty.
  SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
  for (const auto& item : items) {
    const std::wstring text = Utf16(item);
    SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
}

// Label -------------------------------------------------------------------------------

TWin32Label::TWin32Label(TWin32Form& form) : TWin32Control(form, L"STATIC", WS_VISIBLE | SS_NOPREFIX, 0) {
  // With the initial left alignment and no wrapping this sets SS_LEFTNOWORDWRAP; SS_NOPREFIX lies
  // outside SS_TYPEMASK and is kept.
  ApplyStyle();
}

void TWin32Label::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  ApplyStyle();
}

void TWin32Label::SetWordWrap(bool wordWrap) {
  FWordWrap = wordWrap;
  ApplyStyle();
}

void TWin32Label::ApplyStyle() {
  // The static control reads its style at every paint. Its centred and right-aligned
  // styles always break at words; only the left one can keep a line whole.
  DWORD style = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE)) & ~static_cast<DWORD>(SS_TYPEMASK);
  switch (FAlignment) {
    case taCenter: style |= SS_CENTER; break;
    case taRightJustify: style |= SS_RIGHT; break;
    // FWordWrap matters only for left alignment.
    case taLeftJustify: style |= FWordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP; break;
  }
  SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(style));
  InvalidateRect(Handle(), nullptr, TRUE);
}

TSize TWin32Label::TextExtent(const std::string& text) const {
  HDC dc = GetDC(Handle());
  // The label's own font is selected so that the extent matches what the control draws; the
  // previous object is put back before the DC is released.
  HGDIOBJ previous = SelectObject(dc, FontHandle());
  const std::wstring wide = Utf16(text);
  RECT box{0, 0, 0, 0};
  // With DT_CALCRECT and no DT_WORDBREAK, DrawTextW only grows box to the text's size, line breaks
  // included, and draws nothing.
  DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  if (wide.empty()) {
    // An empty text is one empty line high.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    box.bottom = metrics.tmHeight;
  }
  SelectObject(dc, previous);
  ReleaseDC(Handle(), dc);
  // The pixel size is converted back through Unscale into the units SetBounds takes.
  return TSize{Unscale(box.right - box.left), Unscale(box.bottom - box.top)};
}

HBRUSH TWin32Label::Colors(HDC dc) {
  // Drawn on the form: its background, the label's own text colour.
  SetTextColor(dc, ColorRef(Font().Color));
  // TRANSPARENT leaves the text's background unpainted, so the form's brush returned below shows
  // through.
  SetBkMode(dc, TRANSPARENT);
  return Form().Brush();
}

}  // namespace kvarza::win32
