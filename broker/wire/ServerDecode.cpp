/*
 * Turns the body of one client message into a request struct and hands it to a visitor.
 * DecodeClientMessage reads the leading id, picks the matching Decode overload through
 * DecodeAndVisit, and the handler runs only if that decode succeeded. Each overload, directly or
 * through DecodeVersionOnly, opens a Reading, takes the fields by position and ends with Result().
 * Fields carry no names on the wire, so reads and skips must follow the wire order exactly.
 * Nothing is kept between calls: a fault is held in the reader and comes out in the DecodeResult.
 */
#include "broker/wire/ServerDecode.h"

#include "broker/wire/DecodeSupport.h"
#include "broker/wire/Fields.h"
#include "broker/wire/MessageIds.h"

namespace kestrun::wire {

using detail::OpenMessage;
using detail::OrDefault;
using detail::ResultOf;

namespace {

// Supplies the message name that Reading::Result puts into the result. With no default case, a
// compiler that checks enum switches can point out an id added to the enum but not here; until
// then such an id gets the empty name.
std::string_view NameOf(ClientMessageId id) {
  switch (id) {
    case ClientMessageId::ReqMktData:
      return "reqMktData";
    case ClientMessageId::CancelMktData:
      return "cancelMktData";
    case ClientMessageId::PlaceOrder:
      return "placeOrder";
    case ClientMessageId::CancelOrder:
      return "cancelOrder";
    case ClientMessageId::ReqOpenOrders:
      return "reqOpenOrders";
    case ClientMessageId::ReqAccountUpdates:
      return "reqAccountUpdates";
    case ClientMessageId::ReqExecutions:
      return "reqExecutions";
    case ClientMessageId::ReqIds:
      return "reqIds";
    case ClientMessageId::ReqContractDetails:
      return "reqContractDetails";
    case ClientMessageId::ReqMktDepth:
      return "reqMktDepth";
    case ClientMessageId::CancelMktDepth:
      return "cancelMktDepth";
    case ClientMessageId::ReqNewsBulletins:
      return "reqNewsBulletins";
    case ClientMessageId::CancelNewsBulletins:
      return "cancelNewsBulletins";
    case ClientMessageId::SetServerLogLevel:
      return "setServerLogLevel";
    case ClientMessageId::ReqAllOpenOrders:
      return "reqAllOpenOrders";
    case ClientMessageId::ReqManagedAccts:
      return "reqManagedAccts";
    case ClientMessageId::RequestFA:
      return "requestFA";
    case ClientMessageId::ReplaceFA:
      return "replaceFA";
    case ClientMessageId::ReqCurrentTime:
      return "reqCurrentTime";
    case ClientMessageId::ReqPositions:
      return "reqPositions";
    case ClientMessageId::CancelPositions:
      return "cancelPositions";
    case ClientMessageId::StartApi:
      return "startApi";
  }
  return {};
}

// Opens a reader on `body` for message `id`.
struct Reading {
  // OpenMessage runs here, so r already stands behind the message id when a decoder takes its
  // first field.
  Reading(std::string_view body, ClientMessageId id) : r(body), id_(id) {
    OpenMessage(r, Number(id));
  }
  // Call this last: it reports the state of r at that moment, so a fault raised afterwards would
  // not reach the caller.
  DecodeResult Result() const { return ResultOf(r, Number(id_), NameOf(id_)); }
  FieldReader r;

