#pragma once

#include <string_view>

#include "broker/CTws.h"

namespace kestrun {

// The part of the TWS1 link that the ticker uses. The main window passes a
// CTwsMarketDataLink over its TWS1; tests pass a recorder.
class MarketDataLink {
 public:
  virtual ~MarketDataLink() = default;
  virtual bool IsConnected() const = 0;
  virtual void requestMarketData(int ticker_id, std::string_view symbol,
                                 std::string_view security_type, std::string_view expiry,
                                 double strike, std::string_view right,
                                 std::string_view multiplier, std::string_view exchange,
                                 std::string_view primary_exchange,
                                 std::string_view currency) = 0;
  virtual void cancelMarketData(int ticker_id) = 0;
  virtual void requestContractDetails(std::string_view symbol, std::string_view security_type,
                                      std::string_view expiry, double strike,
                                      std::string_view right, std::string_view multiplier,
                                      std::string_view exchange, std::string_view currency) = 0;
};

// The real thing: forwards to one console link.
class CTwsMarketDataLink final : public MarketDataLink {
 public:
  explicit CTwsMarketDataLink(CTws& tws) : tws_(tws) {}

  bool IsConnected() const override { return tws_.IsConnected(); }
  void requestMarketData(int ticker_id, std::string_view symbol, std::string_view security_type,
                         std::string_view expiry, double strike, std::string_view right,
                         std::string_view multiplier, std::string_view exchange,
                         std::string_view primary_exchange, std::string_view currency) override {
    tws_.requestMarketData(ticker_id, symbol, security_type, expiry, strike, right, multiplier,
                           exchange, primary_exchange, currency);
  }
  void cancelMarketData(int ticker_id) override { tws_.cancelMarketData(ticker_id); }
  void requestContractDetails(std::string_view symbol, std::string_view security_type,
                              std::string_view expiry, double strike, std::string_view right,
                              std::string_view multiplier, std::string_view exchange,
                              std::string_view currency) override {
    tws_.requestContractDetails(symbol, security_type, expiry, strike, right, multiplier, exchange,
                                currency);
  }

 private:
  CTws& tws_;
};

}  // namespace kestrun
