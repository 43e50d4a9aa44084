#pragma once

#include "config/OrderTicket.h"
#include "marketdata/DepthLink.h"

namespace kestrun {

// One depth subscription on TWS1, as a depth window holds it: asked for
// once, cancelled once, and asked for again after the link that carried it
// was lost.
class DepthSubscription {
 public:
  DepthSubscription(DepthLink& tws1, int rows) : tws1_(tws1), rows_(rows) {}

  void Request(int ticker_id, const ContractDescription& contract) {
    if (requested_) return;
    ticker_id_ = ticker_id;
    contract_ = contract;
    tws1_.requestMarketDepth(ticker_id_, contract_, rows_);
    requested_ = true;
  }
  void Cancel() {
    if (!requested_) return;
    tws1_.cancelMarketDepth(ticker_id_);
    requested_ = false;
  }
  // The link went down: the console dropped the subscription with it.
  void Lost() {
    resume_ = requested_;
    requested_ = false;
  }
  // The link is back: what was lost is asked for again.
  void Resume() {
    if (!resume_) return;
    resume_ = false;
    Request(ticker_id_, contract_);
  }
  bool requested() const { return requested_; }
  int tickerId() const { return ticker_id_; }

 private:
  DepthLink& tws1_;
  int rows_ = 0;
  int ticker_id_ = 0;
  ContractDescription contract_;
  bool requested_ = false;
  bool resume_ = false;
};

}  // namespace kestrun
