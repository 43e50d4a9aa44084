/*
 * Notes each tick and depth event in an in-memory picture of the market, offers it to the day's
 * file and then hands it to the next receiver. The picture is updated before Write is called,
 * because a newly opened file starts from it. Files are opened lazily, by the first event that
 * needs one, and closed when the day changes or recording is switched off.
 */
#include "ui/MarketRecorder.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "kit/Format.h"
#include "platform/Clock.h"
#include "status/StatusReporter.h"

namespace kestrun {

MarketRecorder::MarketRecorder(MarketDataEvents& next, const Clock& clock, StatusReporter& status,
                               std::string jts_folder, Seams seams)
    : next_(next),
      clock_(clock),
      status_(status),
      jts_folder_(std::move(jts_folder)),
      seams_(std::move(seams)) {}

// Anything but ASCII letters and digits becomes '_', so a symbol cannot add a folder separator:
// "A/B" on 5 March 2027 gives "A_B_20270305.ksr.gz". An empty symbol is written as "market".
std::string MarketRecorder::FileName(std::string_view symbol, int year, int month, int day) {
  std::string name;
  for (char c : symbol) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    name += plain ? c : '_';
  }
  return (name.empty() ? std::string("market") : name) +
         Format("_%04d%02d%02d.ksr.gz", year, month, day);
}

// Either switch clears an earlier failure, so the next event may try to open a file again.
void MarketRecorder::SetOn(bool on) {
  on_ = on;
  failed_ = false;
  if (!on_) writer_.Close();
}

void MarketRecorder::Write(record::RecordedEvent event) {
  // Without a JTS folder nothing is recorded, even when switched on.
  if (!on_ || jts_folder_.empty()) return;
  const LocalTime now = clock_.Local();
  const int today = now.year * 10000 + now.month * 100 + now.day;
  // The date is packed into one number, so 5 March 2027 is 20270305. day_ starts at 0, so the
  // first event also takes this branch.
  if (today != day_) {
    writer_.Close();
    day_ = today;
    failed_ = false;
  }
  if (!writer_.is_open()) {
    // After a failed open, later events stop here, which keeps the alert from repeating with every
    // tick.
    if (failed_) return;
    const ContractDescription contract =
        seams_.contract ? seams_.contract() : ContractDescription{};
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(jts_folder_) / kFolderName;
    std::error_code ec;
    // The error-code form does not throw on a filesystem error; Open below decides whether
    // recording can go on.
    fs::create_directories(folder, ec);
    record::RecordingHeader h;
    h.symbol = contract.symbol;
    h.security_type = contract.securityType;
    h.expiry = contract.expiry;
    h.exchange = contract.exchange;
    h.currency = contract.currency;
    h.tick_size = seams_.tick_size ? seams_.tick_size() : 0.0;
    // Covers both an unset tick_size seam and one that returns zero or less.
    if (h.tick_size <= 0.0) h.tick_size = 0.01;
    h.start = Format("%04d-%02d-%02d ", now.year, now.month, now.day) +
              record::TimeOfDay(((now.hour * 60 + now.minute) * 60 + now.second) * 1000 +
                                now.millisecond);
    const std::string path =
        (folder / FileName(contract.symbol, now.year, now.month, now.day)).string();
    std::string error;
    if (!writer_.Open(path, h, &error)) {
      failed_ = true;
      status_.AddStatusLine("Market data recording stopped: " + error, StatusKind::Alert);
      return;
    }
    status_.AddStatusLine("Recording market data to " + path, StatusKind::Info);
    // Milliseconds since local midnight: 09:30:15.250 gives 34215250. The whole opening picture
    // carries this one time.
    const std::int64_t at_ms =
        ((now.hour * 60 + now.minute) * 60 + now.second) * std::int64_t{1000} + now.millisecond;
    for (int t = 0; t < kTickTypes; ++t) {
      const auto i = static_cast<std::size_t>(t);
      if (price_seen_[i])
        writer_.Write({at_ms, record::EventKind::Price, t, last_price_[i], 0, 0, 0});
    }
    for (int t = 0; t < kTickTypes; ++t) {
      const auto i = static_cast<std::size_t>(t);
      if (size_seen_[i])
        writer_.Write({at_ms, record::EventKind::Size, t, 0.0, last_size_[i], 0, 0});
    }
    for (int side = 0; side < 2; ++side) {
      const std::vector<Row>& rows = book_[static_cast<std::size_t>(side)];
      for (std::size_t p = 0; p < rows.size(); ++p) {
        // Rows go out as operation 0, an insert, with rising positions, so replaying them in order
        // rebuilds the side.
        writer_.Write({at_ms, record::EventKind::Depth, side, rows[p].price, rows[p].size,
                       static_cast<int>(p), 0});
      }
    }
    // That event is among them already.
    return;
  }
  // The event methods pass 0 as the time; it is stamped here.
  event.at_ms =
      ((now.hour * 60 + now.minute) * 60 + now.second) * std::int64_t{1000} + now.millisecond;
  writer_.Write(event);
}

void MarketRecorder::tickPrice(int ticker_id, int tick_type, double price, int can_auto_execute) {
  // Types outside 0 to 99 have no slot in the picture but are still offered to Write and
  // forwarded.
  if (tick_type >= 0 && tick_type < kTickTypes) {
    last_price_[static_cast<std::size_t>(tick_type)] = price;
    price_seen_[static_cast<std::size_t>(tick_type)] = true;
  }
  Write({0, record::EventKind::Price, tick_type, price, 0, 0, 0});
  next_.tickPrice(ticker_id, tick_type, price, can_auto_execute);
}

void MarketRecorder::tickSize(int ticker_id, int tick_type, int size) {
  if (tick_type >= 0 && tick_type < kTickTypes) {
    last_size_[static_cast<std::size_t>(tick_type)] = size;
    size_seen_[static_cast<std::size_t>(tick_type)] = true;
  }
  Write({0, record::EventKind::Size, tick_type, 0.0, size, 0, 0});
  next_.tickSize(ticker_id, tick_type, size);
}

void MarketRecorder::marketDepth(int ticker_id, int position, int operation, int side, double price,
                                 int size) {
  if ((side == 0 || side == 1) && position >= 0 && position < 100) {
    std::vector<Row>& rows = book_[static_cast<std::size_t>(side)];
    const auto at = static_cast<std::size_t>(position);
    if (operation == 0) {
      // A position past the end is appended: position 5 with three rows held becomes row 3.
      rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(at, rows.size())),
                  Row{price, size});
    } else if (operation == 1) {
      if (at < rows.size()) {
        rows[at] = Row{price, size};
      } else {
        // An update for a row not held adds it at the end, while a delete for such a row changes
        // nothing.
        rows.push_back(Row{price, size});
      }
    } else if (operation == 2 && at < rows.size()) {
      rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  Write({0, record::EventKind::Depth, side, price, size, position, operation});
  next_.marketDepth(ticker_id, position, operation, side, price, size);
}

}  // namespace kestrun
