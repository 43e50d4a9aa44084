#include "trading/CDlgSLEntry.h"

#include <string>

#include "kit/ControlBuilders.h"

namespace kestrun {

CDlgSLEntry::CDlgSLEntry(Speaker& speaker, Start start)
    : start_(start),
      limit_(controls(), kLimitEdit, kLimitTrackbar, speaker),
      stop_(controls(), kStopEdit, kStopTrackbar, speaker) {
  SetCaption(std::string(kTitle));
  ControlSet& c = controls();
  c.Add(PriceEdit(kLimitEdit, "Limit Price"));
  c.Add(PriceTrackbar(kLimitTrackbar));
  c.Add(PriceEdit(kStopEdit, "Stop Price (Trigger price for LIT and MIT orders)"));
  c.Add(PriceTrackbar(kStopTrackbar));
  c.Add(controls::Button(kAdjust, "Adjust", "Adjust Prices"));
  c.Add(controls::Button(kAdjustAndClose, "Adjust && Close", "Adjust Prices & Close"));
  c.Add(controls::Button(kCancelOrder, "Cancel Order", "Cancel Open Order"));
  c.Add(controls::Button(kJustClose, "Close", "Just Close (no price update)"));
  c.on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
}

void CDlgSLEntry::OnInitDialog() {
  const double p = start_.reference;
  for (PriceField* field : {&limit_, &stop_}) {
    field->Configure(p - start_.span, p + start_.span, start_.tick, kDecimals);
  }
  limit_.SetPrice(start_.limit);
  stop_.SetPrice(p);
}

bool CDlgSLEntry::Apply() {
  // Both prices as typed, or nothing: a refused one keeps the window open
  // on it, and the entry keeps the prices it had.
  const bool limit_taken = limit_.Commit().has_value();
  const bool stop_taken = stop_.Commit(limit_taken).has_value();
  if (!limit_taken || !stop_taken) return false;
  // Copies: the owner's work may close this window.
  const std::string limit(limit_.Text());
  const std::string stop(stop_.Text());
  if (on_apply) on_apply(limit, stop);
  return true;
}

void CDlgSLEntry::Close() {
  if (on_close) on_close();
}

void CDlgSLEntry::OnControlEvent(const ControlEvent& e) {
  if (limit_.OnControlEvent(e) || stop_.OnControlEvent(e)) return;
  if (e.action == ControlAction::KeyEnter) {
    controls().Act({kAdjustAndClose, ControlAction::Click});
    return;
  }
  if (e.action == ControlAction::KeyEscape) {
    controls().Act({kCancelOrder, ControlAction::Click});
    return;
  }
  if (e.action != ControlAction::Click) return;
  switch (e.id) {
    case kAdjust:
      Apply();
      return;
    case kAdjustAndClose:
      if (Apply()) Close();
      return;
    case kCancelOrder:
      if (on_cancel_orders) on_cancel_orders();
      Close();
      return;
    case kJustClose:
      Close();
      return;
    default:
      return;
  }
}

}  // namespace kestrun
