// The application peer on Win32, and the backend's entry point.
#include <windows.h>

#include <memory>
#include <vector>

#include "toolkit/Backend.h"
#include "toolkit/win32/Win32FormPeer.h"
#include "toolkit/win32/Win32Support.h"

namespace kvarza::win32 {

namespace {

constexpr wchar_t kApplicationClass[] = L"KvarzaApplication";

struct TDisabledWindows {
  HWND Except;
  std::vector<HWND> Windows;
};

BOOL CALLBACK DisableOne(HWND window, LPARAM context) {
  auto& disabled = *reinterpret_cast<TDisabledWindows*>(context);
  if (window != disabled.Except && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    disabled.Windows.push_back(window);
  }
  return TRUE;
}

class TWin32Application final : public backend::IApplicationPeer {
 public:
  TWin32Application() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kApplicationClass;
    RegisterClassExW(&windowClass);
    TWin32Form::RegisterClass();
    // The hidden application window: the owner of forms outside task-bar mode and of
    // error boxes when no window is active. It keeps an empty text and, never shown, has
    // no task-bar button.
    FWindow = CreateWindowExW(0, kApplicationClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }

  ~TWin32Application() override {
    if (IsWindow(FWindow)) DestroyWindow(FWindow);
  }

  TWin32Application(const TWin32Application&) = delete;
  TWin32Application& operator=(const TWin32Application&) = delete;

  // The toolkit captions its error boxes itself; no window shows the title.
  void SetTitle(const std::string& /*title*/) override {}

  void SetMainFormOnTaskBar(bool onTaskBar) override { FOnTaskBar = onTaskBar; }

  std::unique_ptr<backend::IFormPeer> CreateForm() override {
    return std::make_unique<TWin32Form>(FOnTaskBar ? nullptr : FWindow);
  }

  void SetMainForm(backend::IFormPeer& form) override {
    if (auto* main = dynamic_cast<TWin32Form*>(&form); main != nullptr && FOnTaskBar) main->SetOwnTaskBarButton();
  }

  void RunLoop() override {
    FTerminated = false;
    MSG message{};
    while (!FTerminated) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        // Someone asked the thread to quit: leave the request for an outer loop.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      if (got < 0) break;
      if (PreTranslate(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void Terminate() override {
    FTerminated = true;
    // Wakes the loop if it waits for a message.
    PostMessageW(FWindow, WM_NULL, 0, 0);
  }

  void CancelMode() override {
    if (HWND capture = GetCapture()) SendMessageW(capture, WM_CANCELMODE, 0, 0);
  }

  void ShowErrorBox(const std::string& text, const std::string& caption) override {
    HWND owner = GetActiveWindow();
    if (owner == nullptr) owner = FWindow;
    HWND focus = GetFocus();
    // The box disables its owner; the application's other windows are disabled here.
    TDisabledWindows disabled{owner, {}};
    EnumThreadWindows(GetCurrentThreadId(), &DisableOne, reinterpret_cast<LPARAM>(&disabled));
    MessageBoxW(owner, Utf16(text).c_str(), Utf16(caption).c_str(), MB_OK | MB_ICONERROR);
    for (HWND window : disabled.Windows) EnableWindow(window, TRUE);
    if (owner != FWindow && IsWindow(owner)) SetActiveWindow(owner);
    if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  }

 private:
  static bool PreTranslate(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    TWin32Form* form = TWin32Form::FromHandle(GetAncestor(message.hwnd, GA_ROOT));
    return form != nullptr && form->PreTranslateKey(message);
  }

  HWND FWindow = nullptr;
  bool FOnTaskBar = false;
  bool FTerminated = false;
};

}  // namespace

}  // namespace kvarza::win32

namespace kvarza::backend {

std::unique_ptr<IApplicationPeer> CreateApplicationPeer() {
  return std::make_unique<win32::TWin32Application>();
}

}  // namespace kvarza::backend
