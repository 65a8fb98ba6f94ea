/*
 * Implements the form peer on Win32: a top-level window of its own class whose procedure finds its
 * TWin32Form through GWLP_USERDATA. It routes commands, colour requests, activation and focus to
 * the form and its control peers. The form owns the controls it creates through Adopt, and keeps a
 * Tab order and a remembered focus control; the application's message loop hands key-downs to
 * PreTranslateKey first, which handles Tab and Enter itself. Border style, border icons and client
 * size are kept as fields, and ApplyFrame turns them into window styles and an outer size, while
 * placement waits for the first Show. RegisterClass must run before any form is constructed.
 */
#include "toolkit/win32/Win32FormPeer.h"

#include <algorithm>

namespace kvarza::win32 {

namespace {

// FromHandle compares class names against this, so only windows of this class are read as forms.
constexpr wchar_t kFormClass[] = L"KvarzaForm";

std::uint32_t LoadLE32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Little-endian: the bytes 0x10 0x00 0x00 0x00 give 16. The caller must have checked that at + 3
  // lies inside bytes.
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The first image of an icon file at the given size, or nullptr when the bytes are not
// an icon file.
HICON IconFromFile(std::span<const std::uint8_t> file, int size) {
  // Directory header (6 bytes) and the first entry (16): the image's length at 14, its
  // offset at 18.
  if (file.size() < 22 || file[0] != 0 || file[1] != 0 || file[2] != 1 || file[3] != 0) return nullptr;
  const std::uint32_t length = LoadLE32(file, 14);
  const std::uint32_t offset = LoadLE32(file, 18);
  // The length is compared with what remains after the offset instead of adding the two, so a huge
  // offset or length cannot wrap around. An offset equal to the size gets past the first test but
  // is then refused for any length.
  if (offset > file.size() || length > file.size() - offset || length == 0) return nullptr;
  // The call only reads the image, whatever its parameter's type says.
  auto* image = const_cast<PBYTE>(file.data() + offset);
  // The same size is asked for width and height; the call returns nullptr when the image does not
  // decode.
  return CreateIconFromResourceEx(image, length, TRUE, 0x00030000, size, size, LR_DEFAULTCOLOR);
}

}  // namespace

void TWin32Form::RegisterClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // Every form window goes through Procedure, which passes each message on to its form object.
  windowClass.lpfnWndProc = &TWin32Form::Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // The background is painted by the form in its own colour.
  windowClass.hbrBackground = nullptr;
  windowClass.lpszClassName = kFormClass;
  RegisterClassExW(&windowClass);
}

TWin32Form::TWin32Form(HWND owner) {
  // The background is clBtnFace until SetColor changes it.
  FBrush.SetColor(clBtnFace);
  // this travels in lpCreateParams, and Procedure stores it at WM_NCCREATE, so messages sent
  // during creation already reach WindowProc. Style() has no WS_VISIBLE, so the window starts
  // hidden at a default place and size.
  FHandle = CreateWindowExW(ExStyle(), kFormClass, L"", Style(), CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                            CW_USEDEFAULT, owner, nullptr, GetModuleHandleW(nullptr), this);
}

TWin32Form::~TWin32Form() {
  // The children go first, each with its own peer, then the window itself.
  FTabOrder.clear();
  FFocus = nullptr;
  // Each control destroys its own child window here, while the form's window still exists.
  FControls.clear();
  if (IsWindow(FHandle)) DestroyWindow(FHandle);
  // The icons are destroyed after the window that showed them.
  if (FSmallIcon != nullptr) DestroyIcon(FSmallIcon);
  if (FLargeIcon != nullptr) DestroyIcon(FLargeIcon);
}

