#include "broker/wire/ClientDecode.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "broker/wire/DecodeSupport.h"
#include "broker/wire/Fields.h"
#include "broker/wire/MessageIds.h"

namespace kestrun::wire {

using detail::CountFits;
using detail::OpenMessage;
using detail::OrDefault;
using detail::OrZero;
using detail::ResultOf;

namespace {

std::string_view NameOf(ServerMessageId id) {
  switch (id) {
    case ServerMessageId::TickPrice:
      return "tickPrice";
    case ServerMessageId::TickSize:
      return "tickSize";
    case ServerMessageId::OrderStatus:
      return "orderStatus";
    case ServerMessageId::ErrMsg:
      return "errMsg";
    case ServerMessageId::OpenOrder:
      return "openOrder";
    case ServerMessageId::AccountValue:
      return "updateAccountValue";
    case ServerMessageId::PortfolioValue:
      return "updatePortfolio";
    case ServerMessageId::AccountUpdateTime:
      return "updateAccountTime";
    case ServerMessageId::NextValidId:
      return "nextValidId";
    case ServerMessageId::ContractData:
      return "contractData";
    case ServerMessageId::ExecutionData:
      return "execDetails";
    case ServerMessageId::MarketDepth:
      return "updateMktDepth";
    case ServerMessageId::MarketDepthL2:
      return "updateMktDepthL2";
    case ServerMessageId::NewsBulletins:
      return "updateNewsBulletin";
    case ServerMessageId::ManagedAccts:
      return "managedAccounts";
    case ServerMessageId::ReceiveFA:
      return "receiveFA";
    case ServerMessageId::TickGeneric:
      return "tickGeneric";
    case ServerMessageId::TickString:
      return "tickString";
    case ServerMessageId::CurrentTime:
      return "currentTime";
    case ServerMessageId::ContractDataEnd:
      return "contractDataEnd";
    case ServerMessageId::OpenOrderEnd:
      return "openOrderEnd";
    case ServerMessageId::AccountDownloadEnd:
      return "accountDownloadEnd";
    case ServerMessageId::ExecutionDataEnd:
      return "execDetailsEnd";
    case ServerMessageId::TickSnapshotEnd:
      return "tickSnapshotEnd";
    case ServerMessageId::MarketDataType:
      return "marketDataType";
    case ServerMessageId::CommissionReport:
      return "commissionReport";
    case ServerMessageId::PositionData:
      return "position";
    case ServerMessageId::PositionEnd:
      return "positionEnd";
    case ServerMessageId::TickReqParams:
      return "tickReqParams";
    case ServerMessageId::ReplaceFAEnd:
      return "replaceFAEnd";
  }
  return {};
}

// Where a decoder starts: at the body's first field, or after the id when
// the dispatcher has read it already (so it is not read twice).
struct Start {
  static constexpr std::size_t kReadId = static_cast<std::size_t>(-1);
  std::string_view body;
  ServerMessageId id;
  std::size_t after_id = kReadId;  // FieldReader::position() after the id
};

// A message being read, its id read and checked. Each decoder keeps its own
// on the stack, so that nothing it writes to its message can alias it.
struct Reading {
  explicit Reading(const Start& start) : r(ReaderAt(start)), id_(start.id) {
    if (start.after_id == Start::kReadId) OpenMessage(r, Number(id_));
  }
  DecodeResult Result() const { return ResultOf(r, Number(id_), NameOf(id_)); }
  ServerMessageId id() const { return id_; }
  FieldReader r;

