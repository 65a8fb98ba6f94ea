// The control peers on Win32: each a child window of a standard class on its form.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/Backend.h"
#include "toolkit/win32/Win32Support.h"

namespace kvarza::win32 {

class TWin32Form;

class TWin32Control : public virtual backend::IControlPeer {
 public:
  ~TWin32Control() override;
  TWin32Control(const TWin32Control&) = delete;
  TWin32Control& operator=(const TWin32Control&) = delete;

  HWND Handle() const noexcept { return FHandle; }

  void SetName(const std::string& name) override { FName = name; }
  void SetBounds(const TRect& bounds) override;
  void SetText(const std::string& text) override;
  void SetVisible(bool visible) override;
  void SetFont(const TFont& font) override;
  void SetFocus() override;
  bool Focused() const override;

  // Whether Tab may stop here now.
  virtual bool CanTakeFocus() const;
  // The colours the control draws with (WM_CTLCOLOR*): sets them on dc and returns the
  // background brush, or nullptr for the system's own.
  virtual HBRUSH Colors(HDC dc);
  // A notification the control sent its form (WM_COMMAND).
  virtual void Command(WORD /*code*/) {}
  // Enter pressed while the control has the focus; true when it acted on it.
  virtual bool Enter() { return false; }

 protected:
  TWin32Control(TWin32Form& form, const wchar_t* className, DWORD style, DWORD exStyle);
  // A new window with other creation-time styles in place of the current one.
  void Recreate(DWORD style, DWORD exStyle);
  void SetWindowText(const std::wstring& text);
  const TFont& Font() const noexcept { return FFont; }
  HFONT FontHandle() const noexcept { return FFontHandle.Get(); }
  TWin32Form& Form() const noexcept { return FForm; }

 private:
  HWND Create(DWORD style, DWORD exStyle) const;

  TWin32Form& FForm;
  const wchar_t* FClassName;
  HWND FHandle = nullptr;
  std::string FName;
  TRect FBounds;
  std::wstring FText;
  TFont FFont;
  TGdiObject<HFONT> FFontHandle;
};

class TWin32Button final : public TWin32Control, public backend::IButtonPeer {
 public:
  explicit TWin32Button(TWin32Form& form);
  void SetOnClick(backend::TCallback onClick) override { FOnClick = std::move(onClick); }
  void Command(WORD code) override;
  bool Enter() override;

 private:
  backend::TCallback FOnClick;
};

class TWin32Memo final : public TWin32Control, public backend::IMemoPeer {
 public:
  explicit TWin32Memo(TWin32Form& form);
  void SetText(const std::string& text) override;
  void SetReadOnly(bool readOnly) override;
  void SetWordWrap(bool wordWrap) override;
  void SetScrollBars(TScrollStyle scrollBars) override;
  void SetColor(TColor color) override;
  void SetLines(const std::vector<std::string>& lines) override;
  void AppendLine(const std::string& line) override;
  HBRUSH Colors(HDC dc) override;

 private:
  DWORD Style() const;
  void Show();

  bool FReadOnly = false;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  TColor FColor = clWindow;
  TBrush FBrush;
  std::wstring FContent;
  std::size_t FLineCount = 0;
};

class TWin32ListBox final : public TWin32Control, public backend::IListBoxPeer {
 public:
  explicit TWin32ListBox(TWin32Form& form);
  void SetItemHeight(int height) override;
  void SetItems(const std::vector<std::string>& items) override;
};

class TWin32Label final : public TWin32Control, public backend::ILabelPeer {
 public:
  explicit TWin32Label(TWin32Form& form);
  void SetFocus() override {}
  bool Focused() const override { return false; }
  bool CanTakeFocus() const override { return false; }
  void SetAlignment(TAlignment alignment) override;
  void SetWordWrap(bool wordWrap) override;
  TSize TextExtent(const std::string& text) const override;
  HBRUSH Colors(HDC dc) override;

 private:
  void ApplyStyle();

  TAlignment FAlignment = taLeftJustify;
  bool FWordWrap = false;
};

}  // namespace kvarza::win32
