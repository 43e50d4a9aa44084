#pragma once

#include <string_view>

#include "kit/MainWindowIds.h"
#include "kit/ReportList.h"

namespace kestrun {

// The main window's quote list: row "P" holds prices, row "S" sizes, the
// time of the latest tick (under "1Tick dn") and the minute volume (under
// "1Tick up"). Column 0 is hidden. Indexes: kit/MainWindowIds.h.

// Columns, rows and colours of a fresh quote list, with widths computed
// from the list's client width. The main window runs it once when it
// creates its lists.
void SetUpQuoteList(ReportList& list, int client_width_px);

// The order type a click on a quote-list column selects: the one-tick
// columns pick "1 Tick LMT", bid and ask "Bid/Ask LMT", anything else
// (the last price, the hidden column, no column at all) "MKT".
std::string_view OrderTypeForQuoteColumn(int column);

}  // namespace kestrun
