#pragma once

// Client -> server encoders, at server version 176.
//
//   std::string frame = wire::Encode(wire::PlaceOrderRequest{...});
//   wire::Append(out, request);   // appends one whole frame to `out`
//
// Append reuses `out`'s capacity, so a caller that keeps one output buffer
// encodes without allocating once warm. The connection prefix and version
// text are AppendClientHello in Frame.h.

#include <string>

#include "broker/wire/Requests.h"

namespace kestrun::wire {

void Append(std::string& out, const StartApiRequest& request);
void Append(std::string& out, const PlaceOrderRequest& request);
void Append(std::string& out, const CancelOrderRequest& request);
void Append(std::string& out, const MarketDataRequest& request);
void Append(std::string& out, const CancelMarketDataRequest& request);
void Append(std::string& out, const ContractDetailsRequest& request);
void Append(std::string& out, const MarketDepthRequest& request);
void Append(std::string& out, const CancelMarketDepthRequest& request);
void Append(std::string& out, const OpenOrdersRequest& request);
void Append(std::string& out, const AllOpenOrdersRequest& request);
void Append(std::string& out, const ExecutionsRequest& request);
void Append(std::string& out, const AccountUpdatesRequest& request);
void Append(std::string& out, const ManagedAccountsRequest& request);
void Append(std::string& out, const NewsBulletinsRequest& request);
void Append(std::string& out, const CancelNewsBulletinsRequest& request);
void Append(std::string& out, const ServerLogLevelRequest& request);
void Append(std::string& out, const AdvisorDataRequest& request);
void Append(std::string& out, const ReplaceAdvisorDataRequest& request);
void Append(std::string& out, const IdsRequest& request);
void Append(std::string& out, const CurrentTimeRequest& request);
void Append(std::string& out, const PositionsRequest& request);
void Append(std::string& out, const CancelPositionsRequest& request);

// One whole frame (length prefix included) for any message with an Append
// overload, in either direction.
template <typename Message>
std::string Encode(const Message& message) {
  std::string out;
  Append(out, message);
  return out;
}

}  // namespace kestrun::wire
