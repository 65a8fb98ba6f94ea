// TForm: a top-level window with its controls. The form keeps the window definition's
// properties and its controls' tab order; its peer is the window of the GUI system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/Bytes.h"
#include "rtl/Component.h"
#include "toolkit/Backend.h"
#include "toolkit/Graphics.h"

namespace kvarza {

class TApplication;
class TControl;

class TForm : public TComponent {
 public:
  // owner is the application or a component that the application owns.
  explicit TForm(TComponent* owner);
  ~TForm() override;

  // The component's name, also given to the window (tests find it by its name).
  void SetName(std::string name);

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(std::string caption);

  // Where the window's top-left corner goes with Position poDesigned.
  int Left() const noexcept { return FDesigned.X; }
  int Top() const noexcept { return FDesigned.Y; }
  void SetLeft(int left);
  void SetTop(int top);

  int ClientWidth() const noexcept { return FClientSize.Width; }
  int ClientHeight() const noexcept { return FClientSize.Height; }
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle style);
  TBorderIcons BorderIcons() const noexcept { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons icons);
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition position);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor color);

  // The form's font, also the font of every control with ParentFont on.
  const TFont& Font() const noexcept { return FFont; }
  void SetFont(const TFont& font);

  // The window icon as a Windows icon file (.ico); empty for the system's default icon.
  const TBytes& Icon() const noexcept { return FIcon; }
  void SetIcon(TBytes iconFile);

  bool Visible() const { return FPeer->Visible(); }
  // Shows the window and, when no control has the focus, gives it to the first control
  // in tab order that can take it.
  void Show();
  // Closes the window; closing the main form ends the application's message loop.
  void Close();

  int ControlCount() const noexcept { return static_cast<int>(FControls.size()); }
  TControl& Controls(int index) const { return *FControls.at(static_cast<std::size_t>(index)); }
  // The control that has the focus, or nullptr.
  TControl* ActiveControl() const;
  // Focuses the first control in tab order that can take the focus.
  void SelectFirst();

  TApplication& Application() const noexcept { return FApplication; }
  backend::IFormPeer& Peer() const noexcept { return *FPeer; }

 private:
  friend class TControl;
  void InsertControl(TControl& control);
  int TabPosition(const TControl& control) const;
  void MoveInTabOrder(TControl& control, int position);
  void UpdateTabOrder();
  void Closed();

  TApplication& FApplication;
  // The peer owns the controls' peers; controls never use theirs after this is gone.
  std::unique_ptr<backend::IFormPeer> FPeer;
  std::string FCaption;
  TPoint FDesigned;
  TSize FClientSize{300, 200};
  TFormBorderStyle FBorderStyle = bsSizeable;
  TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition FPosition = poDesigned;
  TColor FColor = clBtnFace;
  TFont FFont;
  TBytes FIcon;
  std::vector<TControl*> FControls;  // in creation order
  std::vector<TControl*> FTabList;   // the tab-stop controls in tab order
};

}  // namespace kvarza
