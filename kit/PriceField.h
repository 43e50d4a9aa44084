#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kit/Controls.h"
#include "platform/Speaker.h"

namespace kestrun {

// A price set with an edit box and a horizontal trackbar beside it, as both
// price windows use it. The two controls live in the window's ControlSet
// (so scripts and widgets reach them by id); this object holds the range,
// the tick size and the display, and answers the trader's actions on them.
//
// The trackbar has kTrackbarSteps steps over [low, high]; every price it
// gives is truncated towards zero to a whole number of ticks. Typed text is
// kept to digits, '.', '-', 'E' and control keys and stays as typed while
// the trader types (a half-typed price is often outside the range); it is
// checked when the trader commits it. A text that is not a price, lies
// outside the range or off the tick grid is refused with a beep and stays
// in the box: no other price is ever put in its place.
class PriceField {
 public:
  static constexpr int kTrackbarSteps = 1000;
  // The refusal beep of a key or a typed price.
  static constexpr int kBeep_hz = 800;
  static constexpr int kBeep_ms = 60;

  PriceField(ControlSet& controls, int edit_id, int trackbar_id, Speaker& speaker);

  // Range, tick size and the number of decimals shown ("%.2f" is 2).
  void Configure(double low, double high, double tick, int decimals);

  // The program sets a price: shown truncated to the tick, with the
  // trackbar following; a price outside the range is not shown at all (the
  // box keeps its text). With no tick size yet, the field works in whole
  // points from here on.
  void SetPrice(double price);

  // The program shows a text it composed itself (the price an exit was
  // just placed at); the trackbar follows its number.
  void ShowText(std::string_view text);

  // The trader's side.
  // A trackbar move to position p (0..kTrackbarSteps).
  void OnTrackbarMoved(int position);
  // Whether a typed character may go into the box; a refused one beeps.
  bool AcceptsKey(char32_t key);
  // The box's text changed (it is already in the control): the trackbar
  // follows a price the field takes; nothing else changes.
  void OnTextEdited();
  // The trader commits the box's text (Enter, an apply button, leaving the
  // box): the price it holds, or nothing after a refusal (beep, text kept).
  // `take_focus` also gives the box the keyboard focus with its text
  // selected, so the trader sees at once which price to mend.
  std::optional<double> Commit(bool take_focus = true);
  // The tick up/down keys: the price moves by `ticks` whole ticks from the
  // box's price (to the next tick of the grid from a price between ticks);
  // a step beyond the range beeps and changes nothing.
  void StepTicks(int ticks);
  // Whether `text` (the whole of it, blanks around aside) is a price this
  // field takes: within the range and a whole number of ticks.
  std::optional<double> Accepts(std::string_view text) const;

  // Routes an event of the window's controls: true when it was this field's.
  bool OnControlEvent(const ControlEvent& event);

  // What an apply step reads.
  std::string_view Text() const { return controls_.Text(edit_id_); }
  int TrackbarPosition() const { return controls_.Value(trackbar_id_); }

  double low() const { return low_; }
  double high() const { return high_; }
  double tick() const { return tick_; }
  int edit_id() const { return edit_id_; }
  int trackbar_id() const { return trackbar_id_; }

  // The price of trackbar position p, truncated to the tick.
  double PriceAt(int position) const;
  // `price` truncated towards zero to a whole number of ticks.
  double Truncated(double price) const;
  // Trackbar steps to one tick at least (what one arrow key moves it by).
  int StepsPerTick() const;
  // The position that shows `price` (nearest step, within 0..kTrackbarSteps).
  int PositionOf(double price) const;
  std::string Shown(double price) const;

 private:
  ControlSet& controls_;
  int edit_id_;
  int trackbar_id_;
  Speaker& speaker_;
  double low_ = 0.0;
  double high_ = 0.0;
  double tick_ = 0.0;
  int decimals_ = 2;
  // The text last refused on leaving the box: leaving it again unchanged,
  // or the click on its apply button that made it lose the focus, does not
  // beep a second time.
  std::optional<std::string> refused_on_leaving_;
};

// The two controls of a price field, as a window adds them.
Control PriceEdit(int id, std::string_view caption);
Control PriceTrackbar(int id);

}  // namespace kestrun
