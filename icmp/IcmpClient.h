// TIcmpClient: the echo client as a window places it; all behaviour is TCustomIcmpClient's.
#pragma once

#include "icmp/CustomIcmpClient.h"

namespace kvarza {

class TIcmpClient : public TCustomIcmpClient {
 public:
  using TCustomIcmpClient::TCustomIcmpClient;
};

}  // namespace kvarza
