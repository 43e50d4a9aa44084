#include "kit/PriceField.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "kit/ControlBuilders.h"
#include "kit/Format.h"

namespace kestrun {

namespace {

// A price is a whole number of ticks up to the last bits of a double: 0.3
// is 2.9999999999999996 ticks of 0.1 and must still count as 3.
constexpr double kTickTolerance = 1e-7;

// The leading number of the box's text; anything that does not start with
// one reads as 0, as a C conversion would.
double NumberOf(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc{} && std::isfinite(value) ? value : 0.0;
}

// The whole text as a number, blanks around it aside; nothing for a text
// that is not one number ("6,057.25", "6057.25x", "", "-").
std::optional<double> WholeNumberOf(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

PriceField::PriceField(ControlSet& controls, int edit_id, int trackbar_id, Speaker& speaker)
    : controls_(controls), edit_id_(edit_id), trackbar_id_(trackbar_id), speaker_(speaker) {}

void PriceField::Configure(double low, double high, double tick, int decimals) {
  low_ = std::min(low, high);
  high_ = std::max(low, high);
  tick_ = tick;
  decimals_ = std::clamp(decimals, 0, 8);
}

double PriceField::Truncated(double price) const {
  // Before a price has been set the tick may still be unknown: whole points.
  const double tick = tick_ > 0.0 ? tick_ : 1.0;
  double ticks = price / tick;
  ticks = ticks >= 0.0 ? std::floor(ticks + kTickTolerance) : std::ceil(ticks - kTickTolerance);
  // The number of ticks is a 32-bit integer.
  constexpr double kMax = std::numeric_limits<int>::max();
  constexpr double kMin = std::numeric_limits<int>::min();
  const int whole = static_cast<int>(std::clamp(ticks, kMin, kMax));
  return whole * tick;
}

double PriceField::PriceAt(int position) const {
  const int p = std::clamp(position, 0, kTrackbarSteps);
  return Truncated(low_ + p * (high_ - low_) / kTrackbarSteps);
}

int PriceField::PositionOf(double price) const {
  if (!(high_ > low_)) return 0;
  const double p = std::round((price - low_) * kTrackbarSteps / (high_ - low_));
  return static_cast<int>(std::clamp(p, 0.0, static_cast<double>(kTrackbarSteps)));
}

int PriceField::StepsPerTick() const {
  if (!(high_ > low_)) return 1;
  const double tick = tick_ > 0.0 ? tick_ : 1.0;
  const double steps = std::ceil(tick * kTrackbarSteps / (high_ - low_) - kTickTolerance);
  return static_cast<int>(std::clamp(steps, 1.0, static_cast<double>(kTrackbarSteps)));
}

std::string PriceField::Shown(double price) const {
  // A truncated negative zero would show as "-0.00".
  if (price == 0.0) price = 0.0;
  return Format("%.*f", decimals_, price);
}

void PriceField::SetPrice(double price) {
  if (!(tick_ > 0.0)) tick_ = 1.0;
  if (!(price >= low_ && price <= high_)) return;
  const double shown = Truncated(price);
  controls_.SetText(edit_id_, Shown(shown));
  controls_.SetValue(trackbar_id_, PositionOf(shown));
}

void PriceField::ShowText(std::string_view text) {
  controls_.SetText(edit_id_, text);
  controls_.SetValue(trackbar_id_, PositionOf(NumberOf(text)));
}

void PriceField::OnTrackbarMoved(int position) {
  const int p = std::clamp(position, 0, kTrackbarSteps);
  const std::string text = Shown(PriceAt(p));
  controls_.SetValue(trackbar_id_, p);
  if (controls_.Text(edit_id_) == text) return;
  controls_.SetText(edit_id_, text);
}

bool PriceField::AcceptsKey(char32_t key) {
  const bool control_key = key < 0x20 || key == 0x7f;
  const bool accepted = control_key || (key >= '0' && key <= '9') || key == '.' || key == '-' ||
                        key == 'E' || key == 'e';
  if (!accepted) speaker_.Beep(kBeep_hz, kBeep_ms);
  return accepted;
}

void PriceField::OnTextEdited() {
  if (const std::optional<double> value = Accepts(Text())) {
    controls_.SetValue(trackbar_id_, PositionOf(*value));
  }
}

std::optional<double> PriceField::Accepts(std::string_view text) const {
  const std::optional<double> value = WholeNumberOf(text);
  if (!value) return std::nullopt;
  // A bound shown with fewer decimals than it has is still the bound.
  const double slack = (high_ - low_ + 1.0) * 1e-12;
  if (*value < low_ - slack || *value > high_ + slack) return std::nullopt;
  const double tick = tick_ > 0.0 ? tick_ : 1.0;
  const double ticks = *value / tick;
  if (std::fabs(ticks - std::round(ticks)) > kTickTolerance * std::max(1.0, std::fabs(ticks))) {
    return std::nullopt;
  }
  return value;
}

std::optional<double> PriceField::Commit(bool take_focus) {
  const std::string text(Text());
  const std::optional<double> price = Accepts(text);
  if (!price) {
    // Leaving the box for its apply button refuses once, with one beep.
    const bool just_refused = refused_on_leaving_ && *refused_on_leaving_ == text;
    if (!just_refused) speaker_.Beep(kBeep_hz, kBeep_ms);
    refused_on_leaving_ = take_focus ? std::nullopt : std::optional<std::string>(text);
    if (take_focus) controls_.RequestFocus(edit_id_);
    return std::nullopt;
  }
  refused_on_leaving_.reset();
  controls_.SetValue(trackbar_id_, PositionOf(*price));
  return price;
}

void PriceField::StepTicks(int ticks) {
  if (ticks == 0) return;
  const double tick = tick_ > 0.0 ? tick_ : 1.0;
  // From the box's price; a text that is no number steps from the trackbar's.
  const std::optional<double> typed = WholeNumberOf(Text());
  const double from = typed ? *typed : PriceAt(TrackbarPosition());
  const double whole = from / tick;
  const double base =
      std::fabs(whole - std::round(whole)) <= kTickTolerance * std::max(1.0, std::fabs(whole))
          ? std::round(whole)
          : (ticks > 0 ? std::floor(whole) : std::ceil(whole));
  const double next = (base + ticks) * tick;
  const double slack = (high_ - low_ + 1.0) * 1e-12;
  if (next < low_ - slack || next > high_ + slack) {
    speaker_.Beep(kBeep_hz, kBeep_ms);
    return;
  }
  refused_on_leaving_.reset();
  controls_.SetText(edit_id_, Shown(next));
  controls_.SetValue(trackbar_id_, PositionOf(next));
}

bool PriceField::OnControlEvent(const ControlEvent& event) {
  if (event.id == edit_id_) {
    if (event.action == ControlAction::TextEdited) OnTextEdited();
    // Leaving the box checks it; the trader goes where they were going.
    if (event.action == ControlAction::FocusLost) (void)Commit(false);
    return true;
  }
  if (event.id == trackbar_id_) {
    if (event.action == ControlAction::ValueChanged) OnTrackbarMoved(controls_.Value(trackbar_id_));
    return true;
  }
  return false;
}

Control PriceEdit(int id, std::string_view caption) {
  return controls::Make(id, ControlKind::Edit, caption);
}

Control PriceTrackbar(int id) {
  Control c = controls::Make(id, ControlKind::Trackbar);
  c.minimum = 0;
  c.maximum = PriceField::kTrackbarSteps;
  return c;
}

}  // namespace kestrun