TWin32Form* TWin32Form::FromHandle(HWND handle) {
  if (handle == nullptr) return nullptr;
  // A class name longer than the buffer is truncated and cannot match kFormClass.
  wchar_t name[32]{};
  if (GetClassNameW(handle, name, 32) == 0 || lstrcmpW(name, kFormClass) != 0) return nullptr;
  return reinterpret_cast<TWin32Form*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

LRESULT CALLBACK TWin32Form::Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* form = static_cast<TWin32Form*>(created->lpCreateParams);
    // FHandle is set here because CreateWindowExW has not returned yet, and WindowProc uses
    // FHandle for the messages sent during creation.
    form->FHandle = handle;
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<TWin32Form*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no form and get
  // default handling.
  if (form == nullptr) return DefWindowProcW(handle, message, wParam, lParam);
  // The toolkit's callbacks catch their own exceptions; nothing else may unwind through
  // the system's frames.
  try {
    return form->WindowProc(message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT TWin32Form::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Closed by the user: hidden, and the toolkit decides what follows.
      ShowWindow(FHandle, SW_HIDE);
      if (FOnClose) FOnClose();
      // Returning 0 keeps DefWindowProcW from destroying the window, so the handle stays valid for
      // a later Show.
      return 0;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(FHandle, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, FBrush.Get());
      // Returning 1 reports the background as erased; the class has no background brush, so this
      // fill is what paints it.
      return 1;
    }
    case WM_COMMAND:
      // lParam is the sending child's window. Commands from windows that are not this form's
      // controls, including those with a null lParam, fall through to DefWindowProcW.
      if (TWin32Control* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
        control->Command(HIWORD(wParam));
        return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (TWin32Control* control = ControlOf(reinterpret_cast<HWND>(lParam))) {
        // A control that returns nullptr keeps the system's colours, since the message then falls
        // through to DefWindowProcW.
        if (HBRUSH brush = control->Colors(reinterpret_cast<HDC>(wParam))) return reinterpret_cast<LRESULT>(brush);
      }
      break;
    case WM_ACTIVATE:
      // On deactivation the focused child is remembered; ControlOf ignores a focus window that is
      // not one of this form's controls.
      if (LOWORD(wParam) == WA_INACTIVE) {
        // Kept, so that the focus comes back to the same control.
        if (TWin32Control* focused = ControlOf(GetFocus())) FFocus = focused;
      } else if (FFocus != nullptr && FFocus->CanTakeFocus() && !IsIconic(FHandle)) {
        ::SetFocus(FFocus->Handle());
        // Returning 0 keeps DefWindowProcW from putting the focus on the form window itself; a
        // minimized form gets the default handling.
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // When the form window itself gets the focus it passes it on to the remembered control;
      // without one the focus stays on the form.
      if (FFocus != nullptr && FFocus->CanTakeFocus()) {
        ::SetFocus(FFocus->Handle());
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(FHandle, message, wParam, lParam);
}

TWin32Control* TWin32Form::ControlOf(HWND handle) const {
  if (handle == nullptr) return nullptr;
  // A linear search over the owned controls; nullptr means the window is not one of them.
  for (const auto& control : FControls)
    if (control->Handle() == handle) return control.get();
  return nullptr;
}

DWORD TWin32Form::Style() const {
  DWORD style = WS_CLIPCHILDREN;
  switch (FBorderStyle) {
    // bsNone returns at once, so the border icons never add a system menu or boxes to a window
    // without a caption.
    case bsNone: return style | WS_POPUP;
    case bsSingle: case bsDialog: style |= WS_CAPTION; break;
    case bsSizeable: style |= WS_CAPTION | WS_THICKFRAME; break;
  }
  if ((FBorderIcons & biSystemMenu) != 0) {
    style |= WS_SYSMENU;
    // bsDialog never gets minimize or maximize boxes, and without biSystemMenu no box is added at
    // all.
    if ((FBorderIcons & biMinimize) != 0 && FBorderStyle != bsDialog) style |= WS_MINIMIZEBOX;
    if ((FBorderIcons & biMaximize) != 0 && FBorderStyle != bsDialog) style |= WS_MAXIMIZEBOX;
  }
  return style;
}

DWORD TWin32Form::ExStyle() const {
  DWORD style = WS_EX_CONTROLPARENT;
  if (FBorderStyle == bsDialog) style |= WS_EX_DLGMODALFRAME;
  // Set only once SetOwnTaskBarButton has run.
  if (FOwnTaskBarButton) style |= WS_EX_APPWINDOW;
  return style;
}

void TWin32Form::ApplyFrame() {
  // Style() never includes WS_VISIBLE, so the current visibility is read and kept in the new
  // style.
  const DWORD visible = IsWindowVisible(FHandle) ? WS_VISIBLE : 0;
  SetWindowLongPtrW(FHandle, GWL_STYLE, static_cast<LONG_PTR>(Style() | visible));
  SetWindowLongPtrW(FHandle, GWL_EXSTYLE, static_cast<LONG_PTR>(ExStyle()));
  // AdjustWindowRectEx grows the scaled client size to the outer size the frame needs, with no
  // menu; only the width and height of the result are used.
  RECT frame{0, 0, Scale(FClientSize.Width), Scale(FClientSize.Height)};
  AdjustWindowRectEx(&frame, Style(), FALSE, ExStyle());
  // SWP_FRAMECHANGED makes the system apply the new style bits to the frame; the position and
  // stacking order stay as they are.
  SetWindowPos(FHandle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TWin32Form::SetOwnTaskBarButton() {
  FOwnTaskBarButton = true;
  // Clearing the owner given at creation, together with WS_EX_APPWINDOW from ExStyle, gives the
  // form a task-bar button of its own.
  SetWindowLongPtrW(FHandle, GWLP_HWNDPARENT, 0);
  ApplyFrame();
}

void TWin32Form::SetCaption(const std::string& caption) { SetWindowTextW(FHandle, Utf16(caption).c_str()); }

void TWin32Form::SetClientSize(const TSize& size) {
  FClientSize = size;
  // Each frame setter calls ApplyFrame, so the outer size follows the latest client size, border
  // style and icons.
  ApplyFrame();
}

void TWin32Form::SetBorderStyle(TFormBorderStyle style) {
  FBorderStyle = style;
  ApplyFrame();
}

void TWin32Form::SetBorderIcons(TBorderIcons icons) {
  FBorderIcons = icons;
  ApplyFrame();
}

void TWin32Form::SetPosition(TPosition position, const TPoint& designed) {
  FPosition = position;
  // Only stored: placement happens at the first Show, so later changes are not applied.
  FDesigned = designed;
}

void TWin32Form::SetColor(TColor color) {
  FBrush.SetColor(color);
  // Invalidating with erase makes WM_ERASEBKGND repaint with the new brush.
  InvalidateRect(FHandle, nullptr, TRUE);
}

void TWin32Form::SetIcon(std::span<const std::uint8_t> iconFile) {
  // Each icon is decoded at the system's size for its use; bytes that are not an icon file give
  // nullptr for both.
  HICON small = IconFromFile(iconFile, GetSystemMetrics(SM_CXSMICON));
  HICON large = IconFromFile(iconFile, GetSystemMetrics(SM_CXICON));
  SendMessageW(FHandle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  SendMessageW(FHandle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
  // The old icons are destroyed only after the window has been given the new ones, so it never
  // refers to a destroyed icon.
  if (FSmallIcon != nullptr) DestroyIcon(FSmallIcon);
  if (FLargeIcon != nullptr) DestroyIcon(FLargeIcon);
  FSmallIcon = small;
  FLargeIcon = large;
}

void TWin32Form::SetTabOrder(const std::vector<backend::IControlPeer*>& order) {
  FTabOrder.clear();
  for (backend::IControlPeer* peer : order) {
    // Peers that are not Win32 controls are skipped; duplicates are kept as given.
    if (auto* control = dynamic_cast<TWin32Control*>(peer)) FTabOrder.push_back(control);
  }
  // Only the listed controls are Tab stops.
  for (const auto& control : FControls) {
    const bool listed = std::find(FTabOrder.begin(), FTabOrder.end(), control.get()) != FTabOrder.end();
    LONG_PTR style = GetWindowLongPtrW(control->Handle(), GWL_STYLE);
    // WS_TABSTOP is set or cleared on every owned control, so a control left out of the order
    // loses its Tab stop.
    style = listed ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(control->Handle(), GWL_STYLE, style);
  }
}

void TWin32Form::FocusControl(TWin32Control& control) {
  FFocus = &control;
  // The control is remembered in any case; the focus moves now only if this form is active and the
  // control can take it, otherwise WM_ACTIVATE or WM_SETFOCUS moves it later.
  if (GetActiveWindow() == FHandle && control.CanTakeFocus()) ::SetFocus(control.Handle());
}

bool TWin32Form::PreTranslateKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  // Combinations with Ctrl or Alt are left to normal handling.
  if (GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
  TWin32Control* focused = ControlOf(GetFocus());
  // Enter goes to the focused control only; when it returns false the key is translated and
  // dispatched as usual.
  if (message.wParam == VK_RETURN) return focused != nullptr && focused->Enter();
  if (message.wParam != VK_TAB || FTabOrder.empty()) return false;
  const bool backwards = GetKeyState(VK_SHIFT) < 0;
  const auto count = static_cast<std::ptrdiff_t>(FTabOrder.size());
  const auto at = std::find(FTabOrder.begin(), FTabOrder.end(), focused);
  // A focus outside the list starts one step before the first entry or after the last, so Tab goes
  // to index 0 and Shift+Tab to count - 1.
  std::ptrdiff_t index = at == FTabOrder.end() ? (backwards ? count : -1) : at - FTabOrder.begin();
  // At most count steps, so each listed control is tried once and those that cannot take the focus
  // are skipped.
  for (std::ptrdiff_t step = 0; step < count; ++step) {
    // The double modulo keeps negative values in range: with count 3, going back from 0 gives ((-1
    // % 3) + 3) % 3 = 2.
    index = ((backwards ? index - 1 : index + 1) % count + count) % count;
    TWin32Control* next = FTabOrder[static_cast<std::size_t>(index)];
    if (next->CanTakeFocus()) {
      FFocus = next;
      ::SetFocus(next->Handle());
      break;
    }
  }
  // Tab is consumed even when no listed control could take the focus.
  return true;
}

void TWin32Form::Show() {
  if (!FPlaced) {
    // Placed once, when first shown; afterwards the window stays where the user put it.
    FPlaced = true;
    RECT window{};
    GetWindowRect(FHandle, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // The designed point is the default place, passed through Scale like the bounds.
    int left = Scale(FDesigned.X);
    int top = Scale(FDesigned.Y);
    if (FPosition == poScreenCenter) {
      RECT work{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      // Centres the outer window in the work area: with a work area 1920 wide starting at 0 and a
      // window 400 wide, left is (1920 - 400) / 2 = 760.
      left = work.left + (work.right - work.left - width) / 2;
      top = work.top + (work.bottom - work.top - height) / 2;
    }
    SetWindowPos(FHandle, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(FHandle, SW_SHOWNORMAL);
  // SetForegroundWindow brings the form to the front, and UpdateWindow paints it at once instead
  // of waiting for a queued WM_PAINT.
  SetForegroundWindow(FHandle);
  UpdateWindow(FHandle);
}

// Only hides the window: it and its controls stay alive, and FOnClose is not called, since that
// runs only for WM_CLOSE.
void TWin32Form::Close() { ShowWindow(FHandle, SW_HIDE); }

bool TWin32Form::Visible() const { return IsWindowVisible(FHandle) != FALSE; }

template <class Peer>
Peer& TWin32Form::Adopt() {
  // The peer is built on this form and owned by FControls; the reference stays valid until the
  // form is destroyed, because the vector holds unique_ptrs and moving them leaves the objects in
  // place.
  auto peer = std::make_unique<Peer>(*this);
  Peer& result = *peer;
  FControls.push_back(std::move(peer));
  return result;
}

backend::IButtonPeer& TWin32Form::CreateButton() { return Adopt<TWin32Button>(); }
backend::IMemoPeer& TWin32Form::CreateMemo() { return Adopt<TWin32Memo>(); }
backend::IListBoxPeer& TWin32Form::CreateListBox() { return Adopt<TWin32ListBox>(); }
backend::ILabelPeer& TWin32Form::CreateLabel() { return Adopt<TWin32Label>(); }

}  // namespace kvarza::win32
