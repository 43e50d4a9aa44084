#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "broker/wire/Frame.h"
#include "broker/wire/Requests.h"
#include "broker/wire/ServerDecode.h"
#include "broker/wire/ServerEncode.h"
#include "platform/Transport.h"

namespace kestrun::testing {

// A console for the link tests, built from the protocol's server encoders:
// it answers the handshake, records every request a client sends, and can
// misbehave on demand.
class FakeConsole final : public StreamServer, private wire::ClientMessageVisitor {
 public:
  enum class Mode {
    Normal,         // hello, then managedAccounts, nextValidId and a farm notice
    Stall,          // never answers the version text
    HangUp,         // closes as soon as the version text arrives
    ClientIdInUse,  // answers START_API with 326 and closes
    HelloOnly,      // answers the version text, then nothing
    NoNextId,       // answers START_API with the accounts but no next valid id
  };

  Mode mode = Mode::Normal;
  int server_version = wire::kServerVersion;
  std::string connection_time = "20261217 09:30:00 EST";
  std::string accounts = "DU1111111";
  int next_valid_id = 1001;

  // What clients sent, in order, on every connection.
  std::vector<int> message_ids;
  std::vector<wire::StartApiRequest> start_api;
  std::vector<wire::PlaceOrderRequest> orders;
  std::vector<wire::CancelOrderRequest> cancels;
  std::vector<wire::ExecutionsRequest> executions;
  std::vector<wire::MarketDataRequest> market_data;
  std::string hello_bytes;   // the 4 bytes before the version frame
  std::string version_text;  // the body of the version frame
  bool saw_malformed = false;
  int opened = 0;
  int closed_by_client = 0;

  // Sends to every open connection.
  template <typename Message>
  void SendAll(const Message& message) {
    SendRawAll(wire::Encode(message));
  }
  void SendRawAll(std::string_view bytes);
  void HangUpAll();
  std::size_t open_connections() const { return sessions_.size(); }

  // StreamServer.
  void OnConnectionOpened(ServerConnection& connection) override;
  void OnConnectionBytes(ServerConnection& connection, std::string_view bytes) override;
  void OnConnectionClosed(ServerConnection& connection) override;

 private:
  struct Session {
    std::string buffer;
    bool prefix_seen = false;
    bool version_seen = false;
  };
  void OnStartApi(const wire::StartApiRequest& r) override;
  void OnPlaceOrder(const wire::PlaceOrderRequest& r) override { orders.push_back(r); }
  void OnCancelOrder(const wire::CancelOrderRequest& r) override { cancels.push_back(r); }
  void OnExecutions(const wire::ExecutionsRequest& r) override { executions.push_back(r); }
  void OnMarketData(const wire::MarketDataRequest& r) override { market_data.push_back(r); }

  std::map<ServerConnection*, Session> sessions_;
  ServerConnection* current_ = nullptr;
};

}  // namespace kestrun::testing
