/*
 * Creates a label on a peer from its parent form and keeps that peer in step with alignment and
 * word wrap. With AutoSize on and wrapping off, AdjustSize sizes the label to the peer's measure
 * of its caption.
 */
#include "toolkit/Label.h"

#include "toolkit/Form.h"

namespace kvarza {

TLabel::TLabel(TComponent* owner) : TLabel(owner, ParentFormOf(owner).Peer().CreateLabel()) {}

TLabel::TLabel(TComponent* owner, backend::ILabelPeer& peer)
    : TControl(owner, peer, false, TRect{0, 0, 31, 13}), FPeer(peer) {
  FPeer.SetAlignment(FAlignment);
  FPeer.SetWordWrap(FWordWrap);
}

void TLabel::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  FPeer.SetAlignment(alignment);
}

void TLabel::SetAutoSize(bool autoSize) {
  FAutoSize = autoSize;
  AdjustSize();
}

void TLabel::SetWordWrap(bool wordWrap) {
  FWordWrap = wordWrap;
  FPeer.SetWordWrap(wordWrap);
  AdjustSize();
}

void TLabel::AdjustSize() {
  // A wrapping label keeps the box it was given: its lines depend on that width.
  if (!FAutoSize || FWordWrap) return;
  const TSize extent = FPeer.TextExtent(Caption());
  // Left and Top are kept, so the label grows or shrinks from its top-left corner.
  SetBounds(Left(), Top(), extent.Width, extent.Height);
}

}  // namespace kvarza
