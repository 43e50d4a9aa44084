/*
 * Writes two server messages field by field into a caller's string, each between BeginFrame and
 * EndFrame. The fields carry no names, so a client decodes them by order: one added, dropped or
 * moved shifts the meaning of those after it. Contract fields come from an Instrument and fill
 * fields from an Execution.
 */
#include "sim/ServerMessages.h"

#include "broker/wire/Fields.h"
#include "broker/wire/MessageIds.h"

namespace kestrun::sim {

// IsFuture alone picks between two sets of constants: a future leaves the industry fields empty
// and names its own symbol as an underlying of type IND, while anything else is written as COMMON
// with no underlying. trading_hours fills two consecutive fields, so both show the same hours.
void AppendContractData(std::string& out, int request_id, const Instrument& in,
                        const std::string& trading_hours) {
  const std::size_t start = wire::BeginFrame(out);
  wire::FieldWriter w(out);
  // The secIdListCount of 0 says that no id pairs follow, so aggGroup comes straight after it; a
  // higher count would need its pairs written in between.
  w.Int(wire::Number(wire::ServerMessageId::ContractData))
      .Int(request_id)
      .String(in.symbol)
      .String(in.sec_type)
      .String(in.last_trade_date)
      .Double(0.0)  // strike
      .Empty()      // right
      .String(in.exchange)
      .String(in.currency)
      .String(in.local_symbol)
      .String(in.market_name)
      .String(in.trading_class)
      .Int(in.con_id)
      .Double(in.min_tick)
      .String(in.multiplier)
      .String(in.order_types)
      .String(in.valid_exchanges)
      .Int(1)  // priceMagnifier
      .Int(0)  // underConId
      .String(in.long_name)
      .String(in.primary_exchange)
      .String(in.contract_month)
      .String(in.IsFuture() ? "" : "Technology")
      .String(in.IsFuture() ? "" : "Computers")
      .String(in.IsFuture() ? "" : "Computers")
      .String(in.time_zone_id)
      .String(trading_hours)
      .String(trading_hours)
      .Empty()                        // evRule
      .MaxDouble(wire::kUnsetDouble)  // evMultiplier
      .Int(0)                         // secIdListCount
      .Int(in.IsFuture() ? 2 : 1)     // aggGroup
      .String(in.IsFuture() ? in.symbol : "")
      .String(in.IsFuture() ? "IND" : "")
      .String(in.IsFuture() ? "67" : "26")  // marketRuleIds
      .String(in.last_trade_date)           // realExpirationDate
      .String(in.IsFuture() ? "" : "COMMON")
      .Decimal(1.0)   // minSize
      .Decimal(1.0)   // sizeIncrement
      .Decimal(1.0);  // suggestedSizeIncrement
  wire::EndFrame(out, start);
}

// The running totals cum_qty and avg_price are copied, not worked out here, so they must be up to
// date in e before the call.
void AppendExecution(std::string& out, int request_id, const Instrument& in, const Execution& e) {
  const std::size_t start = wire::BeginFrame(out);
  wire::FieldWriter w(out);
  w.Int(wire::Number(wire::ServerMessageId::ExecutionData))
      .Int(request_id)
      .Int(e.order_id)
      .Int(in.con_id)
      .String(in.symbol)
      .String(in.sec_type)
      .String(in.last_trade_date)
      .Double(0.0)
      .Empty()
      .String(in.multiplier)
      .String(in.exchange)
      .String(in.currency)
      .String(in.local_symbol)
      .String(in.trading_class)
      .String(e.exec_id)
      .String(e.time)
      .String(e.account)
      .String(e.exchange)
      .String(e.side)
      .Decimal(e.shares)
      .Double(e.price)
      .Int(e.perm_id)
      .Int(e.client_id)
      .Int(0)  // liquidation
      .Decimal(e.cum_qty)
      .Double(e.avg_price)
      .String(e.order_ref)
      .Empty()                        // evRule
      .MaxDouble(wire::kUnsetDouble)  // evMultiplier
      .Empty()                        // modelCode
      .Int(2);                        // lastLiquidity: removed liquidity
  wire::EndFrame(out, start);
}

}  // namespace kestrun::sim
