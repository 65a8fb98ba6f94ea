// TListBox: a list of texts, one per row, in Items.
#pragma once

#include "toolkit/Control.h"
#include "toolkit/Strings.h"

namespace kvarza {

class TListBox : public TControl {
 public:
  explicit TListBox(TComponent* owner);

  TStrings& Items() noexcept { return FItems; }
  const TStrings& Items() const noexcept { return FItems; }
  int ItemHeight() const noexcept { return FItemHeight; }
  void SetItemHeight(int height);

 private:
  // Items that resend the whole list to the peer on every change, appends included, so the peer
  // always shows the same rows as the list.
  class TListBoxStrings : public TStrings {
   public:
    explicit TListBoxStrings(backend::IListBoxPeer& peer) : FPeer(peer) {}

   protected:
    void Appended(int /*index*/) override { FPeer.SetItems(ToVector()); }
    void Changed() override { FPeer.SetItems(ToVector()); }

   private:
    backend::IListBoxPeer& FPeer;
  };

  TListBox(TComponent* owner, backend::IListBoxPeer& peer);
  backend::IListBoxPeer& FPeer;
  TListBoxStrings FItems;
  // Matches QtListBoxPeer's own default of 13, and is sent to the peer in the constructor.
  int FItemHeight = 13;
};

}  // namespace kvarza
