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

// The second tier of the quick path (QuickDecode.h): any plain spelling of
// the three messages, field by field.
namespace detail::plain {
namespace {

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

}  // namespace

DecodeResult DecodeAnyMessage(std::string_view body, ServerMessageVisitor& v) {
  if (body.size() >= 3) {
    const char* const b = body.data();
    const char* const end = b + body.size();
    if (b[1] == '\0') {
      if (b[0] == '2' && TickSize(b, b + 2, end, v))
        return Ok(ServerMessageId::TickSize, "tickSize");
      if (b[0] == '1' && TickPrice(b, b + 2, end, v))
        return Ok(ServerMessageId::TickPrice, "tickPrice");
    } else if (b[0] == '1' && b[1] == '2' && b[2] == '\0' && MarketDepth(b, b + 3, end, v)) {
      return Ok(ServerMessageId::MarketDepth, "updateMktDepth");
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

}  // namespace detail::plain
}  // namespace kestrun::wire
