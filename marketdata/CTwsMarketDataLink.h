/*
 * Lets the market data and depth code talk to a CTws connection through two narrow interfaces.
 * Calls pass straight through in the caller's thread of control: nothing is queued, remembered or
 * checked against the connection state first, so a caller that cares has to ask IsConnected
 * itself. One object serves both interfaces, so quotes and depth share the same connection.
 */
#pragma once

#include <string_view>

#include "broker/CTws.h"
#include "marketdata/DepthLink.h"
#include "marketdata/MarketDataLink.h"

namespace kestrun {

// The real thing: forwards to one console link (market data and depth).
class CTwsMarketDataLink final : public MarketDataLink, public DepthLink {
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
  // Unpacks the contract because CTws takes its fields one by one; their order here has to follow
  // that parameter list, since neighbouring text fields could be swapped without a type error.
  void requestMarketDepth(int ticker_id, const ContractDescription& c, int rows) override {
    tws_.requestMarketDepth(ticker_id, c.symbol, c.securityType, c.expiry, c.strike, c.right,
                            c.multiplier, c.exchange, c.currency, rows);
  }
  void cancelMarketDepth(int ticker_id) override { tws_.cancelMarketDepth(ticker_id); }
  void requestContractDetails(std::string_view symbol, std::string_view security_type,
                              std::string_view expiry, double strike, std::string_view right,
                              std::string_view multiplier, std::string_view exchange,
                              std::string_view currency) override {
    tws_.requestContractDetails(symbol, security_type, expiry, strike, right, multiplier, exchange,
                                currency);
  }

 private:
  // Not owned: the CTws object has to outlive this one.
  CTws& tws_;
};

}  // namespace kestrun
