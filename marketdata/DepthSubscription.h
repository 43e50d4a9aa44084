#pragma once

#include "config/ContractDescription.h"
#include "marketdata/DepthLink.h"

namespace kestrun {

// One depth subscription on TWS1, as a depth window holds it: asked for
// once, cancelled once, asked for again after the link that carried it was
// lost, and stood down while the other depth window holds the ticker's one
// subscription.
class DepthSubscription {
 public:
  DepthSubscription(DepthLink& tws1, int rows) : tws1_(tws1), rows_(rows) {}

  void Request(int ticker_id, const ContractDescription& contract) {
    if (state_ == State::Requested) return;
    ticker_id_ = ticker_id;
    contract_ = contract;
    tws1_.requestMarketDepth(ticker_id_, contract_, rows_);
    state_ = State::Requested;
  }
  void Cancel() {
    if (state_ == State::Requested) tws1_.cancelMarketDepth(ticker_id_);
    state_ = State::None;
  }
  // The link went down: the console dropped the subscription with it.
  void Lost() {
    if (state_ == State::Requested) state_ = State::Lost;
    link_down_ = true;
  }
  // The link is back: what was lost is asked for again.
  void Resume() {
    link_down_ = false;
    if (state_ == State::Lost) Request(ticker_id_, contract_);
  }
  // The other window takes the ticker's subscription (a console keeps one per
  // ticker id); this one waits until the other is gone.
  void StandDown() {
    if (state_ == State::Requested) tws1_.cancelMarketDepth(ticker_id_);
    if (state_ != State::None) state_ = State::StoodDown;
  }
  // While the link is down, taking back waits for it like a lost one.
  void TakeBack() {
    if (state_ != State::StoodDown) return;
    if (link_down_) {
      state_ = State::Lost;
      return;
    }
    Request(ticker_id_, contract_);
  }
  bool requested() const { return state_ == State::Requested; }
  int tickerId() const { return ticker_id_; }

 private:
  enum class State { None, Requested, Lost, StoodDown };
  DepthLink& tws1_;
  int rows_ = 0;
  int ticker_id_ = 0;
  ContractDescription contract_;
  State state_ = State::None;
  bool link_down_ = false;
};

}  // namespace kestrun
