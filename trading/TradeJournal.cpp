#include "trading/TradeJournal.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "kit/Format.h"

namespace kestrun {

std::string_view ClosedByText(ClosedBy how) {
  switch (how) {
    case ClosedBy::Stop:
      return "stop";
    case ClosedBy::Target:
      return "target";
    case ClosedBy::Close:
      return "close";
    case ClosedBy::Reverse:
      return "reverse";
    case ClosedBy::Other:
      return "other";
  }
  return "other";
}

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// "20270312  14:03:07 US/Eastern" -> 50587; -1 when there is no hh:mm:ss.
int SecondOfDay(std::string_view time) {
  const std::size_t colon = time.find(':');
  if (colon == std::string_view::npos || colon < 2 || colon + 6 > time.size()) return -1;
  const std::string_view t = time.substr(colon - 2, 8);
  if (!Digit(t[0]) || !Digit(t[1]) || t[2] != ':' || !Digit(t[3]) || !Digit(t[4]) || t[5] != ':' ||
      !Digit(t[6]) || !Digit(t[7])) {
    return -1;
  }
  const int h = (t[0] - '0') * 10 + (t[1] - '0');
  const int m = (t[3] - '0') * 10 + (t[4] - '0');
  const int s = (t[6] - '0') * 10 + (t[7] - '0');
  if (h > 23 || m > 59 || s > 60) return -1;
  return h * 3600 + m * 60 + s;
}

// A text field as a spreadsheet reads it safely: quoted where it holds a
// separator or a quote, and never starting like a formula.
std::string CsvText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') continue;
    out += c;
  }
  // Judged on what the cell will hold: a leading tab or control character
  // stripped above must not carry a formula past the check.
  if (!out.empty() && (out[0] == '=' || out[0] == '+' || out[0] == '-' || out[0] == '@')) {
    out.insert(out.begin(), '\'');
  }
  if (out.find_first_of(",\"") == std::string::npos) return out;
  std::string quoted = "\"";
  for (char c : out) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

TradeJournal::TradeJournal(std::function<double()> point_value, Sink sink)
    : point_value_(std::move(point_value)), sink_(std::move(sink)) {}

void TradeJournal::RememberOrders(TwsIndex tws, const AccountSlot& a, int client_id) {
  Book& book = books_[static_cast<std::size_t>(Slot(tws))];
  book.client_id = client_id;
  if (a.entryOrderId > 0) book.roles[a.entryOrderId] = Role::Entry;
  if (a.closingOrderId > 0) book.roles[a.closingOrderId] = Role::Entry;
  for (int pair = 1; pair <= 3; ++pair) {
    const auto p = static_cast<std::size_t>(pair);
    if (a.stopOrderId[p] > 0) book.roles[a.stopOrderId[p]] = Role::Stop;
    if (a.limitOrderId[p] > 0) book.roles[a.limitOrderId[p]] = Role::Target;
  }
}

void TradeJournal::ExpectReverse(bool reverse) {
  for (Book& book : books_) book.reverse_expected = reverse;
}

ClosedBy TradeJournal::HowClosed(const Book& book, const ExecutionEvent& e, bool reverses) const {
  reverses = reverses || book.reverse_expected;
  auto it = book.roles.find(e.order_id);
  if (it == book.roles.end()) {
    const bool ours = book.client_id >= 0 && e.client_id == book.client_id;
    if (!ours) return ClosedBy::Other;
    return reverses ? ClosedBy::Reverse : ClosedBy::Close;
  }
  switch (it->second) {
    case Role::Stop:
      return ClosedBy::Stop;
    case Role::Target:
      return ClosedBy::Target;
    case Role::Entry:
      return reverses ? ClosedBy::Reverse : ClosedBy::Close;
  }
  return ClosedBy::Other;
}

void TradeJournal::AddFill(Book& book, const ExecutionEvent& e, int quantity) {
  if (e.execution_id.empty() || e.shares <= 0) return;  // a carried position: no commission
  book.fills.push_back(Fill{e.execution_id, static_cast<double>(quantity) / e.shares});
}

bool TradeJournal::CommissionsIn(const Waiting& waiting) const {
  for (const Fill& f : waiting.fills) {
    if (commissions_.find(f.execution_id) == commissions_.end()) return false;
  }
  return true;
}

void TradeJournal::Finish(Waiting waiting) {
  RoundTrip& trip = waiting.trip;
  trip.commission = 0.0;
  for (const Fill& f : waiting.fills) {
    const auto it = commissions_.find(f.execution_id);
    if (it != commissions_.end()) trip.commission += it->second * f.share;
  }
  trip.net = trip.currency - trip.commission;
  trips_.push_back(trip);
  if (sink_) sink_(trips_.back());
  NotifyChanged();
}

void TradeJournal::OnCommission(TwsIndex /*tws*/, std::string_view execution_id,
                                double commission) {
  if (execution_id.empty() || !std::isfinite(commission)) return;
  // A console repeats its reports with an executions answer: the first counts.
  if (!commissions_.emplace(std::string(execution_id), commission).second) return;
  for (std::size_t i = 0; i < waiting_.size();) {
    if (!CommissionsIn(waiting_[i])) {
      ++i;
      continue;
    }
    Waiting done = std::move(waiting_[i]);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    Finish(std::move(done));
  }
}

