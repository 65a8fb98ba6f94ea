// TRawClient: the raw socket component as it is placed and configured; it only publishes
// the settings of TRawBase.
#pragma once

#include "raw/RawBase.h"

namespace kvarza {

class TRawClient : public TRawBase {
 public:
  using TRawBase::TRawBase;
};

}  // namespace kvarza
