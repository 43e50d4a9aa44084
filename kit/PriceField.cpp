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
  double value = NumberOf(Text());
  if (value < low_ || value > high_) {
    speaker_.Beep(kBeep_hz, kBeep_ms);
    value = value < low_ ? low_ : high_;
    controls_.SetText(edit_id_, Shown(value));
  }
  controls_.SetValue(trackbar_id_, PositionOf(value));
}

bool PriceField::OnControlEvent(const ControlEvent& event) {
  if (event.id == edit_id_) {
    if (event.action == ControlAction::TextEdited) OnTextEdited();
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
