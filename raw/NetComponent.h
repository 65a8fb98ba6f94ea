// TNetComponent: the base of every socket component. Each one keeps the process's socket
// stack alive from its creation to its destruction.
#pragma once

#include "raw/SocketStack.h"
#include "rtl/Component.h"

namespace kvarza {

class TNetComponent : public TComponent {
 public:
  explicit TNetComponent(TComponent* owner = nullptr) : TComponent(owner) { TSocketStack::AddUse(); }
  ~TNetComponent() override { TSocketStack::ReleaseUse(); }
};

}  // namespace kvarza
