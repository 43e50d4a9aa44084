#include "trading/CDlgSLExits.h"

#include <string>

#include "kit/ControlBuilders.h"
#include "kit/Format.h"
#include "trading/TradingContext.h"

namespace kestrun {

namespace {

constexpr std::array<const char*, CDlgSLExits::kRows> kCheckCaptions{
    "Fix./Trail. Stop", "Limit Target1", "Limit Target2", "Limit Target3"};
constexpr std::array<const char*, CDlgSLExits::kRows> kApplyCaptions{"S", "L1", "L2", "L3"};
constexpr std::array<const char*, CDlgSLExits::kRows> kApplyTips{"Apply STOP", "Apply LIMIT1",
                                                                 "Apply LIMIT2", "Apply LIMIT3"};

}  // namespace

CDlgSLExits::CDlgSLExits(Speaker& speaker, Start start)
    : start_(start),
      fields_{PriceField(controls(), kEdit[0], kTrackbar[0], speaker),
              PriceField(controls(), kEdit[1], kTrackbar[1], speaker),
              PriceField(controls(), kEdit[2], kTrackbar[2], speaker),
              PriceField(controls(), kEdit[3], kTrackbar[3], speaker)} {
  SetCaption(std::string(kTitle));
  ControlSet& c = controls();
  for (int row = 0; row < kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    c.Add(controls::Make(kCheck[r], ControlKind::CheckBox, kCheckCaptions[r]));
    c.Add(PriceEdit(kEdit[r], ""));
    c.Add(PriceTrackbar(kTrackbar[r]));
    c.Add(controls::Button(kApply[r], kApplyCaptions[r], kApplyTips[r]));
    if (row > 0) {
      c.Add(controls::Button(kCancel[r], Format("Cancel%i", row),
                             Format("Cancel Limit Order%i", row)));
    }
  }
  c.Add(
      controls::Button(kApplyAllAndClose, "Apply all && Close", "Apply Stop&Limit and then close"));
  c.Add(controls::Button(kClose, "Close", "Close this dialog"));
  c.on_event = [this](const ControlEvent& e) { OnControlEvent(e); };
}

void CDlgSLExits::OnInitDialog() {
  const double p = start_.reference;
  // Exits sit on the far side of the position: below a long, above a short.
  const double stop_side = start_.direction == -1 ? 1.0 : -1.0;
  for (int row = 0; row < kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    PriceField& f = fields_[r];
    f.Configure(p - start_.span, p + start_.span, start_.tick, kDecimals);
    const double side = row == 0 ? stop_side : -stop_side;
    f.SetPrice(p + side * start_.distance[r]);
    controls().SetChecked(kCheck[r], start_.distance[r] > 0.0);
    ApplyCheck(row);
  }
}

void CDlgSLExits::ApplyCheck(int row) {
  const auto r = static_cast<std::size_t>(row);
  const bool shown = controls().Checked(kCheck[r]);
  controls().SetVisible(kEdit[r], shown);
  controls().SetVisible(kTrackbar[r], shown);
  if (row > 0) controls().SetVisible(kCancel[r], shown);
  controls().SetEnabled(kApply[r], start_.distance[r] > 0.0);
}

void CDlgSLExits::UncheckLimit(int pair) {
  if (pair < 1 || pair >= kRows) return;
  controls().SetChecked(kCheck[static_cast<std::size_t>(pair)], false);
  ApplyCheck(pair);
}

bool CDlgSLExits::TakesShownPrices() {
  bool all = true;
  for (int row = 0; row < kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (!controls().Checked(kCheck[r])) continue;
    // The focus goes to the first refused box only.
    if (!fields_[r].Commit(all)) all = false;
  }
  return all;
}

void CDlgSLExits::ApplyRow(int row) {
  const auto r = static_cast<std::size_t>(row);
  // A shown price as typed, or nothing; a hidden row's is the program's own.
  double price = LeadingDouble(fields_[r].Text());
  if (controls().Checked(kCheck[r])) {
    const std::optional<double> taken = fields_[r].Commit();
    if (!taken) return;
    price = *taken;
  }
  applied_[r] = price;
  if (row == 0) {
    if (on_apply_stop) on_apply_stop(price);
  } else if (on_apply_limit) {
    on_apply_limit(row, price);
  }
}

void CDlgSLExits::OnControlEvent(const ControlEvent& e) {
  for (PriceField& f : fields_) {
    if (f.OnControlEvent(e)) return;
  }
  // Enter hides the window once its shown prices are ones it takes; Esc
  // leaves them as they are.
  if (e.action == ControlAction::KeyEnter || e.action == ControlAction::KeyEscape) {
    if (e.action == ControlAction::KeyEnter && !TakesShownPrices()) return;
    if (on_hide) on_hide();
    return;
  }
  if (e.action != ControlAction::Click) return;
  for (int row = 0; row < kRows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (e.id == kCheck[r]) {
      ApplyCheck(row);
      return;
    }
    if (e.id == kApply[r]) {
      ApplyRow(row);
      return;
    }
    if (row > 0 && e.id == kCancel[r]) {
      if (on_cancel_limit) on_cancel_limit(row);
      return;
    }
  }
  if (e.id == kApplyAllAndClose) {
    // All four or none: a refused price stops the whole step.
    if (!TakesShownPrices()) return;
    for (int row = 0; row < kRows; ++row) ApplyRow(row);
    if (on_close) on_close();
    return;
  }
  if (e.id == kClose && on_close) on_close();
}

}  // namespace kestrun
