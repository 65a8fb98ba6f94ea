// TControl: what every control on a form has: its rectangle on the form's client area,
// caption, visibility, place in the tab order and font. The state lives here; every
// change is passed on to the control's peer in the backend.
#pragma once

#include <functional>
#include <string>

#include "rtl/Component.h"
#include "toolkit/Backend.h"
#include "toolkit/Graphics.h"

namespace kvarza {

class TForm;

// An event with the component that raised it.
using TNotifyEvent = std::function<void(TComponent& Sender)>;

class TControl : public TComponent {
 public:
  // The component's name, also given to the peer (tests find the widget by it).
  void SetName(std::string name);

  int Left() const noexcept { return FBounds.Left; }
  int Top() const noexcept { return FBounds.Top; }
  int Width() const noexcept { return FBounds.Width; }
  int Height() const noexcept { return FBounds.Height; }
  void SetLeft(int left);
  void SetTop(int top);
  void SetWidth(int width);
  void SetHeight(int height);
  void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const noexcept { return FBounds; }

  virtual std::string Caption() const { return FCaption; }
  virtual void SetCaption(std::string caption);

  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool visible);

  // Only controls that can take the focus (not labels) have a place in the tab order:
  // TabOrder is that place (0 = first), -1 for the others. Setting it moves the control
  // there and shifts the controls behind it, so the places stay 0, 1, 2, ...
  bool TabStop() const noexcept { return FTabStop; }
  int TabOrder() const;
  void SetTabOrder(int tabOrder);

  // The font; with ParentFont on it is the form's and follows it. Setting a font turns
  // ParentFont off.
  const TFont& Font() const noexcept { return FFont; }
  void SetFont(const TFont& font);
  bool ParentFont() const noexcept { return FParentFont; }
  void SetParentFont(bool parentFont);

  TForm& Parent() const noexcept { return FParent; }
  bool CanFocus() const noexcept { return FTabStop && FVisible; }
  bool Focused() const { return FPeer.Focused(); }
  void SetFocus();

 protected:
  // owner must be the form the control is placed on.
  TControl(TComponent* owner, backend::IControlPeer& peer, bool tabStop, const TRect& bounds);

  // A callback for the peer that runs handler under the application's exception guard.
  backend::TCallback Guarded(std::function<void()> handler);

  // The caption or the font changed: for controls that size themselves to their text.
  virtual void AdjustSize() {}

 private:
  friend class TForm;
  void ParentFontChanged();

  TForm& FParent;
  backend::IControlPeer& FPeer;
  TRect FBounds;
  std::string FCaption;
  bool FVisible = true;
  bool FTabStop;
  TFont FFont;
  bool FParentFont = true;
};

// The owner of a control as the form it is placed on; raises an Exception when the owner
// is not a form.
TForm& ParentFormOf(TComponent* owner);

}  // namespace kvarza
