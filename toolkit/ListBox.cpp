/*
 * Builds a list box on a peer from its parent form, shares that peer with Items, and sends the
 * item height to it at construction and on each change.
 */
#include "toolkit/ListBox.h"

#include "toolkit/Form.h"

namespace kvarza {

TListBox::TListBox(TComponent* owner) : TListBox(owner, ParentFormOf(owner).Peer().CreateListBox()) {}

TListBox::TListBox(TComponent* owner, backend::IListBoxPeer& peer)
    : TControl(owner, peer, true, TRect{0, 0, 121, 97}), FPeer(peer), FItems(peer) {
  FPeer.SetItemHeight(FItemHeight);
}

void TListBox::SetItemHeight(int height) {
  FItemHeight = height;
  FPeer.SetItemHeight(height);
}

}  // namespace kvarza
