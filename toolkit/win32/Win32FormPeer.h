// The form peer on Win32: a top-level window of our own class holding the controls.
#pragma once

#include <windows.h>

#include <memory>
#include <vector>

#include "toolkit/Backend.h"
#include "toolkit/win32/Win32ControlPeers.h"
#include "toolkit/win32/Win32Support.h"

namespace kvarza::win32 {

class TWin32Form final : public backend::IFormPeer {
 public:
  // owner: the window that owns this one (none for a window with its own task-bar button).
  explicit TWin32Form(HWND owner);
  ~TWin32Form() override;
  TWin32Form(const TWin32Form&) = delete;
  TWin32Form& operator=(const TWin32Form&) = delete;

  // The form whose top-level window is handle, or nullptr.
  static TWin32Form* FromHandle(HWND handle);
  static void RegisterClass();

  HWND Handle() const noexcept { return FHandle; }
  HBRUSH Brush() const noexcept { return FBrush.Get(); }
  // The main form in task-bar mode: no owner, and a task-bar button of its own.
  void SetOwnTaskBarButton();
  // Gives control the focus now if the form is active, else when it becomes active.
  void FocusControl(TWin32Control& control);
  // Keyboard handling of the form before the message is dispatched: Tab and Shift+Tab
  // walk the tab order, Enter acts on the focused control. True when the key was used.
  bool PreTranslateKey(const MSG& message);

  void SetName(const std::string& name) override { FName = name; }
  void SetCaption(const std::string& caption) override;
  void SetClientSize(const TSize& size) override;
  void SetBorderStyle(TFormBorderStyle style) override;
  void SetBorderIcons(TBorderIcons icons) override;
  void SetPosition(TPosition position, const TPoint& designed) override;
  void SetColor(TColor color) override;
  void SetIcon(std::span<const std::uint8_t> iconFile) override;
  void SetTabOrder(const std::vector<backend::IControlPeer*>& order) override;
  void SetOnClose(backend::TCallback onClose) override { FOnClose = std::move(onClose); }
  void Show() override;
  void Close() override;
  bool Visible() const override;
  backend::IButtonPeer& CreateButton() override;
  backend::IMemoPeer& CreateMemo() override;
  backend::IListBoxPeer& CreateListBox() override;
  backend::ILabelPeer& CreateLabel() override;

 private:
  static LRESULT CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  DWORD Style() const;
  DWORD ExStyle() const;
  void ApplyFrame();
  TWin32Control* ControlOf(HWND handle) const;
  template <class Peer>
  Peer& Adopt();

  HWND FHandle = nullptr;
  std::string FName;
  TSize FClientSize{};
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = poDesigned;
  TPoint FDesigned{};
  bool FPlaced = false;
  bool FOwnTaskBarButton = false;
  TBrush FBrush;
  HICON FSmallIcon = nullptr;
  HICON FLargeIcon = nullptr;
  backend::TCallback FOnClose;
  std::vector<std::unique_ptr<TWin32Control>> FControls;
  std::vector<TWin32Control*> FTabOrder;
  TWin32Control* FFocus = nullptr;
};

}  // namespace kvarza::win32
