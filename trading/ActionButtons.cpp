#include "trading/ActionButtons.h"

namespace kestrun {

ActionButtonStates ButtonsForSides(int longs, int shorts, int flats) {
  ActionButtonStates on{};
  const int sides = (longs > 0 ? 1 : 0) + (shorts > 0 ? 1 : 0) + (flats > 0 ? 1 : 0);
  if (sides != 1) {
    on.fill(true);
  } else if (longs > 0) {
    on[1] = on[2] = true;
  } else if (shorts > 0) {
    on[4] = on[5] = true;
  } else {
    on[0] = on[3] = true;
  }
  return on;
}

std::optional<ActionButtonStates> ButtonsForHoldings(TradingContext& c) {
  if (c.settings.paperTrading) return std::nullopt;
  int longs = 0;
  int shorts = 0;
  int flats = 0;
  for (TwsIndex tws : kAllTws) {
    if (!c.TakesPart(tws)) continue;
    const AccountSlot& a = c.account(tws);
    // The box as it stands now: after a start no click may have read it.
    if (!a.linked || !c.inputs.AccountTicked(tws)) continue;
    const AccountBook* book = c.book(tws);
    if (book == nullptr) return std::nullopt;
    for (int id : {a.entryOrderId, a.closingOrderId}) {
      const BookOrder* o = id != 0 ? book->Find(id) : nullptr;
      if (id != 0 && (o == nullptr || o->working())) return std::nullopt;
    }
    const int position = c.TradedPosition(tws);
    longs += position > 0 ? 1 : 0;
    shorts += position < 0 ? 1 : 0;
    flats += position == 0 ? 1 : 0;
  }
  if (longs + shorts + flats == 0) return std::nullopt;
  return ButtonsForSides(longs, shorts, flats);
}

}  // namespace kestrun
