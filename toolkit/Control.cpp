/*
 * Keeps each control's state and passes every change to its peer. The constructor sends the
 * starting bounds and font, then registers with the form, which updates the tab order. The font
 * follows the form until SetFont turns ParentFont off.
 */
#include "toolkit/Control.h"

#include <utility>

#include "toolkit/Application.h"
#include "toolkit/Form.h"

namespace kvarza {

TForm& ParentFormOf(TComponent* owner) {
  // A null owner also fails the cast, so a control without any owner raises as well.
  auto* form = dynamic_cast<TForm*>(owner);
  if (form == nullptr) throw Exception("Control has no parent window");
  return *form;
}

TControl::TControl(TComponent* owner, backend::IControlPeer& peer, bool tabStop, const TRect& bounds)
    : TComponent(owner), FParent(ParentFormOf(owner)), FPeer(peer), FBounds(bounds), FTabStop(tabStop),
      FFont(FParent.Font()) {
  FPeer.SetBounds(FBounds);
  FPeer.SetFont(FFont);
  // Registering comes last, so the peer already has its bounds and font when the form adds it to
  // the tab order.
  FParent.InsertControl(*this);
}

void TControl::SetName(std::string name) {
  FPeer.SetName(name);
  TComponent::SetName(std::move(name));
}

void TControl::SetLeft(int left) { SetBounds(left, FBounds.Top, FBounds.Width, FBounds.Height); }
void TControl::SetTop(int top) { SetBounds(FBounds.Left, top, FBounds.Width, FBounds.Height); }
void TControl::SetWidth(int width) { SetBounds(FBounds.Left, FBounds.Top, width, FBounds.Height); }
void TControl::SetHeight(int height) { SetBounds(FBounds.Left, FBounds.Top, FBounds.Width, height); }

void TControl::SetBounds(int left, int top, int width, int height) {
  const TRect bounds{left, top, width, height};
  // An unchanged rectangle is not sent to the peer again.
  if (bounds == FBounds) return;
  FBounds = bounds;
  FPeer.SetBounds(FBounds);
}

void TControl::SetCaption(std::string caption) {
  FCaption = std::move(caption);
  FPeer.SetText(FCaption);
  AdjustSize();
}

void TControl::SetVisible(bool visible) {
  FVisible = visible;
  FPeer.SetVisible(visible);
}

int TControl::TabOrder() const { return FTabStop ? FParent.TabPosition(*this) : -1; }

void TControl::SetTabOrder(int tabOrder) {
  if (FTabStop) FParent.MoveInTabOrder(*this, tabOrder);
}

void TControl::SetFont(const TFont& font) {
  FParentFont = false;
  FFont = font;
  FPeer.SetFont(FFont);
  AdjustSize();
}

void TControl::SetParentFont(bool parentFont) {
  FParentFont = parentFont;
  if (FParentFont) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont) return;
  FFont = FParent.Font();
  FPeer.SetFont(FFont);
  AdjustSize();
}

void TControl::SetFocus() { FPeer.SetFocus(); }

// The callback captures the application, not the control, and hands handler to DispatchEvent.
// Whatever the handler throws is shown or dropped there and never reaches the peer.
backend::TCallback TControl::Guarded(std::function<void()> handler) {
  TApplication& application = FParent.Application();
  return [&application, handler = std::move(handler)] { application.DispatchEvent(handler); };
}

}  // namespace kvarza