 private:
  ClientMessageId id_;
};

// Reads the twelve contract fields in the one order that placeOrder, reqMktData,
// reqContractDetails and reqMktDepth share, so a change here shifts the later fields of all four.
// An empty con_id and the unset marker 2147483647 both end as 0.
void ReadContract(FieldReader& r, Contract& c) {
  c.con_id = OrDefault(r.MaxInt(), 0);
  c.symbol = r.String();
  c.security_type = r.String();
  c.expiry = r.String();
  c.strike = detail::OrZero(r.Double());
  c.right = r.String();
  c.multiplier = r.String();
  c.exchange = r.String();
  c.primary_exchange = r.String();
  c.currency = r.String();
  c.local_symbol = r.String();
  c.trading_class = r.String();
}

// Combo (BAG) contracts carry legs this codec does not read.
void RefuseCombo(FieldReader& r, const Contract& c) {
  // The legs would sit between the fields read next, so going on would assign them to the wrong
  // members. The ok() test leaves an earlier fault in place instead of reporting it as
  // Unsupported.
  if (r.ok() && c.security_type == "BAG") r.Fail(FieldFault::Unsupported);
}

// Serves the requests that carry nothing but a version after the id. Their structs have no
// members, so there is no out parameter to fill.
DecodeResult DecodeVersionOnly(std::string_view body, ClientMessageId id) {
  Reading m(body, id);
  m.r.Skip(1);
  return m.Result();
}

// Request is deduced from the handler's signature, and that type in turn selects the Decode
// overload; &V::OnIds, for example, leads to Decode(body, IdsRequest&). The call through the
// member pointer is still virtual, so overrides run. The request lives only until the handler
// returns, so a visitor must copy what it wants to keep.
template <typename Request>
DecodeResult DecodeAndVisit(std::string_view body, ClientMessageVisitor& visitor,
                            void (ClientMessageVisitor::*on)(const Request&)) {
  Request request;
  const DecodeResult result = Decode(body, request);
  if (result.ok()) (visitor.*on)(request);
  return result;
}

}  // namespace

// As in the other overloads, out is filled while reading, so after a failed result it may hold a
// mix of new and old values. Callers must check the result before they use it.
DecodeResult Decode(std::string_view body, StartApiRequest& out) {
  Reading m(body, ClientMessageId::StartApi);
  m.r.Skip(1);
  out.client_id = m.r.Int();
  // Older clients end the message before the capabilities.
  out.optional_capabilities = m.r.AtEnd() ? std::string_view() : m.r.String();
  return m.Result();
}

// This is the one request here without a version field: order_id directly follows the message id.
// The numbers at the right count fields with no optional group present; each group that does occur
// moves all later fields back by its length. Groups are recognised from the field just before them
// or from the order type, so these tests must stay at their exact places between the skips.
DecodeResult Decode(std::string_view body, PlaceOrderRequest& out) {
  Reading m(body, ClientMessageId::PlaceOrder);
  FieldReader& r = m.r;
  out.order_id = r.Int();                         // 1
  ReadContract(r, out.contract);                  // 2-13
  r.Skip(2);                                      // 14-15 secIdType, secId
  out.action = r.String();                        // 16
  out.total_quantity = r.Decimal();               // 17
  out.order_type = r.String();                    // 18
  out.limit_price = r.MaxDouble();                // 19
  out.aux_price = r.MaxDouble();                  // 20
  out.time_in_force = r.String();                 // 21
  out.oca_group = r.String();                     // 22
  out.account = r.String();                       // 23
  out.open_close = r.String();                    // 24
  out.origin = OrDefault(r.MaxInt(), 0);          // 25
  out.order_ref = r.String();                     // 26
  // An empty field reads as false, although a default-built request has transmit set to true.
  out.transmit = r.Bool();                        // 27
  out.parent_id = OrDefault(r.MaxInt(), 0);       // 28
  out.block_order = r.Bool();                     // 29
  out.sweep_to_fill = r.Bool();                   // 30
  out.display_size = OrDefault(r.MaxInt(), 0);    // 31
  out.trigger_method = OrDefault(r.MaxInt(), 0);  // 32
  out.outside_rth = r.Bool();                     // 33
  out.hidden = r.Bool();                          // 34
  // Checked here and not right after the contract, because in placeOrder the legs would come after
  // field 34.
  RefuseCombo(r, out.contract);
  r.Skip(12);                                    // 35-46
  out.oca_type = OrDefault(r.MaxInt(), 0);       // 47
  r.Skip(17);                                    // 48-64
  // The field is read in any case; only a non-empty type brings eight more fields with it.
  if (!r.String().empty()) r.Skip(8);            // 65 deltaNeutralOrderType
  r.Skip(3);                                     // 66-68
  out.trail_stop_price = r.MaxDouble();          // 69
  out.trailing_percent = r.MaxDouble();          // 70
  r.Skip(2);                                     // 71-72
  const double scale_increment = r.MaxDouble();  // 73
  // Seven more scale fields follow only a positive increment: 0.05 skips them, 0 does not. The
  // IsUnset test is needed because the marker 1.7976931348623157E308 is itself greater than zero.
  if (!IsUnset(scale_increment) && scale_increment > 0) r.Skip(7);
  r.Skip(3);                           // 74-76
  if (!r.String().empty()) r.Skip(1);  // 77 hedgeType
  r.Skip(4);                           // 78-81
  // A true flag is followed by the three fields of the delta-neutral contract; a false one leads
  // straight to algoStrategy.
  if (r.Bool()) r.Skip(3);             // 82 deltaNeutralContractPresent
  if (!r.String().empty()) {           // 83 algoStrategy
    const int count = OrDefault(r.MaxInt(), 0);
    // Each algo parameter takes two fields, so a count of 3 skips 6. The count comes from the
    // message and is therefore checked against the body size before it is doubled and used.
    if (detail::CountFits(r, count, body.size())) r.Skip(2 * count);
  }
  r.Skip(6);  // 84-89
  // These five fields have no flag of their own on the wire; only the order type read at field 18
  // tells that they are there.
  if (out.order_type == "PEG BENCH") r.Skip(5);
  const int conditions = OrDefault(r.MaxInt(), 0);  // 90
  // Conditions differ in length by kind, so they cannot be passed over with a fixed skip. An empty
  // or unset count becomes 0 and is accepted.
  if (r.ok() && conditions != 0) r.Fail(FieldFault::Unsupported);
  r.Skip(24);  // 91-114
  // Order-type tails (minTradeQty, PEG BEST / PEG MID offsets) are not read.
  return m.Result();
}

DecodeResult Decode(std::string_view body, CancelOrderRequest& out) {
  Reading m(body, ClientMessageId::CancelOrder);
  m.r.Skip(1);
  out.order_id = m.r.Int();
  // A message that ends after the order id is accepted and leaves the time empty, as startApi does
  // with its capabilities.
  out.manual_order_cancel_time = m.r.AtEnd() ? std::string_view() : m.r.String();
  return m.Result();
}

DecodeResult Decode(std::string_view body, MarketDataRequest& out) {
  Reading m(body, ClientMessageId::ReqMktData);
  FieldReader& r = m.r;
  r.Skip(1);
  out.ticker_id = r.Int();
  ReadContract(r, out.contract);
  // For market data the legs would directly follow the contract, so the check has to come before
  // the delta-neutral flag is read.
  RefuseCombo(r, out.contract);
  if (r.Bool()) r.Skip(3);  // delta-neutral contract
  out.generic_tick_list = r.String();
  out.snapshot = r.Bool();
  out.regulatory_snapshot = r.Bool();
  r.Skip(1);  // mktDataOptions
  return m.Result();
}

DecodeResult Decode(std::string_view body, CancelMarketDataRequest& out) {
  Reading m(body, ClientMessageId::CancelMktData);
  m.r.Skip(1);
  out.ticker_id = m.r.Int();
  return m.Result();
}

DecodeResult Decode(std::string_view body, ContractDetailsRequest& out) {
  Reading m(body, ClientMessageId::ReqContractDetails);
  FieldReader& r = m.r;
  r.Skip(1);
  out.request_id = r.Int();
  ReadContract(r, out.contract);
  out.include_expired = r.Bool();
  // The security id fields are kept here, while placeOrder skips its own pair at fields 14 and 15.
  out.sec_id_type = r.String();
  out.sec_id = r.String();
  out.issuer_id = r.String();
  return m.Result();
}

DecodeResult Decode(std::string_view body, MarketDepthRequest& out) {
  Reading m(body, ClientMessageId::ReqMktDepth);
  FieldReader& r = m.r;
  r.Skip(1);
  out.ticker_id = r.Int();
  ReadContract(r, out.contract);
  // An empty field gives 0 rows; the struct's default of 10 holds only for requests that were not
  // decoded.
  out.rows = r.Int();
  out.smart_depth = r.Bool();
  r.Skip(1);  // mktDepthOptions
  return m.Result();
}

DecodeResult Decode(std::string_view body, CancelMarketDepthRequest& out) {
  Reading m(body, ClientMessageId::CancelMktDepth);
  m.r.Skip(1);
  out.ticker_id = m.r.Int();
  out.smart_depth = m.r.Bool();
  return m.Result();
}

DecodeResult Decode(std::string_view body, OpenOrdersRequest&) {
  return DecodeVersionOnly(body, ClientMessageId::ReqOpenOrders);
}

DecodeResult Decode(std::string_view body, AllOpenOrdersRequest&) {
  return DecodeVersionOnly(body, ClientMessageId::ReqAllOpenOrders);
}

DecodeResult Decode(std::string_view body, ExecutionsRequest& out) {
  Reading m(body, ClientMessageId::ReqExecutions);
  FieldReader& r = m.r;
  r.Skip(1);
  out.request_id = r.Int();
  // Read with MaxInt so that an unset marker, like an empty field, turns into 0 and filters
  // nothing.
  out.filter.client_id = OrDefault(r.MaxInt(), 0);
  out.filter.account = r.String();
  out.filter.time = r.String();
  out.filter.symbol = r.String();
  out.filter.security_type = r.String();
  out.filter.exchange = r.String();
  out.filter.side = r.String();
  return m.Result();
}

DecodeResult Decode(std::string_view body, AccountUpdatesRequest& out) {
  Reading m(body, ClientMessageId::ReqAccountUpdates);
  m.r.Skip(1);
  // An empty flag reads as false and so means the end of the subscription, not the struct's
  // default of true.
  out.subscribe = m.r.Bool();
  out.account = m.r.String();
  return m.Result();
}

DecodeResult Decode(std::string_view body, ManagedAccountsRequest&) {
  return DecodeVersionOnly(body, ClientMessageId::ReqManagedAccts);
}

DecodeResult Decode(std::string_view body, NewsBulletinsRequest& out) {
  Reading m(body, ClientMessageId::ReqNewsBulletins);
  m.r.Skip(1);
  out.all_messages = m.r.Bool();
  return m.Result();
}

DecodeResult Decode(std::string_view body, CancelNewsBulletinsRequest&) {
  return DecodeVersionOnly(body, ClientMessageId::CancelNewsBulletins);
}

DecodeResult Decode(std::string_view body, ServerLogLevelRequest& out) {
  Reading m(body, ClientMessageId::SetServerLogLevel);
  m.r.Skip(1);
  out.level = m.r.Int();
  return m.Result();
}

DecodeResult Decode(std::string_view body, AdvisorDataRequest& out) {
  Reading m(body, ClientMessageId::RequestFA);
  m.r.Skip(1);
  out.data_type = m.r.Int();
  return m.Result();
}

DecodeResult Decode(std::string_view body, ReplaceAdvisorDataRequest& out) {
  Reading m(body, ClientMessageId::ReplaceFA);
  m.r.Skip(1);
  out.data_type = m.r.Int();
  out.xml = m.r.String();
  // The request id comes last on the wire, behind the XML, unlike in the other requests that carry
  // one.
  out.request_id = m.r.Int();
  return m.Result();
}

DecodeResult Decode(std::string_view body, IdsRequest& out) {
  Reading m(body, ClientMessageId::ReqIds);
  m.r.Skip(1);
  out.count = m.r.Int();
  return m.Result();
}

DecodeResult Decode(std::string_view body, CurrentTimeRequest&) {
  return DecodeVersionOnly(body, ClientMessageId::ReqCurrentTime);
}

DecodeResult Decode(std::string_view body, PositionsRequest&) {
  return DecodeVersionOnly(body, ClientMessageId::ReqPositions);
}

DecodeResult Decode(std::string_view body, CancelPositionsRequest&) {
  return DecodeVersionOnly(body, ClientMessageId::CancelPositions);
}

// The id is read with a separate reader, and the chosen overload then starts again at the
// beginning of body. That way each Decode also works when called directly. At most one handler is
// called for each body.
DecodeResult DecodeClientMessage(std::string_view body, ClientMessageVisitor& v) {
  FieldReader peek(body);
  const int id = peek.Int();
  // Without a readable id there is no message to name, so the fault is reported with id 0 and an
  // empty name.
  if (!peek.ok()) return ResultOf(peek, 0, {});
  using V = ClientMessageVisitor;
  // The number may match no enumerator; it then matches no case and control reaches the Skipped
  // result below. A new message needs a case here, a Decode overload and an entry in NameOf.
  switch (static_cast<ClientMessageId>(id)) {
    case ClientMessageId::StartApi:
      return DecodeAndVisit(body, v, &V::OnStartApi);
    case ClientMessageId::PlaceOrder:
      return DecodeAndVisit(body, v, &V::OnPlaceOrder);
    case ClientMessageId::CancelOrder:
      return DecodeAndVisit(body, v, &V::OnCancelOrder);
    case ClientMessageId::ReqMktData:
      return DecodeAndVisit(body, v, &V::OnMarketData);
    case ClientMessageId::CancelMktData:
      return DecodeAndVisit(body, v, &V::OnCancelMarketData);
    case ClientMessageId::ReqContractDetails:
      return DecodeAndVisit(body, v, &V::OnContractDetails);
    case ClientMessageId::ReqMktDepth:
      return DecodeAndVisit(body, v, &V::OnMarketDepth);
    case ClientMessageId::CancelMktDepth:
      return DecodeAndVisit(body, v, &V::OnCancelMarketDepth);
    case ClientMessageId::ReqOpenOrders:
      return DecodeAndVisit(body, v, &V::OnOpenOrders);
    case ClientMessageId::ReqAllOpenOrders:
      return DecodeAndVisit(body, v, &V::OnAllOpenOrders);
    case ClientMessageId::ReqExecutions:
      return DecodeAndVisit(body, v, &V::OnExecutions);
    case ClientMessageId::ReqAccountUpdates:
      return DecodeAndVisit(body, v, &V::OnAccountUpdates);
    case ClientMessageId::ReqManagedAccts:
      return DecodeAndVisit(body, v, &V::OnManagedAccounts);
    case ClientMessageId::ReqNewsBulletins:
      return DecodeAndVisit(body, v, &V::OnNewsBulletins);
    case ClientMessageId::CancelNewsBulletins:
      return DecodeAndVisit(body, v, &V::OnCancelNewsBulletins);
    case ClientMessageId::SetServerLogLevel:
      return DecodeAndVisit(body, v, &V::OnServerLogLevel);
    case ClientMessageId::RequestFA:
      return DecodeAndVisit(body, v, &V::OnAdvisorData);
    case ClientMessageId::ReplaceFA:
      return DecodeAndVisit(body, v, &V::OnReplaceAdvisorData);
    case ClientMessageId::ReqIds:
      return DecodeAndVisit(body, v, &V::OnIds);
    case ClientMessageId::ReqCurrentTime:
      return DecodeAndVisit(body, v, &V::OnCurrentTime);
    case ClientMessageId::ReqPositions:
      return DecodeAndVisit(body, v, &V::OnPositions);
    case ClientMessageId::CancelPositions:
      return DecodeAndVisit(body, v, &V::OnCancelPositions);
  }
  // An unknown id is not a fault: the caller gets the number as received and can go on with the
  // next frame.
  DecodeResult skipped;
  skipped.status = DecodeStatus::Skipped;
  skipped.message_id = id;
  return skipped;
}

}  // namespace kestrun::wire
