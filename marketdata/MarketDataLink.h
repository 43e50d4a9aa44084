#pragma once

#include <string_view>

namespace kestrun {

// The part of the TWS1 link that the ticker uses. The main window passes a
// CTwsMarketDataLink (marketdata/CTwsMarketDataLink.h) over its TWS1; tests
// pass a recorder.
class MarketDataLink {
 public:
  virtual ~MarketDataLink() = default;
  virtual bool IsConnected() const = 0;
  virtual void requestMarketData(int ticker_id, std::string_view symbol,
                                 std::string_view security_type, std::string_view expiry,
                                 double strike, std::string_view right, std::string_view multiplier,
                                 std::string_view exchange, std::string_view primary_exchange,
                                 std::string_view currency) = 0;
  virtual void cancelMarketData(int ticker_id) = 0;
  virtual void requestContractDetails(std::string_view symbol, std::string_view security_type,
                                      std::string_view expiry, double strike,
                                      std::string_view right, std::string_view multiplier,
                                      std::string_view exchange, std::string_view currency) = 0;
};

}  // namespace kestrun
