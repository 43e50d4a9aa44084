/*
 * Writes the console's messages to the client as framed lists of fields, appended to a string the
 * caller owns. Each Append overload opens a Frame, which starts the frame and writes the message
 * id, then writes the fields through its FieldWriter; the frame is closed when the Frame goes out
 * of scope. Several messages can be appended to the same string one after the other. The client
 * reads fields by position, so values the program does not model are still written, as empty,
 * zero, false or unset. EscapeNonAscii prepares the texts of error messages.
 */
#include "broker/wire/ServerEncode.h"

#include "broker/wire/Fields.h"
#include "broker/wire/MessageIds.h"

namespace kestrun::wire {

namespace {

// Ties one frame to one scope: the constructor begins it and the destructor ends it, so an Append
// cannot leave it open on any path. The string must outlive the object, and a second Frame on the
// same string may start only after the first is gone.
class Frame {
 public:
  // Members are initialised in the order of their declaration, so BeginFrame has run before the
  // writer is used. The id is therefore the first field of the frame.
  Frame(std::string& out, ServerMessageId id) : out_(out), start_(BeginFrame(out)), w_(out) {
    w_.Int(Number(id));
  }
  // The server's first frame carries no message id.
  explicit Frame(std::string& out) : out_(out), start_(BeginFrame(out)), w_(out) {}
  // Runs after the last field has been written, when the whole extent of the frame is known.
  ~Frame() { EndFrame(out_, start_); }
  // A copy would end the same frame a second time from its own destructor.
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  FieldWriter& w() { return w_; }

