// kvarza-window-inspector: looks at another program's windows from inside the same Wine
// session, the way the system shows them to any program, and prints what it finds.
//
//   window CAPTION TIMEOUT_MS      the top-level window with that caption: its client
//                                  size, frame, owner, task-bar style and focused control
//   memo CAPTION LINES TIMEOUT_MS  waits until the window's edit control holds LINES lines
//                                  and prints them
//   errorbox TIMEOUT_MS            the message box: caption, text, icon, owner; then OK
//
// Exit status: 0 found, 1 not found in time, 2 usage.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "Utf8Output.h"

namespace {

void Print(const std::wstring& text) {
  WriteUtf8(text);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The window's text through its own window procedure, as for another process's controls;
// empty while the window's thread is busy.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 500, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                           500, &copied)) {
    return {};
  }
  text.resize(copied);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64]{};
  GetClassNameW(window, name, 64);
  return name;
}

struct TSearch {
  std::wstring Caption;
  std::wstring ClassName;
  HWND Found = nullptr;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<TSearch*>(context);
  if (!IsWindowVisible(window)) return TRUE;
  if (!search.ClassName.empty() && ClassOf(window) != search.ClassName) return TRUE;
  if (!search.Caption.empty() && TextOf(window) != search.Caption) return TRUE;
  search.Found = window;
  return FALSE;
}

BOOL CALLBACK MatchChild(HWND window, LPARAM context) {
  auto& search = *reinterpret_cast<TSearch*>(context);
  if (ClassOf(window) != search.ClassName) return TRUE;
  search.Found = window;
  return FALSE;
}

HWND WaitTopLevel(const std::wstring& caption, const std::wstring& className, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  do {
    TSearch search{caption, className, nullptr};
    EnumWindows(&MatchTopLevel, reinterpret_cast<LPARAM>(&search));
    if (search.Found != nullptr) return search.Found;
    Sleep(100);
  } while (GetTickCount() - start < timeoutMs);
  return nullptr;
}

HWND Child(HWND parent, const wchar_t* className) {
  TSearch search{L"", className, nullptr};
  EnumChildWindows(parent, &MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

int InspectWindow(const std::wstring& caption, DWORD timeoutMs) {
  HWND window = WaitTopLevel(caption, L"", timeoutMs);
  if (window == nullptr) return 1;
  RECT client{};
  GetClientRect(window, &client);
  Print(L"client " + std::to_wstring(client.right) + L"x" + std::to_wstring(client.bottom));
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  std::wstring frame = L"frame";
  if ((style & WS_CAPTION) == WS_CAPTION) frame += L" caption";
  if ((style & WS_SYSMENU) != 0) frame += L" sysmenu";
  if ((style & WS_MINIMIZEBOX) != 0) frame += L" minimize";
  if ((style & WS_MAXIMIZEBOX) != 0) frame += L" maximize";
  if ((style & WS_THICKFRAME) != 0) frame += L" sizeable";
  if ((exStyle & WS_EX_APPWINDOW) != 0) frame += L" appwindow";
  Print(frame);
  Print(std::wstring(L"owner ") + (GetWindow(window, GW_OWNER) == nullptr ? L"none" : L"some"));
  GUITHREADINFO thread{};
  thread.cbSize = sizeof thread;
  // The focus settles once the window is active.
  for (int i = 0; i < 20; ++i) {
    if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread) && thread.hwndFocus != nullptr) break;
    Sleep(100);
  }
  if (thread.hwndFocus != nullptr) Print(L"focus " + ClassOf(thread.hwndFocus) + L" " + TextOf(thread.hwndFocus));
  return 0;
}

int InspectMemo(const std::wstring& caption, std::size_t lines, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  HWND window = WaitTopLevel(caption, L"", timeoutMs);
  HWND edit = window != nullptr ? Child(window, L"Edit") : nullptr;
  if (edit == nullptr) return 1;
  std::vector<std::wstring> found;
  do {
    const std::wstring text = TextOf(edit);
    found.clear();
    std::size_t from = 0;
    while (!text.empty()) {
      const std::size_t end = text.find(L"\r\n", from);
      found.push_back(text.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from));
      if (end == std::wstring::npos) break;
      from = end + 2;
    }
    if (found.size() >= lines) break;
    Sleep(100);
  } while (GetTickCount() - start < timeoutMs);
  for (const auto& line : found) Print(L"line " + line);
  return found.size() >= lines ? 0 : 1;
}

int InspectErrorBox(DWORD timeoutMs) {
  HWND box = WaitTopLevel(L"", L"#32770", timeoutMs);
  if (box == nullptr) return 1;
  Print(L"caption " + TextOf(box));
  // The message is the static control that is not the icon.
  HWND text = GetDlgItem(box, 0xFFFF);
  std::wstring message = text != nullptr ? TextOf(text) : L"";
  for (std::size_t at = 0; (at = message.find(L"\r\n", at)) != std::wstring::npos;) message.replace(at, 2, L"\\r\\n");
  Print(L"text " + message);
  HWND owner = GetWindow(box, GW_OWNER);
  Print(L"owner " + (owner != nullptr ? TextOf(owner) : std::wstring(L"none")));
  Print(std::wstring(L"owner-enabled ") + (owner != nullptr && IsWindowEnabled(owner) ? L"yes" : L"no"));
  HWND ok = GetDlgItem(box, IDOK);
  Print(L"button " + (ok != nullptr ? TextOf(ok) : std::wstring(L"none")));
  if (ok == nullptr) return 1;
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
  return 0;
}

}  // namespace

int main() {
  // The wide command line: captions are not in the ANSI code page.
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr) return 2;
  const std::wstring command = argc > 1 ? argv[1] : L"";
  const auto number = [&](int at) { return static_cast<DWORD>(std::wcstoul(argv[at], nullptr, 10)); };
  if (command == L"window" && argc == 4) return InspectWindow(argv[2], number(3));
  if (command == L"memo" && argc == 5) return InspectMemo(argv[2], number(3), number(4));
  if (command == L"errorbox" && argc == 3) return InspectErrorBox(number(2));
  std::fputs("usage: kvarza-window-inspector window CAPTION MS | memo CAPTION LINES MS | errorbox MS\n", stderr);
  return 2;
}
