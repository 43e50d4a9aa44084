#include "broker/wire/ClientEncode.h"

#include "broker/wire/Fields.h"
#include "broker/wire/MessageIds.h"

namespace kestrun::wire {

namespace {

// Writes one frame: the constructor opens it with the message id, the
// destructor closes it.
class Frame {
 public:
  Frame(std::string& out, ClientMessageId id) : out_(out), start_(BeginFrame(out)), w_(out) {
    w_.Int(Number(id));
  }
  ~Frame() { EndFrame(out_, start_); }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  FieldWriter& w() { return w_; }

 private:
  std::string& out_;
  std::size_t start_;
  FieldWriter w_;
};

// conId .. tradingClass, the contract block of market data, depth and orders.
void WriteContract(FieldWriter& w, const Contract& c) {
  w.Int(c.con_id)
      .String(c.symbol)
      .String(c.security_type)
      .String(c.expiry)
      .Price(c.strike)
      .String(c.right)
      .String(c.multiplier)
      .String(c.exchange)
      .String(c.primary_exchange)
      .String(c.currency)
      .String(c.local_symbol)
      .String(c.trading_class);
}

void WriteVersionOnly(std::string& out, ClientMessageId id, int version) {
  Frame f(out, id);
  f.w().Int(version);
}

}  // namespace

void Append(std::string& out, const StartApiRequest& r) {
  Frame f(out, ClientMessageId::StartApi);
  f.w().Int(2).Int(r.client_id).String(r.optional_capabilities);
}

void Append(std::string& out, const PlaceOrderRequest& r) {
  Frame f(out, ClientMessageId::PlaceOrder);
  FieldWriter& w = f.w();
  w.Int(r.order_id);              // 1
  WriteContract(w, r.contract);   // 2-13
  w.Empty().Empty();              // 14-15 secIdType, secId
  w.String(r.action)              // 16
      .Decimal(r.total_quantity)  // 17
      .String(r.order_type)       // 18
      .MaxPrice(r.limit_price)    // 19
      .MaxPrice(r.aux_price)      // 20
      .String(r.time_in_force)    // 21
      .String(r.oca_group)        // 22
      .String(r.account)          // 23
      .String(r.open_close)       // 24
      .Int(r.origin)              // 25
      .String(r.order_ref)        // 26
      .Bool(r.transmit)           // 27
      .Int(r.parent_id)           // 28
      .Bool(r.block_order)        // 29
      .Bool(r.sweep_to_fill)      // 30
      .Int(r.display_size)        // 31
      .Int(r.trigger_method)      // 32
      .Bool(r.outside_rth)        // 33
      .Bool(r.hidden);            // 34
  w.Empty()                       // 35 sharesAllocation
      .Double(0.0)                // 36 discretionaryAmt
      .Empty()                    // 37 goodAfterTime
      .Empty()                    // 38 goodTillDate
      .Empty()
      .Empty()
      .Empty()
      .Empty()                        // 39-42 FA allocation
      .Empty()                        // 43 modelCode
      .Int(0)                         // 44 shortSaleSlot
      .Empty()                        // 45 designatedLocation
      .Int(-1)                        // 46 exemptCode
      .Int(r.oca_type)                // 47
      .Empty()                        // 48 rule80A
      .Empty()                        // 49 settlingFirm
      .Bool(false)                    // 50 allOrNone
      .MaxInt(kUnsetInt)              // 51 minQty
      .MaxDouble(kUnsetDouble)        // 52 percentOffset
      .Bool(false)                    // 53 eTradeOnly
      .Bool(false)                    // 54 firmQuoteOnly
      .MaxDouble(kUnsetDouble)        // 55 nbboPriceCap
      .Int(0)                         // 56 auctionStrategy
      .MaxDouble(kUnsetDouble)        // 57 startingPrice
      .MaxDouble(kUnsetDouble)        // 58 stockRefPrice
      .MaxDouble(kUnsetDouble)        // 59 delta
      .MaxDouble(kUnsetDouble)        // 60 stockRangeLower
      .MaxDouble(kUnsetDouble)        // 61 stockRangeUpper
      .Bool(false)                    // 62 overridePercentageConstraints
      .MaxDouble(kUnsetDouble)        // 63 volatility
      .MaxInt(kUnsetInt)              // 64 volatilityType
      .Empty()                        // 65 deltaNeutralOrderType
      .MaxDouble(kUnsetDouble)        // 66 deltaNeutralAuxPrice
      .Bool(false)                    // 67 continuousUpdate
      .MaxInt(kUnsetInt)              // 68 referencePriceType
      .MaxPrice(r.trail_stop_price)   // 69
      .MaxDouble(r.trailing_percent)  // 70
      .MaxInt(kUnsetInt)              // 71 scaleInitLevelSize
      .MaxInt(kUnsetInt)              // 72 scaleSubsLevelSize
      .MaxDouble(kUnsetDouble)        // 73 scalePriceIncrement
      .Empty()                        // 74 scaleTable
      .Empty()                        // 75 activeStartTime
      .Empty()                        // 76 activeStopTime
      .Empty()                        // 77 hedgeType
      .Bool(false)                    // 78 optOutSmartRouting
      .Empty()                        // 79 clearingAccount
      .Empty()                        // 80 clearingIntent
      .Bool(false)                    // 81 notHeld
      .Bool(false)                    // 82 deltaNeutralContractPresent
      .Empty()                        // 83 algoStrategy
      .Empty()                        // 84 algoId
      .Bool(false)                    // 85 whatIf
      .Empty()                        // 86 orderMiscOptions
      .Bool(false)                    // 87 solicited
      .Bool(false)                    // 88 randomizeSize
      .Bool(false)                    // 89 randomizePrice
      .Int(0)                         // 90 conditionsCount
      .Empty()                        // 91 adjustedOrderType
      .Double(kUnsetDouble)           // 92 triggerPrice
      .Double(kUnsetDouble)           // 93 lmtPriceOffset
      .Double(kUnsetDouble)           // 94 adjustedStopPrice
      .Double(kUnsetDouble)           // 95 adjustedStopLimitPrice
      .Double(kUnsetDouble)           // 96 adjustedTrailingAmount
      .MaxInt(kUnsetInt)              // 97 adjustableTrailingUnit
      .Empty()                        // 98 extOperator
      .Empty()                        // 99 softDollarTier name
      .Empty()                        // 100 softDollarTier value
      .MaxDouble(kUnsetDouble)        // 101 cashQty
      .Empty()
      .Empty()
      .Empty()
      .Empty()            // 102-105 mifid2 fields
      .Bool(false)        // 106 dontUseAutoPriceForHedge
      .Bool(false)        // 107 isOmsContainer
      .Bool(false)        // 108 discretionaryUpToLimitPrice
      .MaxInt(kUnsetInt)  // 109 usePriceMgmtAlgo
      .MaxInt(kUnsetInt)  // 110 duration
      .MaxInt(kUnsetInt)  // 111 postToAts
      .Bool(false)        // 112 autoCancelParent
      .Empty()            // 113 advancedErrorOverride
      .Empty();           // 114 manualOrderTime
}

void Append(std::string& out, const CancelOrderRequest& r) {
  Frame f(out, ClientMessageId::CancelOrder);
  f.w().Int(1).Int(r.order_id).String(r.manual_order_cancel_time);
}

void Append(std::string& out, const MarketDataRequest& r) {
  Frame f(out, ClientMessageId::ReqMktData);
  f.w().Int(11).Int(r.ticker_id);
  WriteContract(f.w(), r.contract);
  f.w()
      .Bool(false)  // deltaNeutralContractPresent
      .String(r.generic_tick_list)
      .Bool(r.snapshot)
      .Bool(r.regulatory_snapshot)
      .Empty();  // mktDataOptions
}

void Append(std::string& out, const CancelMarketDataRequest& r) {
  Frame f(out, ClientMessageId::CancelMktData);
  f.w().Int(2).Int(r.ticker_id);
}

void Append(std::string& out, const ContractDetailsRequest& r) {
  Frame f(out, ClientMessageId::ReqContractDetails);
  f.w().Int(8).Int(r.request_id);
  WriteContract(f.w(), r.contract);
  f.w().Bool(r.include_expired).String(r.sec_id_type).String(r.sec_id).String(r.issuer_id);
}

void Append(std::string& out, const MarketDepthRequest& r) {
  Frame f(out, ClientMessageId::ReqMktDepth);
  f.w().Int(5).Int(r.ticker_id);
  WriteContract(f.w(), r.contract);
  f.w().Int(r.rows).Bool(r.smart_depth).Empty();  // mktDepthOptions
}

void Append(std::string& out, const CancelMarketDepthRequest& r) {
  Frame f(out, ClientMessageId::CancelMktDepth);
  f.w().Int(1).Int(r.ticker_id).Bool(r.smart_depth);
}

void Append(std::string& out, const OpenOrdersRequest&) {
  WriteVersionOnly(out, ClientMessageId::ReqOpenOrders, 1);
}

void Append(std::string& out, const AllOpenOrdersRequest&) {
  WriteVersionOnly(out, ClientMessageId::ReqAllOpenOrders, 1);
}

void Append(std::string& out, const ExecutionsRequest& r) {
  Frame f(out, ClientMessageId::ReqExecutions);
  f.w()
      .Int(3)
      .Int(r.request_id)
      .Int(r.filter.client_id)
      .String(r.filter.account)
      .String(r.filter.time)
      .String(r.filter.symbol)
      .String(r.filter.security_type)
      .String(r.filter.exchange)
      .String(r.filter.side);
}

void Append(std::string& out, const AccountUpdatesRequest& r) {
  Frame f(out, ClientMessageId::ReqAccountUpdates);
  f.w().Int(2).Bool(r.subscribe).String(r.account);
}

void Append(std::string& out, const ManagedAccountsRequest&) {
  WriteVersionOnly(out, ClientMessageId::ReqManagedAccts, 1);
}

void Append(std::string& out, const NewsBulletinsRequest& r) {
  Frame f(out, ClientMessageId::ReqNewsBulletins);
  f.w().Int(1).Bool(r.all_messages);
}

void Append(std::string& out, const CancelNewsBulletinsRequest&) {
  WriteVersionOnly(out, ClientMessageId::CancelNewsBulletins, 1);
}

void Append(std::string& out, const ServerLogLevelRequest& r) {
  Frame f(out, ClientMessageId::SetServerLogLevel);
  f.w().Int(1).Int(r.level);
}

void Append(std::string& out, const AdvisorDataRequest& r) {
  Frame f(out, ClientMessageId::RequestFA);
  f.w().Int(1).Int(r.data_type);
}

void Append(std::string& out, const ReplaceAdvisorDataRequest& r) {
  Frame f(out, ClientMessageId::ReplaceFA);
  f.w().Int(1).Int(r.data_type).String(r.xml).Int(r.request_id);
}

void Append(std::string& out, const IdsRequest& r) {
  Frame f(out, ClientMessageId::ReqIds);
  f.w().Int(1).Int(r.count);
}

void Append(std::string& out, const CurrentTimeRequest&) {
  WriteVersionOnly(out, ClientMessageId::ReqCurrentTime, 1);
}

void Append(std::string& out, const PositionsRequest&) {
  WriteVersionOnly(out, ClientMessageId::ReqPositions, 1);
}

void Append(std::string& out, const CancelPositionsRequest&) {
  WriteVersionOnly(out, ClientMessageId::CancelPositions, 1);
}

}  // namespace kestrun::wire