 private:
  std::string& out_;
  // Kept as a number and not as a pointer, since out may reallocate while fields are added.
  std::size_t start_;
  FieldWriter w_;
};

void AppendCodePoint(std::string& out, unsigned unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

}  // namespace

std::string EscapeNonAscii(std::string_view s) {
  std::string out;
  // Enough for plain ASCII. Escapes need more room, as a two-byte character grows to six, and the
  // string then grows by itself.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A literal backslash before a 'u' would read as the start of an escape.
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == 'u') {
      AppendCodePoint(out, c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // The high bits of the lead byte tell how many continuation bytes follow, and its low bits
    // start the code point. For C3 A9, extra is 1 and cp starts as 3.
    int extra = 0;
    unsigned cp = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1Fu;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0Fu;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07u;
    }
    // A stray continuation byte such as A9, or a byte from F8 up, matches none of the three
    // patterns. It leaves extra at 0 and so counts as invalid.
    bool valid = extra > 0;
    for (int k = 1; valid && k <= extra; ++k) {
      // The text ends in the middle of a character, for example when it was cut off after C3. The
      // test also keeps the read below inside s.
      if (i + static_cast<std::size_t>(k) >= s.size()) {
        valid = false;
        break;
      }
      const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      // Each continuation byte must have the form 10xxxxxx. In C3 41 the second byte fails, so C3
      // is escaped alone and 41 is later copied as 'A'.
      if ((cc & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      // Each continuation byte adds six bits. For C3 A9 this is (3 << 6) | 0x29 = 0xE9; for E2 82
      // AC, cp goes from 2 to 0x82 and then to 0x20AC.
      cp = (cp << 6) | (cc & 0x3Fu);
    }
    // Overlong forms (C0 BA for ':') and UTF-16 surrogates are not valid
    // UTF-8 either: each of their bytes goes as its own value.
    static constexpr unsigned kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || cp > 0x10FFFF || cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF)) {
      AppendCodePoint(out, c);
      // Only the lead byte is consumed, so the bytes after it are examined afresh and a valid
      // character among them is not lost.
      ++i;
      continue;
    }
    // Code points beyond 16 bits need a surrogate pair. For U+1F600, v is 0xF600; its upper bits
    // give 0xD800 + 0x3D = D83D and its lower ten bits give 0xDC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
      const unsigned v = cp - 0x10000;
      AppendCodePoint(out, 0xD800 + (v >> 10));
      AppendCodePoint(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendCodePoint(out, cp);
    }
    // Moves past the lead byte and its continuation bytes together.
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// Uses the constructor without an id, so the server version is the very first field of this frame.
void Append(std::string& out, const ServerHelloMessage& m) {
  Frame f(out);
  f.w().Int(m.server_version).String(m.connection_time);
}

// The fixed 6 stands between the message id and the ticker id and belongs to the layout; leaving
// it out would shift each later value by one field. Many of the messages below have such a leading
// number, but not all, so check the layout before copying one as a pattern.
void Append(std::string& out, const TickPriceMessage& m) {
  Frame f(out, ServerMessageId::TickPrice);
  f.w().Int(6).Int(m.ticker_id).Int(m.tick_type).Double(m.price).Decimal(m.size).Int(m.attr_mask);
}

void Append(std::string& out, const TickSizeMessage& m) {
  Frame f(out, ServerMessageId::TickSize);
  f.w().Int(6).Int(m.ticker_id).Int(m.tick_type).Decimal(m.size);
}

void Append(std::string& out, const TickStringMessage& m) {
  Frame f(out, ServerMessageId::TickString);
  f.w().Int(6).Int(m.ticker_id).Int(m.tick_type).String(m.value);
}

void Append(std::string& out, const TickGenericMessage& m) {
  Frame f(out, ServerMessageId::TickGeneric);
  f.w().Int(6).Int(m.ticker_id).Int(m.tick_type).Double(m.value);
}

// There is no fixed number here: the ticker id directly follows the message id.
void Append(std::string& out, const TickReqParamsMessage& m) {
  Frame f(out, ServerMessageId::TickReqParams);
  f.w().Int(m.ticker_id).Double(m.min_tick).String(m.bbo_exchange).Int(m.snapshot_permissions);
}

void Append(std::string& out, const MarketDataTypeMessage& m) {
  Frame f(out, ServerMessageId::MarketDataType);
  f.w().Int(1).Int(m.request_id).Int(m.market_data_type);
}

// Nothing here tracks what was sent before, so the caller must append this after the last tick of
// the snapshot. The other end messages below depend on the caller's order in the same way.
void Append(std::string& out, const TickSnapshotEndMessage& m) {
  Frame f(out, ServerMessageId::TickSnapshotEnd);
  f.w().Int(1).Int(m.request_id);
}

// All quantities are written as given: remaining is not worked out from filled, so the caller has
// to keep the two consistent. The last two fields are not modelled and are sent as empty and zero
// to complete the layout.
void Append(std::string& out, const OrderStatusMessage& m) {
  Frame f(out, ServerMessageId::OrderStatus);
  f.w()
      .Int(m.order_id)
      .String(m.status)
      .Decimal(m.filled)
      .Decimal(m.remaining)
      .Double(m.average_fill_price)
      .Int(m.perm_id)
      .Int(m.parent_id)
      .Double(m.last_fill_price)
      .Int(m.client_id)
      .Empty()       // whyHeld
      .Double(0.0);  // mktCapPrice
}

void Append(std::string& out, const ErrorMessage& m) {
  Frame f(out, ServerMessageId::ErrMsg);
  f.w()
      .Int(2)
      .Int(m.id)
      .Int(m.code)
      .String(EscapeNonAscii(m.text))
      .String(EscapeNonAscii(m.advanced_order_reject_json));
}

// Sends an order back in the form the client expects, built from the stored PlaceOrderRequest plus
// the client id, perm id and status of the message. Attributes the request has no member for go
// out as fixed neutral values. The numbers count the fields after the message id; keep them in
// step with the code, as one field too many or too few misplaces everything behind it. The
// contract's primary_exchange has no place in this layout and is not sent.
void Append(std::string& out, const OpenOrderMessage& m) {
  const PlaceOrderRequest& o = m.order;
  const Contract& c = o.contract;
  Frame f(out, ServerMessageId::OpenOrder);
  FieldWriter& w = f.w();
  // The zero counts at 71 to 73, the empty texts at 62, 77 and 83 and the false flag at 82
  // announce that no optional group follows. Giving one of them a real value means writing its
  // group too. Limit, aux and trailing prices use MaxDouble because the order type may leave them
  // unset.
  w.Int(o.order_id)               // 1
      .Int(c.con_id)              // 2
      .String(c.symbol)           // 3
      .String(c.security_type)    // 4
      .String(c.expiry)           // 5
      .Double(c.strike)           // 6
      .String(c.right)            // 7
      .String(c.multiplier)       // 8
      .String(c.exchange)         // 9
      .String(c.currency)         // 10
      .String(c.local_symbol)     // 11
      .String(c.trading_class)    // 12
      .String(o.action)           // 13
      .Decimal(o.total_quantity)  // 14
      .String(o.order_type)       // 15
      .MaxDouble(o.limit_price)   // 16
      .MaxDouble(o.aux_price)     // 17
      .String(o.time_in_force)    // 18
      .String(o.oca_group)        // 19
      .String(o.account)          // 20
      .String(o.open_close)       // 21
      .Int(o.origin)              // 22
      .String(o.order_ref)        // 23
      .Int(m.client_id)           // 24
      .Int(m.perm_id)             // 25
      .Bool(o.outside_rth)        // 26
      .Bool(o.hidden)             // 27
      .Double(0.0)                // 28 discretionaryAmt
      .Empty()                    // 29 goodAfterTime
      .Empty()                    // 30 sharesAllocation
      .Empty()
      .Empty()
      .Empty()
      .Empty()                               // 31-34 FA allocation
      .Empty()                               // 35 modelCode
      .Empty()                               // 36 goodTillDate
      .Empty()                               // 37 rule80A
      .MaxDouble(kUnsetDouble)               // 38 percentOffset
      .Empty()                               // 39 settlingFirm
      .Int(0)                                // 40 shortSaleSlot
      .Empty()                               // 41 designatedLocation
      .Int(-1)                               // 42 exemptCode
      .Int(0)                                // 43 auctionStrategy
      .MaxDouble(kUnsetDouble)               // 44 startingPrice
      .MaxDouble(kUnsetDouble)               // 45 stockRefPrice
      .MaxDouble(kUnsetDouble)               // 46 delta
      .MaxDouble(kUnsetDouble)               // 47 stockRangeLower
      .MaxDouble(kUnsetDouble)               // 48 stockRangeUpper
      .Int(o.display_size)                   // 49
      .Bool(o.block_order)                   // 50
      .Bool(o.sweep_to_fill)                 // 51
      .Bool(false)                           // 52 allOrNone
      .MaxInt(kUnsetInt)                     // 53 minQty
      .Int(o.oca_type)                       // 54
      .Bool(false)                           // 55 eTradeOnly
      .Bool(false)                           // 56 firmQuoteOnly
      .MaxDouble(kUnsetDouble)               // 57 nbboPriceCap
      .Int(o.parent_id)                      // 58
      .Int(o.trigger_method)                 // 59
      .MaxDouble(kUnsetDouble)               // 60 volatility
      .MaxInt(kUnsetInt)                     // 61 volatilityType
      .Empty()                               // 62 deltaNeutralOrderType
      .MaxDouble(kUnsetDouble)               // 63 deltaNeutralAuxPrice
      .Bool(false)                           // 64 continuousUpdate
      .MaxInt(kUnsetInt)                     // 65 referencePriceType
      .MaxDouble(o.trail_stop_price)         // 66
      .MaxDouble(o.trailing_percent)         // 67
      .MaxDouble(kUnsetDouble)               // 68 basisPoints
      .MaxInt(kUnsetInt)                     // 69 basisPointsType
      .Empty()                               // 70 comboLegsDescrip
      .Int(0)                                // 71 comboLegsCount
      .Int(0)                                // 72 orderComboLegsCount
      .Int(0)                                // 73 smartComboRoutingParamsCount
      .MaxInt(kUnsetInt)                     // 74 scaleInitLevelSize
      .MaxInt(kUnsetInt)                     // 75 scaleSubsLevelSize
      .MaxDouble(kUnsetDouble)               // 76 scalePriceIncrement
      .Empty()                               // 77 hedgeType
      .Bool(false)                           // 78 optOutSmartRouting
      .Empty()                               // 79 clearingAccount
      .Empty()                               // 80 clearingIntent
      .Bool(false)                           // 81 notHeld
      .Bool(false)                           // 82 deltaNeutralContractPresent
      .Empty()                               // 83 algoStrategy
      .Bool(false)                           // 84 solicited
      .Bool(false)                           // 85 whatIf
      .String(m.status);                     // 86
  // Nine empty fields, since both 87 and 95 are included; commission then lands on 96.
  for (int i = 87; i <= 95; ++i) w.Empty();  // 87-95 margin texts
  w.MaxDouble(kUnsetDouble)                  // 96 commission
      .MaxDouble(kUnsetDouble)               // 97 minCommission
      .MaxDouble(kUnsetDouble)               // 98 maxCommission
      .Empty()                               // 99 commissionCurrency
      .Empty()                               // 100 warningText
      .Bool(false)                           // 101 randomizeSize
      .Bool(false);                          // 102 randomizePrice
  // A pegged-to-benchmark order carries its reference here, as the reader
  // expects; none is set: reference conId, decrease flag, pegged and
  // reference change amounts, reference exchange.
  if (o.order_type == "PEG BENCH") w.Int(0).Bool(false).Double(0.0).Double(0.0).Empty();
  // For a PEG BENCH order the five fields above push everything from here on back by five, so
  // conditionsCount is the 108th field instead of the 103rd. With a count of 0, no condition
  // fields follow. The trailing stop price appears a second time at 106, after 66, and both must
  // come from the same member.
  w.Int(0)                         // 103 conditionsCount
      .Empty()                     // 104 adjustedOrderType
      .Double(kUnsetDouble)        // 105 triggerPrice
      .Double(o.trail_stop_price)  // 106 trailStopPrice
      .Double(kUnsetDouble)        // 107 lmtPriceOffset
      .Double(kUnsetDouble)        // 108 adjustedStopPrice
      .Double(kUnsetDouble)        // 109 adjustedStopLimitPrice
      .Double(kUnsetDouble)        // 110 adjustedTrailingAmount
      .Int(0)                      // 111 adjustableTrailingUnit
      .Empty()
      .Empty()
      .Empty()                   // 112-114 softDollarTier
      .MaxDouble(kUnsetDouble)   // 115 cashQty
      .Bool(false)               // 116 dontUseAutoPriceForHedge
      .Bool(false)               // 117 isOmsContainer
      .Bool(false)               // 118 discretionaryUpToLimitPrice
      .MaxInt(kUnsetInt)         // 119 usePriceMgmtAlgo
      .MaxInt(kUnsetInt)         // 120 duration
      .MaxInt(kUnsetInt)         // 121 postToAts
      .Bool(false)               // 122 autoCancelParent
      .MaxInt(kUnsetInt)         // 123 minTradeQty
      .MaxInt(kUnsetInt)         // 124 minCompeteSize
      .MaxDouble(kUnsetDouble)   // 125 competeAgainstBestOffset
      .MaxDouble(kUnsetDouble)   // 126 midOffsetAtWhole
      .MaxDouble(kUnsetDouble);  // 127 midOffsetAtHalf
}

void Append(std::string& out, const OpenOrderEndMessage&) {
  Frame f(out, ServerMessageId::OpenOrderEnd);
  f.w().Int(1);
}

void Append(std::string& out, const NextValidIdMessage& m) {
  Frame f(out, ServerMessageId::NextValidId);
  f.w().Int(1).Int(m.order_id);
}

// The accounts go out as one text field, so a list of several must already be joined when it gets
// here.
void Append(std::string& out, const ManagedAccountsMessage& m) {
  Frame f(out, ServerMessageId::ManagedAccts);
  f.w().Int(1).String(m.accounts);
}

// The contract part resembles that of openOrder but has a single exchange field, which the client
// takes as the primary exchange. Market value and profit figures are passed on as given, not
// derived from position and price.
void Append(std::string& out, const PortfolioMessage& m) {
  Frame f(out, ServerMessageId::PortfolioValue);
  f.w()
      .Int(8)
      .Int(m.con_id)
      .String(m.symbol)
      .String(m.security_type)
      .String(m.expiry)
      .Double(m.strike)
      .String(m.right)
      .String(m.multiplier)
      .String(m.exchange)  // primaryExchange
      .String(m.currency)
      .String(m.local_symbol)
      .String(m.trading_class)
      .Decimal(m.position)
      .Double(m.market_price)
      .Double(m.market_value)
      .Double(m.average_cost)
      .Double(m.unrealized_pnl)
      .Double(m.realized_pnl)
      .String(m.account_name);
}

// One key with its value per frame; an account summary is therefore a series of these messages.
// The value is sent as text, so it need not be a number.
void Append(std::string& out, const AccountValueMessage& m) {
  Frame f(out, ServerMessageId::AccountValue);
  f.w().Int(2).String(m.key).String(m.value).String(m.currency).String(m.account);
}

void Append(std::string& out, const AccountTimeMessage& m) {
  Frame f(out, ServerMessageId::AccountUpdateTime);
  f.w().Int(1).String(m.time);
}

// Closes the series of account values and portfolio lines for one account, so it has to be
// appended after them.
void Append(std::string& out, const AccountDownloadEndMessage& m) {
  Frame f(out, ServerMessageId::AccountDownloadEnd);
  f.w().Int(1).String(m.account);
}

// The order differs from the other contract layouts: market_name stands between local symbol and
// trading class, and the multiplier comes only after min_tick. From underConId on the values are
// fixed. The secIdListCount of 0 means that no id pairs follow it, and the three closing sizes of
// 1 describe trading in whole units.
void Append(std::string& out, const ContractDetailsMessage& m) {
  Frame f(out, ServerMessageId::ContractData);
  f.w()
      .Int(m.request_id)
      .String(m.symbol)
      .String(m.security_type)
      .String(m.expiry)
      .Double(m.strike)
      .String(m.right)
      .String(m.exchange)
      .String(m.currency)
      .String(m.local_symbol)
      .String(m.market_name)
      .String(m.trading_class)
      .Int(m.contract_id)
      .Double(m.min_tick)
      .String(m.multiplier)
      .String(m.order_types)
      .String(m.valid_exchanges)
      .Int(m.price_magnifier)
      .Int(0)                   // underConId
      .Empty()                  // longName
      .Empty()                  // primaryExchange
      .Empty()                  // contractMonth
      .Empty()                  // industry
      .Empty()                  // category
      .Empty()                  // subcategory
      .Empty()                  // timeZoneId
      .Empty()                  // tradingHours
      .Empty()                  // liquidHours
      .Empty()                  // evRule
      .MaxDouble(kUnsetDouble)  // evMultiplier
      .Int(0)                   // secIdListCount
      .Int(0)                   // aggGroup
      .Empty()                  // underSymbol
      .Empty()                  // underSecType
      .Empty()                  // marketRuleIds
      .Empty()                  // realExpirationDate
      .Empty()                  // stockType
      .Decimal(1.0)             // minSize
      .Decimal(1.0)             // sizeIncrement
      .Decimal(1.0);            // suggestedSizeIncrement
}

void Append(std::string& out, const ContractDetailsEndMessage& m) {
  Frame f(out, ServerMessageId::ContractDataEnd);
  f.w().Int(1).Int(m.request_id);
}

// The exchange is written twice, first as part of the contract and then as the place of the
// execution. Of the contract only symbol, security type, expiry and exchange are filled; its conId
// and strike go out as 0 and the rest empty, so a client cannot match executions by conId.
void Append(std::string& out, const ExecutionMessage& m) {
  Frame f(out, ServerMessageId::ExecutionData);
  f.w()
      .Int(m.request_id)
      .Int(m.order_id)
      .Int(0)  // conId
      .String(m.symbol)
      .String(m.security_type)
      .String(m.expiry)
      .Double(0.0)  // strike
      .Empty()      // right
      .Empty()      // multiplier
      .String(m.exchange)
      .Empty()  // currency
      .Empty()  // localSymbol
      .Empty()  // tradingClass
      .String(m.execution_id)
      .String(m.time)
      .String(m.account)
      .String(m.exchange)
      .String(m.side)
      .Decimal(m.shares)
      .Double(m.price)
      .Int(m.perm_id)
      .Int(m.client_id)
      .Int(0)  // liquidation
      .Decimal(m.cumulative_quantity)
      .Double(m.average_price)
      .Empty()                  // orderRef
      .Empty()                  // evRule
      .MaxDouble(kUnsetDouble)  // evMultiplier
      .Empty()                  // modelCode
      .Int(0);                  // lastLiquidity
}

void Append(std::string& out, const ExecutionsEndMessage& m) {
  Frame f(out, ServerMessageId::ExecutionDataEnd);
  f.w().Int(1).Int(m.request_id);
}

// Has neither an order id nor a request id: the execution id is the only link to the execution it
// belongs to, and must equal the one sent there.
void Append(std::string& out, const CommissionReportMessage& m) {
  Frame f(out, ServerMessageId::CommissionReport);
  f.w()
      .Int(1)
      .String(m.execution_id)
      .Double(m.commission)
      .String(m.currency)
      .Double(m.realized_pnl)
      .Double(m.yield)
      .Int(m.yield_redemption_date);
}

// The level2 flag chooses both the message id and the layout. The second layout adds market_maker
// between position and operation and smart_depth at the end, giving nine fields after the id
// instead of seven. Each branch has its own Frame, which closes at the end of that branch, so
// exactly one frame is written.
void Append(std::string& out, const MarketDepthMessage& m) {
  if (m.level2) {
    Frame f(out, ServerMessageId::MarketDepthL2);
    f.w()
        .Int(1)
        .Int(m.ticker_id)
        .Int(m.position)
        .String(m.market_maker)
        .Int(m.operation)
        .Int(m.side)
        .Double(m.price)
        .Decimal(m.size)
        .Bool(m.smart_depth);
  } else {
    Frame f(out, ServerMessageId::MarketDepth);
    f.w()
        .Int(1)
        .Int(m.ticker_id)
        .Int(m.position)
        .Int(m.operation)
        .Int(m.side)
        .Double(m.price)
        .Decimal(m.size);
  }
}

void Append(std::string& out, const NewsBulletinMessage& m) {
  Frame f(out, ServerMessageId::NewsBulletins);
  f.w().Int(1).Int(m.id).Int(m.type).String(m.message).String(m.origin_exchange);
}

// The whole XML document travels as one text field, with data_type telling which kind of advisor
// data it is.
void Append(std::string& out, const AdvisorDataMessage& m) {
  Frame f(out, ServerMessageId::ReceiveFA);
  f.w().Int(1).Int(m.data_type).String(m.xml);
}

// Unlike most end messages here it has no fixed leading number and carries a text after the
// request id. That id should be the one from the replaceFA request, so that the client can match
// the answer.
void Append(std::string& out, const ReplaceAdvisorDataEndMessage& m) {
  Frame f(out, ServerMessageId::ReplaceFAEnd);
  f.w().Int(m.request_id).String(m.text);
}

// Close to the portfolio layout, but the account comes first and of the figures only position and
// average cost are sent. Each position has a frame of its own.
void Append(std::string& out, const PositionMessage& m) {
  Frame f(out, ServerMessageId::PositionData);
  f.w()
      .Int(3)
      .String(m.account)
      .Int(m.con_id)
      .String(m.symbol)
      .String(m.security_type)
      .String(m.expiry)
      .Double(m.strike)
      .String(m.right)
      .String(m.multiplier)
      .String(m.exchange)
      .String(m.currency)
      .String(m.local_symbol)
      .String(m.trading_class)
      .Decimal(m.position)
      .Double(m.average_cost);
}

// The message has no data, so its parameter stays unnamed and serves only to select this overload.
// It belongs after the last position, and is also what can tell a client that there are none.
void Append(std::string& out, const PositionEndMessage&) {
  Frame f(out, ServerMessageId::PositionEnd);
  f.w().Int(1);
}

void Append(std::string& out, const CurrentTimeMessage& m) {
  Frame f(out, ServerMessageId::CurrentTime);
  f.w().Int(1).Int(m.time_s);
}

}  // namespace kestrun::wire
