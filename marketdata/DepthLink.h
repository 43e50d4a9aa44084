#pragma once

#include "config/ContractDescription.h"

namespace kestrun {

// The depth requests of the TWS1 link, as the depth windows use them.
// CTwsMarketDataLink forwards them to the console; tests record them.
class DepthLink {
 public:
  virtual ~DepthLink() = default;
  virtual void requestMarketDepth(int ticker_id, const ContractDescription& contract, int rows) = 0;
  virtual void cancelMarketDepth(int ticker_id) = 0;
};

}  // namespace kestrun
