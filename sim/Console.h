#pragma once

// One simulated console on one port: the server side of the socket protocol
// at server version 176 for one paper account, over any StreamServer
// adapter (loopback TCP in the app and kestrun-sim, the in-memory network in
// tests). Up to 32 clients at once, each with its own client id.
//
// Conversation: "API\0", the version range (answered 176 when the range
// holds it, else the socket is closed), START_API (a client id already in
// use gets error 326 and a close), then managedAccounts, nextValidId and the
// farm notices 2104, 2106, 2158. After that every request of the fact sheet
// is answered; frames that cannot be read close the connection, ids that are
// not handled are ignored, and orders with conditions or combination legs
// (which the simulator does not model) get error 201, such market data
// requests error 200.
//
// Faults for tests: DropConnections, SetStalled (nothing is read or
// written until released; held order messages go out then, ticks are lost),
// RejectNextOrder (error 201), SendMalformedFrame, SetMarketDataFarm (2103 /
// 2104) and LoseMarketData (1100, 1101 and the subscriptions dropped).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker/wire/Frame.h"
#include "broker/wire/Messages.h"
#include "broker/wire/ServerDecode.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/Transport.h"
#include "sim/DepthDiff.h"
#include "sim/MarketModel.h"
#include "sim/MatchingEngine.h"

namespace kestrun::sim {

struct ConsoleConfig {
  int port = 7496;
  std::string account = "DU1000001";
  bool financial_advisor = false;
  bool partial_fills = false;
  bool commissions = true;
  ChildRelease child_release = ChildRelease::WhenParentFilled;
  int first_perm_id = 1000000;
  // Appended to the connection time ("yyyymmdd hh:mm:ss <zone>"); none when empty.
  std::string time_zone_name;
  // A new bulletin this often while a client listens (0 = only PostBulletin).
  int bulletin_period_ms = 90'000;
  // Portfolio prices and account values are refreshed this often.
  int account_refresh_ms = 3'000;
};

// Values no sound console sends, that a broken one might: the program must
// refuse each with a clear line and keep trading safely.
enum class BadValue {
  LowestOrderId,      // nextValidId -2147483648
  OrderIdNearTheTop,  // nextValidId 2147483646: no room for an entry's exits
  InfiniteQuote,      // bid, ask and last of every subscription at +inf
  HugeQuote,          // ... at 1e308
  AbsurdPosition,     // every portfolio line with a position of 2147483647
};

enum class MalformedFrame {
  ZeroLength,  // a length prefix of 0
  Oversized,   // a length prefix above the protocol's limit
  Garbled,     // a whole frame whose fields cannot be read (a tickPrice with text for numbers)
};

// One request a client sent, as its fields (message id first).
struct RecordedRequest {
  int client_id = 0;
  std::vector<std::string> fields;
};

class Console final : public StreamServer, private EngineEvents, private MarketListener {
 public:
  // Market data waiting for a client beyond this is dropped, not queued:
  // a client that reads slower than the market moves is left behind, as a
  // real console leaves it, and never makes the console grow. Order and
  // account messages always go.
  static constexpr std::size_t kMaxUnsentMarketData = std::size_t{1} << 20;

  Console(MarketModel& market, const Clock& clock, Timers& timers, ConsoleConfig config);
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  const ConsoleConfig& config() const { return config_; }
  MatchingEngine& engine() { return engine_; }
  const MatchingEngine& engine() const { return engine_; }

  // StreamServer.
  void OnConnectionOpened(ServerConnection& connection) override;
  void OnConnectionBytes(ServerConnection& connection, std::string_view bytes) override;
  void OnConnectionClosed(ServerConnection& connection) override;

  // Faults. A client id of nullopt means every connection.
  void DropConnections(std::optional<int> client_id = std::nullopt);
  void SetStalled(bool stalled);
  bool stalled() const { return stalled_; }
  void RejectNextOrder(std::string reason) { engine_.RejectNextOrder(std::move(reason)); }
  void SendMalformedFrame(MalformedFrame kind, std::optional<int> client_id = std::nullopt);
  // The market-data farm breaks (2103 to every client, no ticks or depth
  // while broken; the subscriptions stay) or comes back (2104).
  void SetMarketDataFarm(bool ok);
  bool market_data_farm_ok() const { return farm_ok_; }
  // The console lost the broker and found it again with the data lost
  // (1100 then 1101): every market-data and depth subscription is gone and
  // must be asked for again.
  void LoseMarketData();
  // A console that reports what is not so: a portfolio update of the
  // instrument with this position (the account's other figures as they
  // are) to every client subscribed to account updates.
  void MisreportPosition(InstrumentIndex instrument, int position);
  // One frame of exactly these fields to every client (or one): values a
  // console should never send, such as an order id of -2147483648 or a
  // price of "inf".
  void SendFrame(const std::vector<std::string>& fields,
                 std::optional<int> client_id = std::nullopt);
  // One bad value to every client that has finished its start-up.
  void SendBadValue(BadValue what);