void TradeJournal::Open(Book& book, TwsIndex tws, const ExecutionEvent& e, int direction,
                        int quantity) {
  book.open = RoundTrip{};
  book.open.tws = tws;
  book.open.account = e.account;
  book.open.direction = direction;
  book.open.entry_time = e.time;
  book.entry_value = 0.0;
  book.entry_quantity = 0;
  book.exit_value = 0.0;
  book.exit_quantity = 0;
  book.fills.clear();
  AddFill(book, e, quantity);
  book.entry_value += e.price * quantity;
  book.entry_quantity += quantity;
  book.position = direction * quantity;
  book.open.quantity = quantity;
}

void TradeJournal::Close(Book& book, const ExecutionEvent& e, int quantity, ClosedBy how) {
  AddFill(book, e, quantity);
  book.exit_value += e.price * quantity;
  book.exit_quantity += quantity;
  book.position -= book.open.direction * quantity;
  if (book.position != 0) return;
  RoundTrip trip = book.open;
  trip.exit_time = e.time;
  trip.exit_second_of_day = SecondOfDay(e.time);
  trip.entry_second_of_day = SecondOfDay(trip.entry_time);
  trip.entry_average = book.entry_quantity > 0 ? book.entry_value / book.entry_quantity : 0.0;
  trip.exit_average = book.exit_quantity > 0 ? book.exit_value / book.exit_quantity : 0.0;
  trip.points = (trip.exit_average - trip.entry_average) * trip.direction;
  const double point_value = point_value_ ? point_value_() : 0.0;
  // Each closed contract earns its own difference; with scaled entries the
  // sum over contracts is what the averages give.
  trip.currency = trip.points * book.exit_quantity * (point_value > 0.0 ? point_value : 1.0);
  trip.closed_by = how;
  if (how == ClosedBy::Reverse || how == ClosedBy::Close) book.reverse_expected = false;
  Waiting waiting{trip, std::move(book.fills)};
  book.fills.clear();
  if (CommissionsIn(waiting)) {
    Finish(std::move(waiting));
  } else {
    waiting_.push_back(std::move(waiting));
  }
}

void TradeJournal::OnExecution(TwsIndex tws, const ExecutionEvent& e) {
  if (e.shares <= 0 || !(e.price > 0.0) || !std::isfinite(e.price)) return;
  if (!e.execution_id.empty() && !seen_executions_.insert(e.execution_id).second) return;
  // The account has moved on: a trip still waiting for a commission that
  // never came is handed on with what did.
  for (std::size_t i = 0; i < waiting_.size();) {
    if (waiting_[i].trip.tws != tws) {
      ++i;
      continue;
    }
    Waiting done = std::move(waiting_[i]);
    waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(i));
    Finish(std::move(done));
  }
  Book& book = books_[static_cast<std::size_t>(Slot(tws))];
  book.seen_execution = true;
  if (e.time > book.last_fill_time) book.last_fill_time = e.time;
  const int signed_fill =
      (e.side == "BOT" || e.side == "BUY") ? 1 : ((e.side == "SLD" || e.side == "SELL") ? -1 : 0);
  if (signed_fill == 0) return;
  int remaining = e.shares;
  if (book.position != 0 && signed_fill != book.open.direction) {
    // Reduces the position, or closes it and opens the other side.
    const int held = std::abs(book.position);
    const int closing = remaining < held ? remaining : held;
    const bool reverses = remaining > held;
    Close(book, e, closing, HowClosed(book, e, reverses));
    remaining -= closing;
  }
  if (remaining <= 0) return;
  if (book.position == 0) {
    Open(book, tws, e, signed_fill, remaining);
    return;
  }
  // Adds to the position on its own side.
  AddFill(book, e, remaining);
  book.entry_value += e.price * remaining;
  book.entry_quantity += remaining;
  book.position += signed_fill * remaining;
  const int held = std::abs(book.position);
  if (held > book.open.quantity) book.open.quantity = held;
}

void TradeJournal::OnReportedExecution(TwsIndex tws, const ExecutionEvent& e) {
  const Book& book = books_[static_cast<std::size_t>(Slot(tws))];
  // The times compare as text: the console writes them in one fixed form.
  if (!book.seen_execution || e.time < book.last_fill_time) return;
  OnExecution(tws, e);
}

void TradeJournal::OnConsolePosition(TwsIndex tws, std::string_view account, int position,
                                     double average_price, std::string_view time) {
  Book& book = books_[static_cast<std::size_t>(Slot(tws))];
  if (book.seen_execution || book.position != 0 || position == 0 || !(average_price > 0.0)) return;
  ExecutionEvent carried;
  carried.account = std::string(account);
  carried.price = average_price;
  carried.time = std::string(time);
  const int direction = position > 0 ? 1 : -1;
  const int quantity =
      position > 0 ? position
                   : (position == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max()
                                                                  : -position);
  Open(book, tws, carried, direction, quantity);
}

std::string JournalCsvHeader() {
  return "account,side,quantity,entry_time,exit_time,entry_average,exit_average,points,profit_loss,"
         "closed_by,commission,net_profit_loss";
}

std::string JournalCsvLine(const RoundTrip& t) {
  return CsvText(t.account) + "," + (t.direction > 0 ? "long" : "short") + "," +
         std::to_string(t.quantity) + "," + CsvText(t.entry_time) + "," + CsvText(t.exit_time) +
         "," + Format("%.10g", t.entry_average) + "," + Format("%.10g", t.exit_average) + "," +
         Format("%.10g", t.points) + "," + Format("%.2f", t.currency) + "," +
         std::string(ClosedByText(t.closed_by)) + "," + Format("%.2f", t.commission) + "," +
         Format("%.2f", t.net);
}

}  // namespace kestrun
