/*
 * Owns the plain depth window and the ladder, creates them on demand and passes market events to
 * whichever exist. Only one of them holds the depth subscription: opening one stands the other
 * down, and closing it hands the subscription back. A closed window is parked rather than deleted,
 * and is freed at a later open, contract change or teardown.
 */
#include "marketdata/DepthWindows.h"

namespace kestrun {

DepthWindows::DepthWindows(DepthContext& context, WindowHost& host, LadderTrading& trading)
    : c_(context), host_(host), trading_(trading) {}

// The host is still called from here, so it has to outlive this object.
DepthWindows::~DepthWindows() { DestroyAll(); }

void DepthWindows::FreeClosed() {
  closed_plain_.reset();
  closed_ladder_.reset();
}

void DepthWindows::OpenDepthWindow(DepthOpening opening) {
  FreeClosed();
  // The window the trader had open for the contract traded before.
  if (reopen_shown_) {
    reopen_shown_ = false;
    opening = DepthOpening::ByTrader;
  }
  if (c_.market.advancedDepth) {
    OpenLadder(opening);
  } else {
    OpenPlain();
  }
}

void DepthWindows::OpenLadder(DepthOpening opening) {
  if (ladder_) {
    host_.Show(*ladder_);
    ladder_->RefreshControls();
    host_.Raise(*ladder_);
    return;
  }
  if (!c_.market.HasQuoteAndTickSize()) {
    c_.status.AddStatusLine(kNotReady, StatusKind::Notice);
    return;
  }
  // Has to come before OnInitDialog, which subscribes for the new window: the console keeps one
  // subscription per ticker id.
  if (plain_) plain_->StandDownDepth();
  ladder_ = std::make_unique<CDoM>(c_, trading_, reported_book_left_);
  CDoM& w = *ladder_;
  w.on_hide = [this] {
    // A parked ladder keeps its callbacks, so ladder_ may already be empty when this runs.
    if (ladder_) host_.Hide(*ladder_);
  };
  w.on_close = [this] { CloseLadder(); };
  w.OnInitDialog();
  w.SetStaleMark(stale_mark_);
  host_.Create(w);
  Rect rect = host_.Geometry(w);
  // A ladder that has no place of its own yet is placed by the host,
  // beside the main window rather than over its buttons.
  const std::optional<int> left = c_.store.Stored(catalogue::kDOMleft);
  if (left) {
    const int top = c_.store.Read(catalogue::kDOMtop).value_or(catalogue::kDOMtop.default_value);
    host_.Move(w, *left, top);
    rect.left = *left;
    rect.top = top;
  }
  w.RememberRect(rect);
  // Opened by the ticker, the ladder subscribes and records in the
  // background until the trader asks for it.
  if (opening == DepthOpening::ByTrader) {
    host_.Show(w);
    host_.Raise(w);
  }
}

void DepthWindows::OpenPlain() {
  if (plain_) {
    host_.Show(*plain_);
    plain_->RefreshControls();
    host_.Raise(*plain_);
    return;
  }
  if (ladder_) ladder_->StandDownDepth();
  plain_ = std::make_unique<CDlgMktDepth>(c_);
  CDlgMktDepth& w = *plain_;
  w.on_hide = [this] {
    if (plain_) host_.Hide(*plain_);
  };
  w.on_close = [this] { ClosePlain(); };
  w.OnInitDialog();
  host_.Create(w);
  host_.Show(w);
}

void DepthWindows::CloseLadder() {
  if (!ladder_) return;
  CDoM& w = *ladder_;
  const Rect rect = host_.Geometry(w);
  // An all-zero rectangle is taken as no geometry, and the remembered one is kept.
  if (rect.width > 0 || rect.height > 0 || rect.left != 0 || rect.top != 0) w.RememberRect(rect);
  host_.Destroy(w);
  w.OnDestroy();
  // Closing can be started by the window's own on_close, so deleting it here would destroy an
  // object whose method is still running.
  closed_ladder_ = std::move(ladder_);
  // Comes after OnDestroy has ended the ladder's subscription, so the two never overlap. During
  // teardown it is skipped, or the plain window would subscribe just before being closed itself.
  if (plain_ && !destroying_) plain_->TakeBackDepth();
}

void DepthWindows::ClosePlain() {
  if (!plain_) return;
  host_.Destroy(*plain_);
  plain_->OnDestroy();
  closed_plain_ = std::move(plain_);
  if (ladder_ && !destroying_) ladder_->TakeBackDepth();
}

void DepthWindows::DestroyAll() {
  destroying_ = true;
  FreeClosed();
  CloseLadder();
  ClosePlain();
  FreeClosed();
  destroying_ = false;
}

void DepthWindows::OnMarketDepth(int ticker_id, int position, int operation, int side, double price,
                                 int size) {
  // Both windows get each row, so the one standing down can follow the other's stream.
  if (plain_) plain_->OnDepth(ticker_id, position, {}, operation, side, price, size);
  if (ladder_) ladder_->OnDepth(ticker_id, position, {}, operation, side, price, size);
}

void DepthWindows::OnBidChanged(double bid) {
  if (ladder_) ladder_->OnBidChanged(bid);
}

void DepthWindows::OnAskChanged(double ask) {
  if (ladder_) ladder_->OnAskChanged(ask);
}

void DepthWindows::OnLast(double last, Color trend) {
  if (ladder_) ladder_->OnLast(last, trend);
}

void DepthWindows::OnTrade(double last, int size, std::string_view size_text) {
  if (ladder_) ladder_->OnTrade(last, size, size_text);
}

std::optional<int> DepthWindows::LadderBookSize(double price, bool bid_side) const {
  if (!ladder_) return std::nullopt;
  return ladder_->BookSizeAt(price, bid_side);
}

void DepthWindows::StoreBookAtEntry(int size, bool bid_side) {
  if (ladder_) ladder_->StoreBookAtEntry(size, bid_side);
}

void DepthWindows::ClearLadderBookSizes() {
  if (ladder_) ladder_->ClearBookAtEntry();
}

void DepthWindows::SetLadderStatus(std::string_view text) {
  if (ladder_) ladder_->SetInfoText(text);
}

void DepthWindows::OnContractChanged() {
  FreeClosed();
  // Leaves reopen_shown_ as it was, so a second contract change before the next opening does not
  // forget that a window was visible.
  if (!ladder_ && !plain_) return;
  // Visibility has to be read before DestroyAll. The next OpenDepthWindow uses the flag once, and
  // shows even a ladder opened by the ticker.
  reopen_shown_ = (ladder_ && host_.IsVisible(*ladder_)) || (plain_ && host_.IsVisible(*plain_));
  DestroyAll();
}

void DepthWindows::SetStaleMark(std::string_view mark) {
  // Kept even without a ladder, so that one opened later starts with the current mark.
  stale_mark_ = std::string(mark);
  if (ladder_) ladder_->SetStaleMark(mark);
}

void DepthWindows::OnTws1ConnectionLost() {
  if (plain_) plain_->OnDepthLost();
  if (ladder_) ladder_->OnDepthLost();
}

void DepthWindows::OnTws1Connected() {
  if (plain_) plain_->ResumeDepth();
  if (ladder_) ladder_->ResumeDepth();
}

}  // namespace kestrun
