/*
 * Builds a memo on a peer from its parent form and shares that peer with Lines. It pushes the
 * read-only, word-wrap, scroll-bar and colour settings to the peer in the constructor and again in
 * each setter, so the peer always matches the stored fields.
 */
#include "toolkit/Memo.h"

#include "toolkit/Form.h"

namespace kvarza {

TMemo::TMemo(TComponent* owner) : TMemo(owner, ParentFormOf(owner).Peer().CreateMemo()) {}

TMemo::TMemo(TComponent* owner, backend::IMemoPeer& peer)
    : TControl(owner, peer, true, TRect{0, 0, 185, 89}), FPeer(peer), FLines(peer) {
  FPeer.SetReadOnly(FReadOnly);
  FPeer.SetWordWrap(FWordWrap);
  FPeer.SetScrollBars(FScrollBars);
  FPeer.SetColor(FColor);
}

void TMemo::SetReadOnly(bool readOnly) {
  FReadOnly = readOnly;
  FPeer.SetReadOnly(readOnly);
}

void TMemo::SetWordWrap(bool wordWrap) {
  FWordWrap = wordWrap;
  FPeer.SetWordWrap(wordWrap);
}

void TMemo::SetScrollBars(TScrollStyle scrollBars) {
  FScrollBars = scrollBars;
  FPeer.SetScrollBars(scrollBars);
}

void TMemo::SetColor(TColor color) {
  FColor = color;
  FPeer.SetColor(color);
}

}  // namespace kvarza