 private:
  static FieldReader ReaderAt(const Start& start) {
    return start.after_id == Start::kReadId ? FieldReader(start.body)
                                            : FieldReader(start.body, start.after_id, 1);
  }
  ServerMessageId id_;
};

// Perm ids are 32-bit at this version; a larger one is kept out of the way
// rather than breaking the link.
int ReadPermId(FieldReader& r) {
  const std::int64_t value = r.Long();
  return (value >= INT_MIN && value <= INT_MAX) ? static_cast<int>(value) : 0;
}

int ReadQuantity(FieldReader& r) { return QuantityToInt(r.Decimal()); }

// "yyyymmdd", "yyyymmdd hh:mm" or "yyyymmdd-hh:mm": the date part.
std::string_view DatePart(std::string_view text) {
  const std::size_t separator = text.find_first_of(" -");
  return separator == std::string_view::npos ? text : text.substr(0, separator);
}

DecodeResult ReadVersionOnly(const Start& start) {
  Reading m(start);
  m.r.Skip(1);
  return m.Result();
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The 4 hex digits of "\uXXXX" at text[pos]; -1 when there is no escape.
int HexEscapeAt(std::string_view text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  int value = 0;
  for (std::size_t k = pos + 2; k < pos + 6; ++k) {
    const char c = text[k];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

int QuantityToInt(double quantity) {
  if (IsUnset(quantity) || std::isnan(quantity)) return 0;
  const double rounded = std::round(quantity);
  if (rounded >= static_cast<double>(INT_MAX)) return INT_MAX;
  // Symmetric, so that every quantity can be negated (a position of -1e12
  // is -2147483647, not INT_MIN).
  if (rounded <= -static_cast<double>(INT_MAX)) return -INT_MAX;
  return static_cast<int>(rounded);
}

std::string UnescapeUnicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const int unit = HexEscapeAt(text, i);
    if (unit < 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    auto cp = static_cast<unsigned>(unit);
    std::size_t used = 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      const int low = HexEscapeAt(text, i + 6);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<unsigned>(low) - 0xDC00);
        used = 12;
      } else {
        cp = 0xFFFD;  // a lone surrogate has no character
      }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
    i += used;
  }
  return out;
}

int PeekMessageId(std::string_view body) {
  FieldReader r(body);
  const int id = r.Int();
  return r.ok() ? id : -1;
}

DecodeResult Decode(std::string_view body, ServerHelloMessage& out) {
  FieldReader r(body);
  out.server_version = r.Int();
  out.connection_time = r.String();
  return ResultOf(r, 0, "server version");
}

namespace {

DecodeResult Read(const Start& start, TickPriceMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.ticker_id = r.Int();
  out.tick_type = r.Int();
  out.price = r.DoubleOrNaN();
  out.size = r.Decimal();
  out.attr_mask = r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, TickSizeMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.ticker_id = r.Int();
  out.tick_type = r.Int();
  out.size = r.Decimal();
  return m.Result();
}

DecodeResult Read(const Start& start, TickStringMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.ticker_id = r.Int();
  out.tick_type = r.Int();
  out.value = r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, TickGenericMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.ticker_id = r.Int();
  out.tick_type = r.Int();
  out.value = r.Double();
  return m.Result();
}

DecodeResult Read(const Start& start, TickReqParamsMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  out.ticker_id = r.Int();
  out.min_tick = r.Double();
  out.bbo_exchange = r.String();
  out.snapshot_permissions = r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, MarketDataTypeMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.request_id = m.r.Int();
  out.market_data_type = m.r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, TickSnapshotEndMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.request_id = m.r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, OrderStatusMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  out.order_id = r.Int();
  out.status = r.String();
  out.filled = ReadQuantity(r);
  out.remaining = ReadQuantity(r);
  out.average_fill_price = OrZero(r.Double());
  out.perm_id = ReadPermId(r);
  out.parent_id = r.Int();
  out.last_fill_price = OrZero(r.Double());
  out.client_id = r.Int();
  r.Skip(1);         // whyHeld
  (void)r.Double();  // mktCapPrice
  return m.Result();
}

DecodeResult Read(const Start& start, ErrorMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.id = r.Int();
  out.code = r.Int();
  out.text = UnescapeUnicode(r.String());
  // An error is worth showing even from a console that leaves the JSON out.
  out.advanced_order_reject_json = r.AtEnd() ? std::string() : UnescapeUnicode(r.String());
  return m.Result();
}

DecodeResult Read(const Start& start, OpenOrderMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  PlaceOrderRequest& o = out.order;
  Contract& c = o.contract;
  o.order_id = r.Int();                         // 1
  c.con_id = OrDefault(r.MaxInt(), 0);          // 2
  c.symbol = r.String();                        // 3
  c.security_type = r.String();                 // 4
  c.expiry = r.String();                        // 5
  c.strike = OrZero(r.Double());                // 6
  c.right = r.String();                         // 7
  c.multiplier = r.String();                    // 8
  c.exchange = r.String();                      // 9
  c.currency = r.String();                      // 10
  c.local_symbol = r.String();                  // 11
  c.trading_class = r.String();                 // 12
  o.action = r.String();                        // 13
  o.total_quantity = r.Decimal();               // 14
  o.order_type = r.String();                    // 15
  o.limit_price = r.MaxDouble();                // 16
  o.aux_price = r.MaxDouble();                  // 17
  o.time_in_force = r.String();                 // 18
  o.oca_group = r.String();                     // 19
  o.account = r.String();                       // 20
  o.open_close = r.String();                    // 21
  o.origin = OrDefault(r.MaxInt(), 0);          // 22
  o.order_ref = r.String();                     // 23
  out.client_id = r.Int();                      // 24
  out.perm_id = ReadPermId(r);                  // 25
  o.outside_rth = r.Bool();                     // 26
  o.hidden = r.Bool();                          // 27
  r.Skip(21);                                   // 28-48
  o.display_size = OrDefault(r.MaxInt(), 0);    // 49
  o.block_order = r.Bool();                     // 50
  o.sweep_to_fill = r.Bool();                   // 51
  r.Skip(2);                                    // 52-53
  o.oca_type = OrDefault(r.MaxInt(), 0);        // 54
  r.Skip(3);                                    // 55-57
  o.parent_id = OrDefault(r.MaxInt(), 0);       // 58
  o.trigger_method = OrDefault(r.MaxInt(), 0);  // 59
  r.Skip(2);                                    // 60-61
  if (!r.String().empty()) r.Skip(8);           // 62 deltaNeutralOrderType
  r.Skip(3);                                    // 63-65
  o.trail_stop_price = r.MaxDouble();           // 66
  o.trailing_percent = r.MaxDouble();           // 67
  r.Skip(3);                                    // 68-70
  const std::size_t limit = start.body.size();
  if (const int legs = OrDefault(r.MaxInt(), 0); CountFits(r, legs, limit)) {
    r.Skip(8 * legs);  // 71 comboLegsCount
  }
  if (const int prices = OrDefault(r.MaxInt(), 0); CountFits(r, prices, limit)) {
    r.Skip(prices);  // 72 orderComboLegsCount
  }
  if (const int params = OrDefault(r.MaxInt(), 0); CountFits(r, params, limit)) {
    r.Skip(2 * params);  // 73 smartComboRoutingParamsCount
  }
  r.Skip(2);                                     // 74-75
  const double scale_increment = r.MaxDouble();  // 76
  if (!IsUnset(scale_increment) && scale_increment > 0) r.Skip(7);
  if (!r.String().empty()) r.Skip(1);  // 77 hedgeType
  r.Skip(4);                           // 78-81
  if (r.Bool()) r.Skip(3);             // 82 deltaNeutralContractPresent
  if (!r.String().empty()) {           // 83 algoStrategy
    const int count = OrDefault(r.MaxInt(), 0);
    if (CountFits(r, count, limit)) r.Skip(2 * count);
  }
  r.Skip(2);                // 84-85
  out.status = r.String();  // 86
  r.Skip(16);               // 87-102
  if (o.order_type == "PEG BENCH") r.Skip(5);
  const int conditions = OrDefault(r.MaxInt(), 0);  // 103
  // Everything the program uses lies before the order conditions; the
  // conditions of an order entered by hand are not read.
  if (r.ok() && conditions == 0) {
    r.Skip(2);                                      // 104-105
    const double adjusted_trail_stop = r.Double();  // 106
    if (!IsUnset(adjusted_trail_stop)) o.trail_stop_price = adjusted_trail_stop;
  }
  return m.Result();
}

DecodeResult Read(const Start& start, OpenOrderEndMessage&) { return ReadVersionOnly(start); }

DecodeResult Read(const Start& start, NextValidIdMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.order_id = m.r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, ManagedAccountsMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.accounts = m.r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, PortfolioMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  const int version = r.Int();
  out.con_id = r.Int();
  out.symbol = r.String();
  out.security_type = r.String();
  out.expiry = r.String();
  out.strike = OrZero(r.Double());
  out.right = r.String();
  // The layout grows with the message's own version: 7 adds the multiplier
  // and primary exchange, 8 the trading class.
  if (version >= 7) {
    out.multiplier = r.String();
    out.exchange = r.String();
  }
  out.currency = r.String();
  out.local_symbol = r.String();
  if (version >= 8) out.trading_class = r.String();
  const double position = r.Decimal();
  out.position_readable = !IsUnset(position) && std::fabs(position) < 2147483647.0;
  out.position = out.position_readable ? QuantityToInt(position) : 0;
  out.market_price = OrZero(r.Double());
  out.market_value = OrZero(r.Double());
  out.average_cost = OrZero(r.Double());
  out.unrealized_pnl = OrZero(r.Double());
  out.realized_pnl = OrZero(r.Double());
  out.account_name = r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, AccountValueMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.key = r.String();
  out.value = r.String();
  out.currency = r.String();
  out.account = r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, AccountTimeMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.time = m.r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, AccountDownloadEndMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.account = m.r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, ContractDetailsMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  out.request_id = r.Int();
  out.symbol = r.String();
  out.security_type = r.String();
  out.expiry = DatePart(r.String());
  out.strike = OrZero(r.Double());
  out.right = r.String();
  out.exchange = r.String();
  out.currency = r.String();
  out.local_symbol = r.String();
  out.market_name = r.String();
  out.trading_class = r.String();
  out.contract_id = r.Int();
  out.min_tick = OrZero(r.Double());
  out.multiplier = r.String();
  out.order_types = r.String();
  out.valid_exchanges = r.String();
  // Prices are divided by it: a missing or nonsensical value counts as 1.
  const int magnifier = r.Int();
  out.price_magnifier = magnifier > 0 ? magnifier : 1;
  (void)r.Int();     // underConId
  r.Skip(10);        // longName .. evRule
  (void)r.Double();  // evMultiplier
  if (const int ids = r.Int(); CountFits(r, ids, start.body.size())) r.Skip(2 * ids);
  (void)r.Int();      // aggGroup
  r.Skip(5);          // underSymbol .. stockType
  (void)r.Decimal();  // minSize
  (void)r.Decimal();  // sizeIncrement
  (void)r.Decimal();  // suggestedSizeIncrement
  return m.Result();
}

DecodeResult Read(const Start& start, ContractDetailsEndMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.request_id = m.r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, ExecutionMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  out.request_id = r.Int();
  out.order_id = r.Int();
  (void)r.Int();  // conId
  out.symbol = r.String();
  out.security_type = r.String();
  out.expiry = r.String();
  (void)r.Double();  // strike
  r.Skip(3);         // right, multiplier, exchange of the contract
  r.Skip(3);         // currency, localSymbol, tradingClass
  out.execution_id = r.String();
  out.time = r.String();
  out.account = r.String();
  out.exchange = r.String();
  out.side = r.String();
  out.shares = ReadQuantity(r);
  out.price = OrZero(r.Double());
  out.perm_id = ReadPermId(r);
  out.client_id = r.Int();
  (void)r.Int();  // liquidation
  out.cumulative_quantity = ReadQuantity(r);
  out.average_price = OrZero(r.Double());
  r.Skip(2);            // orderRef, evRule
  (void)r.MaxDouble();  // evMultiplier
  r.Skip(1);            // modelCode
  (void)r.Int();        // lastLiquidity
  return m.Result();
}

DecodeResult Read(const Start& start, ExecutionsEndMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.request_id = m.r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, CommissionReportMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.execution_id = r.String();
  out.commission = r.Double();
  out.currency = r.String();
  out.realized_pnl = r.Double();
  out.yield = r.Double();
  out.yield_redemption_date = r.Int();
  return m.Result();
}

DecodeResult Read(const Start& start, MarketDepthMessage& out) {
  Reading m(start);
  const bool level2 = m.id() == ServerMessageId::MarketDepthL2;
  FieldReader& r = m.r;
  r.Skip(1);
  out.level2 = level2;
  out.ticker_id = r.Int();
  out.position = r.Int();
  out.market_maker = level2 ? r.String() : std::string_view();
  out.operation = r.Int();
  out.side = r.Int();
  out.price = r.Double();
  out.size = r.Decimal();
  out.smart_depth = level2 ? r.Bool() : false;
  return m.Result();
}

DecodeResult Read(const Start& start, NewsBulletinMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  r.Skip(1);
  out.id = r.Int();
  out.type = r.Int();
  out.message = r.String();
  out.origin_exchange = r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, AdvisorDataMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.data_type = m.r.Int();
  out.xml = m.r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, ReplaceAdvisorDataEndMessage& out) {
  Reading m(start);
  out.request_id = m.r.Int();
  out.text = m.r.String();
  return m.Result();
}

DecodeResult Read(const Start& start, PositionMessage& out) {
  Reading m(start);
  FieldReader& r = m.r;
  const int version = r.Int();
  out.account = r.String();
  out.con_id = r.Int();
  out.symbol = r.String();
  out.security_type = r.String();
  out.expiry = r.String();
  out.strike = OrZero(r.Double());
  out.right = r.String();
  out.multiplier = r.String();
  out.exchange = r.String();
  out.currency = r.String();
  out.local_symbol = r.String();
  if (version >= 2) out.trading_class = r.String();
  out.position = r.Decimal();
  if (version >= 3) out.average_cost = OrZero(r.Double());
  return m.Result();
}

DecodeResult Read(const Start& start, PositionEndMessage&) { return ReadVersionOnly(start); }

DecodeResult Read(const Start& start, CurrentTimeMessage& out) {
  Reading m(start);
  m.r.Skip(1);
  out.time_s = m.r.Long();
  return m.Result();
}

template <typename Message>
DecodeResult DecodeAs(std::string_view body, ServerMessageId id, Message& out) {
  return Read(Start{body, id}, out);
}

template <typename Message>
DecodeResult DecodeAndVisit(const Start& start, ServerMessageVisitor& visitor,
                            void (ServerMessageVisitor::*on)(const Message&)) {
  Message message;
  const DecodeResult result = Read(start, message);
  if (result.ok()) (visitor.*on)(message);
  return result;
}

}  // namespace

DecodeResult Decode(std::string_view body, TickPriceMessage& out) {
  return DecodeAs(body, ServerMessageId::TickPrice, out);
}
DecodeResult Decode(std::string_view body, TickSizeMessage& out) {
  return DecodeAs(body, ServerMessageId::TickSize, out);
}
DecodeResult Decode(std::string_view body, TickStringMessage& out) {
  return DecodeAs(body, ServerMessageId::TickString, out);
}
DecodeResult Decode(std::string_view body, TickGenericMessage& out) {
  return DecodeAs(body, ServerMessageId::TickGeneric, out);
}
DecodeResult Decode(std::string_view body, TickReqParamsMessage& out) {
  return DecodeAs(body, ServerMessageId::TickReqParams, out);
}
DecodeResult Decode(std::string_view body, MarketDataTypeMessage& out) {
  return DecodeAs(body, ServerMessageId::MarketDataType, out);
}
DecodeResult Decode(std::string_view body, TickSnapshotEndMessage& out) {
  return DecodeAs(body, ServerMessageId::TickSnapshotEnd, out);
}
DecodeResult Decode(std::string_view body, OrderStatusMessage& out) {
  return DecodeAs(body, ServerMessageId::OrderStatus, out);
}
DecodeResult Decode(std::string_view body, ErrorMessage& out) {
  return DecodeAs(body, ServerMessageId::ErrMsg, out);
}
DecodeResult Decode(std::string_view body, OpenOrderMessage& out) {
  return DecodeAs(body, ServerMessageId::OpenOrder, out);
}
DecodeResult Decode(std::string_view body, OpenOrderEndMessage& out) {
  return DecodeAs(body, ServerMessageId::OpenOrderEnd, out);
}
DecodeResult Decode(std::string_view body, NextValidIdMessage& out) {
  return DecodeAs(body, ServerMessageId::NextValidId, out);
}
DecodeResult Decode(std::string_view body, ManagedAccountsMessage& out) {
  return DecodeAs(body, ServerMessageId::ManagedAccts, out);
}
DecodeResult Decode(std::string_view body, PortfolioMessage& out) {
  return DecodeAs(body, ServerMessageId::PortfolioValue, out);
}
DecodeResult Decode(std::string_view body, AccountValueMessage& out) {
  return DecodeAs(body, ServerMessageId::AccountValue, out);
}
DecodeResult Decode(std::string_view body, AccountTimeMessage& out) {
  return DecodeAs(body, ServerMessageId::AccountUpdateTime, out);
}
DecodeResult Decode(std::string_view body, AccountDownloadEndMessage& out) {
  return DecodeAs(body, ServerMessageId::AccountDownloadEnd, out);
}
DecodeResult Decode(std::string_view body, ContractDetailsMessage& out) {
  return DecodeAs(body, ServerMessageId::ContractData, out);
}
DecodeResult Decode(std::string_view body, ContractDetailsEndMessage& out) {
  return DecodeAs(body, ServerMessageId::ContractDataEnd, out);
}
DecodeResult Decode(std::string_view body, ExecutionMessage& out) {
  return DecodeAs(body, ServerMessageId::ExecutionData, out);
}
DecodeResult Decode(std::string_view body, ExecutionsEndMessage& out) {
  return DecodeAs(body, ServerMessageId::ExecutionDataEnd, out);
}
DecodeResult Decode(std::string_view body, CommissionReportMessage& out) {
  return DecodeAs(body, ServerMessageId::CommissionReport, out);
}
DecodeResult Decode(std::string_view body, NewsBulletinMessage& out) {
  return DecodeAs(body, ServerMessageId::NewsBulletins, out);
}
DecodeResult Decode(std::string_view body, AdvisorDataMessage& out) {
  return DecodeAs(body, ServerMessageId::ReceiveFA, out);
}
DecodeResult Decode(std::string_view body, ReplaceAdvisorDataEndMessage& out) {
  return DecodeAs(body, ServerMessageId::ReplaceFAEnd, out);
}
DecodeResult Decode(std::string_view body, PositionMessage& out) {
  return DecodeAs(body, ServerMessageId::PositionData, out);
}
DecodeResult Decode(std::string_view body, CurrentTimeMessage& out) {
  return DecodeAs(body, ServerMessageId::CurrentTime, out);
}
DecodeResult Decode(std::string_view body, PositionEndMessage& out) {
  return DecodeAs(body, ServerMessageId::PositionEnd, out);
}

DecodeResult Decode(std::string_view body, MarketDepthMessage& out) {
  // Both depth messages share the layout; the id says which one it is.
  const bool level2 = PeekMessageId(body) == Number(ServerMessageId::MarketDepthL2);
  return DecodeAs(body, level2 ? ServerMessageId::MarketDepthL2 : ServerMessageId::MarketDepth,
                  out);
}

namespace {

// The three messages that are nearly the whole market-data stream, read
// over plain pointers when every field has its common plain form (a few
// digits, a plain decimal). They give exactly what the general readers give
// for such fields; anything else (an empty field, an exponent, a frame cut
// short) returns false before anything is visited, and the general readers
// read the message again from its start.
//
// Two tiers. The first takes the shape the stream nearly always has, every
// field before the price one digit long ("2\0" "6\0" "1\0" "0\0" for a
// tickSize), checked and read from one or two 8-byte loads. The second
// takes any plain spelling (a ticker id of 12, a tick type of 45) field by
// field.
namespace plain {

// Past the NUL of the field at `p`, or nullptr when the body ends first.
[[gnu::always_inline]] inline const char* Skip(const char* p, const char* end) {
  while (p != end && *p != '\0') ++p;
  return p == end ? nullptr : p + 1;
}

// An optional '-' and 1 to 9 digits, then the NUL.
[[gnu::always_inline]] inline const char* Int(const char* p, const char* end, int& out) {
  if (p == nullptr) return nullptr;
  if (end - p >= 2) {
    const auto first = static_cast<unsigned>(p[0] - '0');
    if (first <= 9 && p[1] == '\0') {
      out = static_cast<int>(first);
      return p + 2;
    }
  }
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const first_digit = p;
  const char* const limit = end - p > 9 ? p + 9 : end;
  int value = 0;
  for (unsigned d; p != limit && (d = static_cast<unsigned>(*p - '0')) <= 9; ++p)
    value = value * 10 + static_cast<int>(d);
  if (p == first_digit || p == end || *p != '\0') return nullptr;
  out = negative ? -value : value;
  return p + 1;
}

// A plain unsigned decimal of at most 7 characters ("5999.25", "12",
// "6000.5") at the front of `x`, the 8 bytes at the field (the first in the
// lowest byte), read from them at once and without a branch: where the
// first two bytes that are not digits stand, whether the first is the point
// and the second the NUL (or the first the NUL), and the digits' value.
// Gives the digits and the count after the point that the character loop
// gives, so the same quotient. The NUL's index, or -1 for anything else.
[[gnu::always_inline]] inline int ReadEightBytes(std::uint64_t x, double& out) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  // By digits after the point: the bytes from the lowest up to the point's
  // once the field is moved to the top (see below).
  static constexpr std::uint64_t kUpToPoint[] = {0,
                                                 0x00FFFFFFFFFFFFFF,
                                                 0x0000FFFFFFFFFFFF,
                                                 0x000000FFFFFFFFFF,
                                                 0x00000000FFFFFFFF,
                                                 0x0000000000FFFFFF,
                                                 0x000000000000FFFF,
                                                 0x00000000000000FF};
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;  // keeps ctz defined
  // Digits become 0-9; the high bit of a byte of `other` is set where the
  // byte is anything else (its value 10 or more: adding 0x76 reaches 0x80,
  // or it was there already). A byte of 0x8A or more carries into the next,
  // but that byte is then flagged itself, and only the bytes up to the
  // first two flagged ones are used: up to there nothing carries.
  const std::uint64_t d = x ^ 0x3030303030303030;
  const std::uint64_t other = ((d + 0x7676767676767676) | d) & 0x8080808080808080;
  const int first = __builtin_ctzll(other | kTop) >> 3;
  const int second = __builtin_ctzll((other & (other - 1)) | kTop) >> 3;
  // All ones when the first is the point, else zero: the choices below are
  // masks, as the point comes and goes from one price to the next.
  const int point = -static_cast<int>(static_cast<char>(x >> (8 * first)) == '.');
  const int nul = first ^ ((first ^ second) & point);
  const int after_point = (second - first - 1) & point;
  if ((first == 0) | (static_cast<char>(x >> (8 * nul)) != '\0') |
      (point & static_cast<int>(after_point == 0)))
    return -1;
  // The field moved to the top bytes (its NUL and what follows shift out),
  // the integer digits one byte up over the point: the digits end-aligned,
  // leading zero bytes, then summed in pairs, fours and eights.
  std::uint64_t values = d << (8 * (8 - nul));
  const std::uint64_t up = kUpToPoint[after_point];
  values = (values & ~up) | ((values << 8) & up);
  values = (values * 10 + (values >> 8)) & 0x00FF00FF00FF00FF;
  values = (values * 100 + (values >> 16)) & 0x0000FFFF0000FFFF;
  values = (values * 10000 + (values >> 32)) & 0xFFFFFFFF;
  // Divided by 1 when there is no point, which leaves any double as it is.
  out = static_cast<double>(values) / kPowersOfTen[after_point];
  return nul;
}

[[gnu::always_inline]] inline std::uint64_t Load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

// The field at `p` in a body from `begin` to `end`. A field near the end
// is read from the body's last 8 bytes, shifted so that it comes first
// (zero bytes beyond the end, which the NUL test below refuses).
[[gnu::always_inline]] inline const char* Double(const char* p, const char* begin, const char* end,
                                                 double& out) {
  if (p == nullptr) return nullptr;
  const std::ptrdiff_t left = end - p;
  if (left > 0 && end - begin >= 8) {
    const std::uint64_t x = left >= 8 ? Load8(p) : Load8(end - 8) >> (8 * (8 - left));
    if (const int nul = ReadEightBytes(x, out); nul >= 0 && nul < left) return p + nul + 1;
  }
  p = ReadPlainDecimal(p, end, out);
  return p == nullptr || p == end ? nullptr : p + 1;
}

// A size: the broker's unset int reads as unset, as FieldReader::Decimal has it.
[[gnu::always_inline]] inline const char* Decimal(const char* p, const char* begin, const char* end,
                                                  double& out) {
  p = Double(p, begin, end, out);
  if (out == 2147483647.0) out = kUnsetDouble;
  return p;
}

// 1 to 7 digits and the NUL at the front of `x`, as ReadEightBytes reads
// them with no point: the NUL's index, or -1.
[[gnu::always_inline]] inline int ReadEightDigits(std::uint64_t x, double& out) {
  const std::uint64_t d = x ^ 0x3030303030303030;
  const std::uint64_t other = ((d + 0x7676767676767676) | d) & 0x8080808080808080;
  const int nul = __builtin_ctzll(other | (std::uint64_t{1} << 63)) >> 3;
  if ((nul == 0) | (static_cast<char>(x >> (8 * nul)) != '\0')) return -1;
  std::uint64_t values = d << (8 * (8 - nul));
  values = (values * 10 + (values >> 8)) & 0x00FF00FF00FF00FF;
  values = (values * 100 + (values >> 16)) & 0x0000FFFF0000FFFF;
  values = (values * 10000 + (values >> 32)) & 0xFFFFFFFF;
  out = static_cast<double>(values);
  return nul;
}

// Sizes are nearly always whole: read as such, anything else as Decimal.
[[gnu::always_inline]] inline const char* Size(const char* p, const char* begin, const char* end,
                                               double& out) {
  if (p == nullptr) return nullptr;
  const std::ptrdiff_t left = end - p;
  if (left >= 3) {
    const auto tens = static_cast<unsigned>(p[0] - '0');
    const auto ones = static_cast<unsigned>(p[1] - '0');
    if (tens <= 9) {
      if (p[1] == '\0') {
        out = static_cast<double>(tens);
        return p + 2;
      }
      if (ones <= 9 && p[2] == '\0') {
        out = static_cast<double>(tens * 10 + ones);
        return p + 3;
      }
    }
  }
  if (left > 0 && end - begin >= 8) {
    const std::uint64_t x = left >= 8 ? Load8(p) : Load8(end - 8) >> (8 * (8 - left));
    if (const int nul = ReadEightDigits(x, out); nul >= 0 && nul < left) return p + nul + 1;
  }
  return Decimal(p, begin, end, out);
}

DecodeResult Ok(ServerMessageId id, std::string_view name) {
  DecodeResult result;
  result.message_id = Number(id);
  result.message = name;
  return result;
}

// ---- First tier: one-digit fields before the price ----

// Zero when `y`, 8 bytes of a body with "0" taken away from every other
// byte (x ^ 0x0030003000300030), held four one-digit fields: each even
// byte 0-9, each odd one the NUL. A byte below 16 plus 6 stays below 16
// exactly when it is 0-9, and no sum carries into the next byte.
[[gnu::always_inline]] inline std::uint64_t NotFourDigitFields(std::uint64_t y) {
  return (y & 0xFFF0FFF0FFF0FFF0) | ((y + 0x0006000600060006) & 0x00F000F000F000F0);
}

// `y` as NotFourDigitFields passed it: "2\0" version ticker type, the size at 8.
bool TickSizeShape(const char* begin, const char* end, std::uint64_t y, ServerMessageVisitor& v) {
  TickSizeMessage m;
  m.ticker_id = static_cast<int>((y >> 32) & 0xF);
  m.tick_type = static_cast<int>((y >> 48) & 0xF);
  if (Size(begin + 8, begin, end, m.size) == nullptr) return false;
  v.OnTickSize(m);
  return true;
}

// "1\0" version ticker type, the price at 8.
bool TickPriceShape(const char* begin, const char* end, std::uint64_t y, ServerMessageVisitor& v) {
  TickPriceMessage m;
  m.ticker_id = static_cast<int>((y >> 32) & 0xF);
  m.tick_type = static_cast<int>((y >> 48) & 0xF);
  const char* p = Double(begin + 8, begin, end, m.price);
  p = Size(p, begin, end, m.size);
  p = Int(p, end, m.attr_mask);
  if (p == nullptr) return false;
  v.OnTickPrice(m);
  return true;
}

// "12\0" version ticker position operation side, the price at 13; the body
// holds 17 bytes at least. Bytes 0-7 and 5-12 are checked, with "12" and
// every NUL and "0" taken away.
bool MarketDepthShape(const char* begin, const char* end, ServerMessageVisitor& v) {
  const std::uint64_t y0 = Load8(begin) ^ 0x3000300030003231;
  const std::uint64_t y1 = Load8(begin + 5) ^ 0x0030003000300030;
  if (((y0 & 0xF0FFF0FFF0FFFFFF) | ((y0 + 0x0600060006000000) & 0xF000F000F0000000) |
       NotFourDigitFields(y1)) != 0)
    return false;
  MarketDepthMessage m;
  m.ticker_id = static_cast<int>((y0 >> 40) & 0xF);
  m.position = static_cast<int>((y0 >> 56) & 0xF);
  m.operation = static_cast<int>((y1 >> 32) & 0xF);
  m.side = static_cast<int>((y1 >> 48) & 0xF);
  const char* p = Double(begin + 13, begin, end, m.price);
  p = Size(p, begin, end, m.size);
  if (p == nullptr) return false;
  v.OnMarketDepth(m);
  return true;
}

// ---- Second tier: any plain spelling ----

// The body starts at `begin`; `p` stands after the message id.
bool TickPrice(const char* begin, const char* p, const char* end, ServerMessageVisitor& v) {
  TickPriceMessage m;
  p = Skip(p, end);
  p = Int(p, end, m.ticker_id);
  p = Int(p, end, m.tick_type);
  p = Double(p, begin, end, m.price);
  p = Decimal(p, begin, end, m.size);
  p = Int(p, end, m.attr_mask);
  if (p == nullptr) return false;
  v.OnTickPrice(m);
  return true;
}

bool TickSize(const char* begin, const char* p, const char* end, ServerMessageVisitor& v) {
  TickSizeMessage m;
  p = Skip(p, end);
  p = Int(p, end, m.ticker_id);
  p = Int(p, end, m.tick_type);
  p = Decimal(p, begin, end, m.size);
  if (p == nullptr) return false;
  v.OnTickSize(m);
  return true;
}

bool MarketDepth(const char* begin, const char* p, const char* end, ServerMessageVisitor& v) {
  MarketDepthMessage m;
  p = Skip(p, end);
  p = Int(p, end, m.ticker_id);
  p = Int(p, end, m.position);
  p = Int(p, end, m.operation);
  p = Int(p, end, m.side);
  p = Double(p, begin, end, m.price);
  p = Decimal(p, begin, end, m.size);
  if (p == nullptr) return false;
  v.OnMarketDepth(m);
  return true;
}

}  // namespace plain

// Everything but the first tier. Out of line, so that the first tier, which
// nearly every frame takes, does not pay for this one's registers and stack.
[[gnu::noinline]] DecodeResult DecodeAnyMessage(std::string_view body, ServerMessageVisitor& v) {
  if (body.size() >= 3) {
    const char* const b = body.data();
    const char* const end = b + body.size();
    if (b[1] == '\0') {
      if (b[0] == '2' && plain::TickSize(b, b + 2, end, v))
        return plain::Ok(ServerMessageId::TickSize, "tickSize");
      if (b[0] == '1' && plain::TickPrice(b, b + 2, end, v))
        return plain::Ok(ServerMessageId::TickPrice, "tickPrice");
    } else if (b[0] == '1' && b[1] == '2' && b[2] == '\0' && plain::MarketDepth(b, b + 3, end, v)) {
      return plain::Ok(ServerMessageId::MarketDepth, "updateMktDepth");
    }
  }
  // No readable message id: the frame itself is broken. A readable one this
  // client does not know, negative ones included, is skipped below.
  FieldReader peek(body);
  const int id = peek.Int();
  if (!peek.ok()) return ResultOf(peek, 0, {});
  const Start start{body, static_cast<ServerMessageId>(id), peek.position()};
  using V = ServerMessageVisitor;
  switch (static_cast<ServerMessageId>(id)) {
    case ServerMessageId::TickPrice:
      return DecodeAndVisit(start, v, &V::OnTickPrice);
    case ServerMessageId::TickSize:
      return DecodeAndVisit(start, v, &V::OnTickSize);
    case ServerMessageId::MarketDepth:
    case ServerMessageId::MarketDepthL2:
      return DecodeAndVisit(start, v, &V::OnMarketDepth);
    case ServerMessageId::TickString:
      return DecodeAndVisit(start, v, &V::OnTickString);
    case ServerMessageId::TickGeneric:
      return DecodeAndVisit(start, v, &V::OnTickGeneric);
    case ServerMessageId::TickReqParams:
      return DecodeAndVisit(start, v, &V::OnTickReqParams);
    case ServerMessageId::MarketDataType:
      return DecodeAndVisit(start, v, &V::OnMarketDataType);
    case ServerMessageId::TickSnapshotEnd:
      return DecodeAndVisit(start, v, &V::OnTickSnapshotEnd);
    case ServerMessageId::OrderStatus:
      return DecodeAndVisit(start, v, &V::OnOrderStatus);
    case ServerMessageId::ErrMsg:
      return DecodeAndVisit(start, v, &V::OnError);
    case ServerMessageId::OpenOrder:
      return DecodeAndVisit(start, v, &V::OnOpenOrder);
    case ServerMessageId::OpenOrderEnd:
      return DecodeAndVisit(start, v, &V::OnOpenOrderEnd);
    case ServerMessageId::NextValidId:
      return DecodeAndVisit(start, v, &V::OnNextValidId);
    case ServerMessageId::ManagedAccts:
      return DecodeAndVisit(start, v, &V::OnManagedAccounts);
    case ServerMessageId::PortfolioValue:
      return DecodeAndVisit(start, v, &V::OnPortfolio);
    case ServerMessageId::AccountValue:
      return DecodeAndVisit(start, v, &V::OnAccountValue);
    case ServerMessageId::AccountUpdateTime:
      return DecodeAndVisit(start, v, &V::OnAccountTime);
    case ServerMessageId::AccountDownloadEnd:
      return DecodeAndVisit(start, v, &V::OnAccountDownloadEnd);
    case ServerMessageId::ContractData:
      return DecodeAndVisit(start, v, &V::OnContractDetails);
    case ServerMessageId::ContractDataEnd:
      return DecodeAndVisit(start, v, &V::OnContractDetailsEnd);
    case ServerMessageId::ExecutionData:
      return DecodeAndVisit(start, v, &V::OnExecution);
    case ServerMessageId::ExecutionDataEnd:
      return DecodeAndVisit(start, v, &V::OnExecutionsEnd);
    case ServerMessageId::CommissionReport:
      return DecodeAndVisit(start, v, &V::OnCommissionReport);
    case ServerMessageId::NewsBulletins:
      return DecodeAndVisit(start, v, &V::OnNewsBulletin);
    case ServerMessageId::ReceiveFA:
      return DecodeAndVisit(start, v, &V::OnAdvisorData);
    case ServerMessageId::ReplaceFAEnd:
      return DecodeAndVisit(start, v, &V::OnReplaceAdvisorDataEnd);
    case ServerMessageId::PositionData:
      return DecodeAndVisit(start, v, &V::OnPosition);
    case ServerMessageId::PositionEnd:
      return DecodeAndVisit(start, v, &V::OnPositionEnd);
    case ServerMessageId::CurrentTime:
      return DecodeAndVisit(start, v, &V::OnCurrentTime);
  }
  DecodeResult result;
  result.status = DecodeStatus::Skipped;
  result.message_id = id;
  return result;
}

}  // namespace

DecodeResult DecodeServerMessage(std::string_view body, ServerMessageVisitor& v) {
  if (body.size() >= 10) {
    const char* const b = body.data();
    const char* const end = b + body.size();
    const std::uint64_t y = plain::Load8(b) ^ 0x0030003000300030;
    if (plain::NotFourDigitFields(y) == 0) {
      // The first byte, a digit, is the message id.
      if ((y & 0xF) == 2 && plain::TickSizeShape(b, end, y, v))
        return plain::Ok(ServerMessageId::TickSize, "tickSize");
      if ((y & 0xF) == 1 && plain::TickPriceShape(b, end, y, v))
        return plain::Ok(ServerMessageId::TickPrice, "tickPrice");
    } else if (body.size() >= 17 && plain::MarketDepthShape(b, end, v)) {
      return plain::Ok(ServerMessageId::MarketDepth, "updateMktDepth");
    }
  }
  return DecodeAnyMessage(body, v);
}

}  // namespace kestrun::wire
