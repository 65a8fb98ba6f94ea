/*
 * Builds a button on its owner form's peer and routes the peer's click through the application's
 * guard into OnClick.
 */
#include "toolkit/Button.h"

#include "toolkit/Form.h"

namespace kvarza {

TButton::TButton(TComponent* owner) : TButton(owner, ParentFormOf(owner).Peer().CreateButton()) {}

TButton::TButton(TComponent* owner, backend::IButtonPeer& peer)
    : TControl(owner, peer, true, TRect{0, 0, 75, 25}) {
  peer.SetOnClick(Guarded([this] { Click(); }));
}

void TButton::Click() {
  if (FOnClick) FOnClick(*this);
}

}  // namespace kvarza
