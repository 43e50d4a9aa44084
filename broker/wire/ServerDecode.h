#pragma once

// Server side (the simulated console): decoding of client -> server frame
// bodies after the version exchange (Frame.h: ParseClientVersion).
//
//   class Console : public wire::ClientMessageVisitor { void OnPlaceOrder(...) override; ... };
//   wire::DecodeResult r = wire::DecodeClientMessage(frame.body, console);
//
// Unset values are read alike whether a client sent them empty or as the
// broker's unset markers (2147483647, 1.7976931348623157E308,
// 1.797693135e+308); empty ints and bools read as 0 / false. Unknown ids
// are Skipped; bad bodies Malformed.

#include <string_view>

#include "broker/wire/DecodeResult.h"
#include "broker/wire/Requests.h"

namespace kestrun::wire {

class ClientMessageVisitor {
 public:
  virtual ~ClientMessageVisitor() = default;
  virtual void OnStartApi(const StartApiRequest&) {}
  virtual void OnPlaceOrder(const PlaceOrderRequest&) {}
  virtual void OnCancelOrder(const CancelOrderRequest&) {}
  virtual void OnMarketData(const MarketDataRequest&) {}
  virtual void OnCancelMarketData(const CancelMarketDataRequest&) {}
  virtual void OnContractDetails(const ContractDetailsRequest&) {}
  virtual void OnMarketDepth(const MarketDepthRequest&) {}
  virtual void OnCancelMarketDepth(const CancelMarketDepthRequest&) {}
  virtual void OnOpenOrders(const OpenOrdersRequest&) {}
  virtual void OnAllOpenOrders(const AllOpenOrdersRequest&) {}
  virtual void OnExecutions(const ExecutionsRequest&) {}
  virtual void OnAccountUpdates(const AccountUpdatesRequest&) {}
  virtual void OnManagedAccounts(const ManagedAccountsRequest&) {}
  virtual void OnNewsBulletins(const NewsBulletinsRequest&) {}
  virtual void OnCancelNewsBulletins(const CancelNewsBulletinsRequest&) {}
  virtual void OnServerLogLevel(const ServerLogLevelRequest&) {}
  virtual void OnAdvisorData(const AdvisorDataRequest&) {}
  virtual void OnReplaceAdvisorData(const ReplaceAdvisorDataRequest&) {}
  virtual void OnIds(const IdsRequest&) {}
  virtual void OnCurrentTime(const CurrentTimeRequest&) {}
  virtual void OnPositions(const PositionsRequest&) {}
  virtual void OnCancelPositions(const CancelPositionsRequest&) {}
};

DecodeResult DecodeClientMessage(std::string_view body, ClientMessageVisitor& visitor);

// Single-message decoders: each checks the message id and the layout.
DecodeResult Decode(std::string_view body, StartApiRequest& out);
// Order conditions, combo legs (BAG) and the other conditional groups the
// program never sends are refused as Unsupported, not guessed at.
DecodeResult Decode(std::string_view body, PlaceOrderRequest& out);
DecodeResult Decode(std::string_view body, CancelOrderRequest& out);
DecodeResult Decode(std::string_view body, MarketDataRequest& out);
DecodeResult Decode(std::string_view body, CancelMarketDataRequest& out);
DecodeResult Decode(std::string_view body, ContractDetailsRequest& out);
DecodeResult Decode(std::string_view body, MarketDepthRequest& out);
DecodeResult Decode(std::string_view body, CancelMarketDepthRequest& out);
DecodeResult Decode(std::string_view body, OpenOrdersRequest& out);
DecodeResult Decode(std::string_view body, AllOpenOrdersRequest& out);
DecodeResult Decode(std::string_view body, ExecutionsRequest& out);
DecodeResult Decode(std::string_view body, AccountUpdatesRequest& out);
DecodeResult Decode(std::string_view body, ManagedAccountsRequest& out);
DecodeResult Decode(std::string_view body, NewsBulletinsRequest& out);
DecodeResult Decode(std::string_view body, CancelNewsBulletinsRequest& out);
DecodeResult Decode(std::string_view body, ServerLogLevelRequest& out);
DecodeResult Decode(std::string_view body, AdvisorDataRequest& out);
DecodeResult Decode(std::string_view body, ReplaceAdvisorDataRequest& out);
DecodeResult Decode(std::string_view body, IdsRequest& out);
DecodeResult Decode(std::string_view body, CurrentTimeRequest& out);
DecodeResult Decode(std::string_view body, PositionsRequest& out);
DecodeResult Decode(std::string_view body, CancelPositionsRequest& out);

}  // namespace kestrun::wire
