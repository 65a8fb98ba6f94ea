// TMemo: a multi-line text area. Its Lines are the text; ReadOnly leaves them selectable
// and copyable but not editable by the user.
#pragma once

#include <string>

#include "toolkit/Control.h"
#include "toolkit/Strings.h"

namespace kvarza {

class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* owner);

  TStrings& Lines() noexcept { return FLines; }
  const TStrings& Lines() const noexcept { return FLines; }
  // The caption of a memo is its whole text (Lines.Text).
  std::string Caption() const override { return FLines.Text(); }
  void SetCaption(std::string caption) override { FLines.SetText(caption); }

  bool ReadOnly() const noexcept { return FReadOnly; }
  void SetReadOnly(bool readOnly);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool wordWrap);
  TScrollStyle ScrollBars() const noexcept { return FScrollBars; }
  void SetScrollBars(TScrollStyle scrollBars);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor color);

 private:
  // The lines, passing every change to the peer.
  class TMemoStrings : public TStrings {
   public:
    explicit TMemoStrings(backend::IMemoPeer& peer) : FPeer(peer) {}

   protected:
    void Appended(int index) override { FPeer.AppendLine(Strings(index)); }
    void Changed() override { FPeer.SetLines(ToVector()); }

   private:
    backend::IMemoPeer& FPeer;
  };

  TMemo(TComponent* owner, backend::IMemoPeer& peer);
  backend::IMemoPeer& FPeer;
  TMemoStrings FLines;
  bool FReadOnly = false;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  TColor FColor = clWindow;
};

}  // namespace kvarza