  // A bulletin to every listening client now (and to later "all messages" requests).
  void PostBulletin(int type, std::string text, std::string origin_exchange);

  // Test views.
  int ConnectionCount() const;
  std::vector<int> ClientIds() const;
  int server_log_level() const { return server_log_level_; }
  const std::string& advisor_xml(int data_type) const;
  void set_recording(bool on) { recording_ = on; }
  const std::vector<RecordedRequest>& recorded() const { return recorded_; }

  // Fan-out batching: between Begin and End, everything written to a client
  // collects in its buffer and leaves in one send.
  void BeginBatch() { ++batch_depth_; }
  void EndBatch();

 private:
  struct MarketDataSub {
    InstrumentIndex instrument = 0;
    bool behind =
        false;  // ticks were dropped for a slow reader: the next ones bring the whole quote
  };
  struct DepthSub {
    InstrumentIndex instrument = 0;
    std::size_t rows = kBookRows;
    bool level2 = false;
    std::vector<BookLevel> bids;
    std::vector<BookLevel> asks;
  };
  // Gone: closed by either side, kept until the console's outermost call
  // returns (a send can find its peer gone while a caller walks the sessions).
  enum class Stage { Prefix, Version, StartApi, Ready, Gone };
  struct Session {
    ServerConnection* connection = nullptr;
    Stage stage = Stage::Prefix;
    std::string prefix;
    wire::FrameSplitter splitter;
    std::string pending_input;  // read while stalled
    int client_id = 0;
    std::map<int, MarketDataSub> market_data;
    std::map<int, DepthSub> depth;
    bool account_updates = false;
    bool positions = false;
    bool bulletins = false;
    std::string out;
    std::string held;  // written while stalled
  };
  class Requests;
  friend class Requests;
  // Held by every call into the console from outside; the last one out
  // removes the sessions that went meanwhile.
  class Entered {
   public:
    explicit Entered(Console& c) : c_(c) { ++c_.depth_; }
    ~Entered() {
      if (--c_.depth_ == 0 && c_.gone_) c_.RemoveGone();
    }
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;

   private:
    Console& c_;
  };

  // EngineEvents.
  void OnOrderUpdated(const SimOrder& order, bool with_open_order) override;
  void OnExecution(const SimOrder& order, const Execution& execution) override;
  void OnCommission(const Execution& execution) override;
  void OnOrderError(const OrderKey& key, int code, const std::string& text) override;
  void OnPositionChanged(InstrumentIndex instrument) override;
  // MarketListener.
  void OnMarketChanged(const MarketChange& change) override;

  void Consume(Session& s, std::string_view bytes);
  bool HandleFrame(Session& s, std::string_view body);  // false: the session was closed
  bool RefuseUnmodelled(Session& s, std::string_view body, int message_id);
  void StartSession(Session& s, int client_id);
  void Close(Session& s);
  void Forget(Session& s);
  void RemoveGone();
  void Flush(Session& s);
  Session* SessionOf(int client_id);

  void SendError(Session& s, int id, int code, const std::string& text);
  void AppendCommission(Session& s, const Execution& execution);
  void SendOpenOrder(Session& s, const SimOrder& order);
  void SendOrderStatus(Session& s, const SimOrder& order);
  void SendQuoteSnapshot(Session& s, int ticker_id, InstrumentIndex instrument);
  void SendQuoteCatchUp(Session& s, int ticker_id, InstrumentIndex instrument, bool traded);
  void SendDepth(Session& s, int ticker_id, DepthSub& sub);
  void SendAccountValues(Session& s);
  void SendPortfolio(Session& s, InstrumentIndex instrument);
  wire::PortfolioMessage PortfolioOf(InstrumentIndex instrument, const Position& position) const;
  void SendAccountDownload(Session& s);
  void SendPosition(Session& s, InstrumentIndex instrument);
  void StartTimers();
  void OnBulletinTimer();
  void OnAccountTimer();
  std::string ConnectionTime() const;
  std::string TradingHours(const Instrument& in) const;

  MarketModel& market_;
  const Clock& clock_;
  Timers& timers_;
  ConsoleConfig config_;
  MatchingEngine engine_;
  std::map<ServerConnection*, std::unique_ptr<Session>> sessions_;
  bool stalled_ = false;
  bool farm_ok_ = true;
  int batch_depth_ = 0;
  int depth_ = 0;      // calls from outside under way (Entered)
  bool gone_ = false;  // a session went since the outermost call began
  int server_log_level_ = 2;
  std::string advisor_xml_[3];
  struct Bulletin {
    int id = 0;
    int type = 1;
    std::string text;
    std::string origin;
  };
  std::vector<Bulletin> bulletins_;
  int next_bulletin_ = 0;
  bool recording_ = false;
  std::vector<RecordedRequest> recorded_;
  std::string scratch_;
};

}  // namespace kestrun::sim
