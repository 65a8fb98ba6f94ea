// TLabel: a static text drawn on its form. With AutoSize on (the default) a label that
// does not wrap takes the size of its text, its left edge staying where it is.
#pragma once

#include "toolkit/Control.h"

namespace kvarza {

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool autoSize);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool wordWrap);

 protected:
  void AdjustSize() override;

 private:
  TLabel(TComponent* owner, backend::ILabelPeer& peer);
  backend::ILabelPeer& FPeer;
  TAlignment FAlignment = taLeftJustify;
  bool FAutoSize = true;
  bool FWordWrap = false;
};

}  // namespace kvarza
