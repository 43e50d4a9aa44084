#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Palette.h"
#include "marketdata/CDlgMktDepth.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthContext.h"
#include "marketdata/LadderTrading.h"
#include "platform/WindowHost.h"

namespace kestrun {

// Who asks for the depth display: the trader's button shows it, the
// ticker's own start-up opens it in the background.
enum class DepthOpening { ByTrader, Automatic };

// The main window's two depth displays, at most one of each: the plain depth
// window and the price ladder. Opens them by the advanced depth flag, routes
// TWS1's depth events and market data to whichever is open, and owns their
// life from creation to destruction.
class DepthWindows {
 public:
  static constexpr std::string_view kNotReady = "Ticker not ready for DOM";

  DepthWindows(DepthContext& context, WindowHost& host, LadderTrading& trading);
  ~DepthWindows();
  DepthWindows(const DepthWindows&) = delete;
  DepthWindows& operator=(const DepthWindows&) = delete;

  void OpenDepthWindow(DepthOpening opening);
  // TWS1's marketDepth event.
  void OnMarketDepth(int ticker_id, int position, int operation, int side, double price, int size);

  // The tick processor's ladder hooks.
  void OnBidChanged(double bid);
  void OnAskChanged(double ask);
  void OnLast(double last, Color trend);
  void OnTrade(double last, int size, std::string_view size_text);

  // Order entry and order status: the ladder's book at the entry price.
  std::optional<int> LadderBookSize(double price, bool bid_side) const;
  void StoreBookAtEntry(int size, bool bid_side);
  void ClearLadderBookSizes();
  // The ladder's info box, where the ladder is open.
  void SetLadderStatus(std::string_view text);
  // The quotes' stale mark ("" while fresh), shown by the ladder as the
  // main window shows it; a ladder opened later starts with it.
  void SetStaleMark(std::string_view mark);
  // The traded contract changes: the old contract's book is cancelled and
  // its windows close; the next opening (the new ticker's, once it has
  // quotes) opens them on the new contract, shown if they were shown.
  void OnContractChanged();

  // TWS1's link: lost (the subscriptions are gone with it) and back.
  void OnTws1ConnectionLost();
  void OnTws1Connected();

  // The main window's destruction.
  void DestroyAll();

  CDlgMktDepth* depthWindow() { return plain_.get(); }
  CDoM* ladder() { return ladder_.get(); }

 private:
  void OpenLadder(DepthOpening opening);
  void OpenPlain();
  void CloseLadder();
  void ClosePlain();
  void FreeClosed();

  DepthContext& c_;
  WindowHost& host_;
  LadderTrading& trading_;
  std::unique_ptr<CDlgMktDepth> plain_;
  std::unique_ptr<CDoM> ladder_;
  std::string stale_mark_;
  bool reopen_shown_ = false;
  // Closed from one of their own handlers: freed at the next call from outside.
  std::unique_ptr<CDlgMktDepth> closed_plain_;
  std::unique_ptr<CDoM> closed_ladder_;
  // The last "Bid Left"/"Ask Left" figure reported, for the whole run.
  int reported_book_left_ = 0;
  // Both windows go at once: neither takes the subscription back.
  bool destroying_ = false;
};

}  // namespace kestrun
