// The platform seam of the toolkit. The portable classes (TApplication, TForm, TButton,
// TMemo, TListBox, TLabel) keep the state of the window definition and call the GUI
// system only through the peer interfaces below; one backend per system implements them
// (toolkit/qt on Linux, toolkit/win32 on Windows) and CMake links exactly one.
//
// Rules every backend keeps:
// - Texts are UTF-8 in both directions. A backend on UTF-16 converts at its boundary.
// - Positions and sizes are pixels at 96 pixels per inch, the unit of the window
//   definition. A backend on a screen of another density scales them (and fonts) itself.
//   Control rectangles are relative to the form's client area; a control is placed at
//   exactly the rectangle it is given, its frame inside it.
// - Every callback the toolkit hands to a peer (a click, the close of a form) is already
//   guarded: the toolkit catches what the handler throws around that single event and
//   shows it in the error box, or drops an EAbort. Callbacks therefore never throw, and a
//   backend may call them from a window procedure or a Qt slot. Callbacks are only called
//   from the GUI thread, from inside RunLoop or a modal loop the backend runs.
// - Lifetimes: the application peer outlives every form peer (the toolkit destroys all
//   forms before it); a form peer owns the peers of its controls and destroys them with
//   itself (as child windows die with their parent). The toolkit never uses a control
//   peer after its form peer is gone.
// - Nothing here is created or called before CreateApplicationPeer, and only once per
//   process at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "toolkit/Graphics.h"

namespace kvarza::backend {

using TCallback = std::function<void()>;

// A child control on a form.
class IControlPeer {
 public:
  virtual ~IControlPeer() = default;
  // The component's name ("Button1"), for tests and accessibility; no visible effect.
  virtual void SetName(const std::string& name) = 0;
  virtual void SetBounds(const TRect& bounds) = 0;
  // The control's caption (button, label) or its whole text (memo, list box ignores it).
  virtual void SetText(const std::string& text) = 0;
  virtual void SetVisible(bool visible) = 0;
  // The font the control draws with (its own or its form's, the toolkit decides).
  virtual void SetFont(const TFont& font) = 0;
  // Gives the keyboard focus to the control; on a form that is not active yet the control
  // takes the focus when the form becomes active.
  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;
};

// A push button. Clicking it, or pressing Space or Enter while it has the focus, calls
// the click callback once. It is never a default or cancel button of its form: Enter on
// another control does not click it.
class IButtonPeer : public virtual IControlPeer {
 public:
  virtual void SetOnClick(TCallback onClick) = 0;
};

// A multi-line edit control holding lines of text. The toolkit owns the lines; the peer
// shows them. Read-only means: selectable and copyable, not editable.
class IMemoPeer : public virtual IControlPeer {
 public:
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual void SetWordWrap(bool wordWrap) = 0;
  virtual void SetScrollBars(TScrollStyle scrollBars) = 0;
  virtual void SetColor(TColor color) = 0;
  // Replaces everything shown by lines (each without a line break; an empty vector
  // empties the control).
  virtual void SetLines(const std::vector<std::string>& lines) = 0;
  // Appends one line after the last; after SetLines({}) the first appended line is the
  // first line of the control.
  virtual void AppendLine(const std::string& line) = 0;
};

// A list of texts, one per row.
class IListBoxPeer : public virtual IControlPeer {
 public:
  virtual void SetItemHeight(int height) = 0;
  virtual void SetItems(const std::vector<std::string>& items) = 0;
};

// A static text drawn on the form, never focused. It shows the text set by SetText in
// its rectangle, lines aligned by SetAlignment, broken at word boundaries when word wrap
// is on (a text that does not fit is clipped at the rectangle). The background is the
// form's.
class ILabelPeer : public virtual IControlPeer {
 public:
  virtual void SetAlignment(TAlignment alignment) = 0;
  virtual void SetWordWrap(bool wordWrap) = 0;
  // The size text takes in the label's current font on one line (line breaks in text
  // start new lines), for labels that size themselves to their text.
  virtual TSize TextExtent(const std::string& text) const = 0;
};

// A top-level window: the form. Until Show it is not visible; its controls are created
// through it and live as long as it does.
class IFormPeer {
 public:
  virtual ~IFormPeer() = default;
  virtual void SetName(const std::string& name) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // The size of the client area (inside the frame and title bar).
  virtual void SetClientSize(const TSize& size) = 0;
  // bsSingle: a frame the user cannot drag to resize.
  virtual void SetBorderStyle(TFormBorderStyle style) = 0;
  // Which title-bar buttons there are: biSystemMenu gives the system menu and the close
  // button, biMinimize and biMaximize their buttons.
  virtual void SetBorderIcons(TBorderIcons icons) = 0;
  // Where the form appears when it is first shown: poScreenCenter centres the whole
  // window on the screen (the work area); poDesigned puts the window's top-left corner at
  // designed.
  virtual void SetPosition(TPosition position, const TPoint& designed) = 0;
  // The background of the client area (labels are drawn on it).
  virtual void SetColor(TColor color) = 0;
  // A Windows icon file (.ico) in memory: the window's icon, also the task-bar button's.
  virtual void SetIcon(std::span<const std::uint8_t> iconFile) = 0;
  // The focus sequence of Tab: the controls in this order (invisible ones are skipped).
  // Controls not listed are not reached by Tab.
  virtual void SetTabOrder(const std::vector<IControlPeer*>& order) = 0;
  // Called when the user closes the form (close button, system menu, Alt+F4); the form
  // is hidden then. Not called for Close().
  virtual void SetOnClose(TCallback onClose) = 0;

  virtual void Show() = 0;
  virtual void Close() = 0;
  virtual bool Visible() const = 0;

  // The controls of this form, owned by this peer.
  virtual IButtonPeer& CreateButton() = 0;
  virtual IMemoPeer& CreateMemo() = 0;
  virtual IListBoxPeer& CreateListBox() = 0;
  virtual ILabelPeer& CreateLabel() = 0;
};

// The process's connection to the GUI system: created once by TApplication.
class IApplicationPeer {
 public:
  virtual ~IApplicationPeer() = default;
  // The application title. Kept for the toolkit's own use (the caption of error boxes);
  // it must not change the captions of the application's windows.
  virtual void SetTitle(const std::string& title) = 0;
  // On: the main form carries the application's task-bar button (Win32: no owner window,
  // WS_EX_APPWINDOW; the hidden application window has none).
  virtual void SetMainFormOnTaskBar(bool onTaskBar) = 0;
  virtual std::unique_ptr<IFormPeer> CreateForm() = 0;
  // The form whose closing ends RunLoop; called before it is shown.
  virtual void SetMainForm(IFormPeer& form) = 0;
  // Dispatches events until Terminate is called (the toolkit calls it when the main form
  // is closed). Exceptions never reach it from the toolkit's callbacks.
  virtual void RunLoop() = 0;
  virtual void Terminate() = 0;
  // Ends a mouse capture that a control may hold (Win32: WM_CANCELMODE to the capture
  // window), so that an error box does not leave a button pressed.
  virtual void CancelMode() = 0;
  // A modal message box with the error icon and one OK button: text, caption. Its owner
  // is the active window of the application (or none); the application's other windows
  // take no input while it is shown; afterwards the previously active window and its
  // focus are restored. Returns when the user has closed it.
  virtual void ShowErrorBox(const std::string& text, const std::string& caption) = 0;
};

// The backend's one entry point, defined once per system.
std::unique_ptr<IApplicationPeer> CreateApplicationPeer();

}  // namespace kvarza::backend
