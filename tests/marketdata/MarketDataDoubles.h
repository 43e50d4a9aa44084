#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/Format.h"
#include "marketdata/MarketDataLink.h"
#include "status/StatusReporter.h"

namespace kestrun::testing {

// Records the status and log lines a test provokes.
class RecordingStatus final : public StatusReporter {
 public:
  void AddStatusLine(std::string_view text, StatusKind kind) override {
    lines.emplace_back(std::string(text), kind);
  }
  void WriteLog(std::string_view text) override {
    log.emplace_back(text);
    if (also_log) also_log(text, LogKind::General);
  }
  void WriteTradeLog(std::string_view text) override {
    trade_log.emplace_back(text);
    if (also_log) also_log(text, LogKind::Trade);
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& [text, kind] : lines) out.push_back(text);
    return out;
  }
  void Clear() {
    lines.clear();
    log.clear();
    trade_log.clear();
  }

  std::vector<std::pair<std::string, StatusKind>> lines;
  std::vector<std::string> log;
  std::vector<std::string> trade_log;
  // Where log lines go as well (a benchmark writes them to real files).
  enum class LogKind { General, Trade };
  std::function<void(std::string_view text, LogKind kind)> also_log;
};

// Stands in for TWS1: a connected flag, and every request as one text line.
class RecordingMarketDataLink final : public MarketDataLink {
 public:
  bool IsConnected() const override { return connected; }
  void requestMarketData(int ticker_id, std::string_view symbol, std::string_view security_type,
                         std::string_view expiry, double strike, std::string_view right,
                         std::string_view multiplier, std::string_view exchange,
                         std::string_view primary_exchange, std::string_view currency) override {
    calls.push_back(Format("requestMarketData %i %s|%s|%s|%g|%s|%s|%s|%s|%s", ticker_id,
                           std::string(symbol).c_str(), std::string(security_type).c_str(),
                           std::string(expiry).c_str(), strike, std::string(right).c_str(),
                           std::string(multiplier).c_str(), std::string(exchange).c_str(),
                           std::string(primary_exchange).c_str(), std::string(currency).c_str()));
  }
  void cancelMarketData(int ticker_id) override {
    calls.push_back(Format("cancelMarketData %i", ticker_id));
  }
  void requestContractDetails(std::string_view symbol, std::string_view security_type,
                              std::string_view expiry, double strike, std::string_view right,
                              std::string_view multiplier, std::string_view exchange,
                              std::string_view currency) override {
    calls.push_back(Format("requestContractDetails %s|%s|%s|%g|%s|%s|%s|%s",
                           std::string(symbol).c_str(), std::string(security_type).c_str(),
                           std::string(expiry).c_str(), strike, std::string(right).c_str(),
                           std::string(multiplier).c_str(), std::string(exchange).c_str(),
                           std::string(currency).c_str()));
  }

  bool connected = true;
  std::vector<std::string> calls;
};

}  // namespace kestrun::testing
