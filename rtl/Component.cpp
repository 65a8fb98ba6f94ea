#include "rtl/Component.h"

namespace kvarza {

TComponent::~TComponent() {
  // Last created, first destroyed, so that later components may use earlier ones.
  while (!FComponents.empty()) FComponents.pop_back();
}

}  // namespace kvarza
