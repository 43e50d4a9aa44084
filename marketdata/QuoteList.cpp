#include "marketdata/QuoteList.h"

#include "kit/Palette.h"

namespace kestrun {

void SetUpQuoteList(ReportList& list, int client_width_px) {
  const int w = client_width_px;
  list.Freeze();
  list.ClearColumns();
  list.SetDefaultColors(palette::kBlue, palette::kRose);
  list.SetListBackground(palette::kRose);
  list.AddColumn("", 0, Align::Center);
  list.AddColumn("1Tick dn", w / 5, Align::Center);
  list.AddColumn("Bid", w / 5, Align::Center);
  list.AddColumn("Last", w / 5, Align::Center);
  list.AddColumn("Ask", w / 5, Align::Center);
  list.AddColumn("1Tick up", w - 4 * (w / 5), Align::Center);
  list.AppendRow("P");
  list.AppendRow("S");
  list.Thaw();
}

std::string_view OrderTypeForQuoteColumn(int column) {
  switch (column) {
    case main_window::quote::kColTickDown:
    case main_window::quote::kColTickUp:
      return "1 Tick LMT";
    case main_window::quote::kColBid:
    case main_window::quote::kColAsk:
      return "Bid/Ask LMT";
    default:
      return "MKT";
  }
}

}  // namespace kestrun
