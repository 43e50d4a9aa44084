/*
 * Lets the trade loop read and set the main window's controls, passing calls on by control id and
 * keeping no state of its own. It depends on matching row and id numbers, which the static_asserts
 * check at compile time.
 */
#include "ui/MainWindowInputs.h"

#include <string>

#include "kit/MainWindowIds.h"

namespace kestrun {

namespace mw = main_window;

static_assert(mw::kTypeMarket == kTypeRowMarket && mw::kTypeBidAskLimit == kTypeRowBidAskLimit &&
                  mw::kTypeOneTickLimit == kTypeRowOneTickLimit &&
                  mw::kTypeLimit == kTypeRowLimit && mw::kTypeLit == kTypeRowLit &&
                  mw::kTypeMit == kTypeRowMit,
              "the Order Type box lists the order types in trading's order");
// SetActionButtons reaches the buttons as kLongEntry plus 0 to 5.
static_assert(mw::kReverseLong - mw::kLongEntry == 5,
              "the six action buttons are numbered in a row");

std::string MainWindowInputs::OrderSizeText() const {
  return std::string(controls_.Text(mw::kOrderSize));
}

void MainWindowInputs::ShowOrderSize(std::string_view text) {
  controls_.SetText(mw::kOrderSize, text);
}

int MainWindowInputs::OrderTypeRow() const { return controls_.Selected(mw::kOrderType); }

void MainWindowInputs::SelectOrderTypeRow(int row) { controls_.Select(mw::kOrderType, row); }

bool MainWindowInputs::AccountTicked(TwsIndex tws) const {
  // The row count is tested first, so an account without a row counts as unticked and Checked is
  // not asked about it.
  return Slot(tws) < orders_list_.RowCount() &&
         orders_list_.Checked(Slot(tws), mw::orders::kColTws);
}

void MainWindowInputs::SetActionButtons(const std::array<bool, 6>& enabled) {
  for (int i = 0; i < 6; ++i)
    controls_.SetEnabled(mw::kLongEntry + i, enabled[static_cast<std::size_t>(i)]);
}

}  // namespace kestrun
