// TButton: a push button. A click, or Space or Enter while it has the focus, raises OnClick.
#pragma once

#include <utility>

#include "toolkit/Control.h"

namespace kvarza {

class TButton : public TControl {
 public:
  explicit TButton(TComponent* owner);

  const TNotifyEvent& OnClick() const noexcept { return FOnClick; }
  void SetOnClick(TNotifyEvent handler) { FOnClick = std::move(handler); }
  // Raises OnClick as a click by the user does (exceptions pass to the caller here).
  void Click();

 private:
  TButton(TComponent* owner, backend::IButtonPeer& peer);
  TNotifyEvent FOnClick;
};

}  // namespace kvarza
