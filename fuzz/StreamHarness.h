#pragma once

// Fuzz entry points over whole links (see WireHarness.h for the contract):
//
//   RunCtwsStream     a CTws on the in-memory network; a tiny console answers
//                     the version text properly, then sends the input's
//                     stream as raw bytes in chunks, then hangs up.
//   RunConsoleStream  a simulated console; a raw client does the handshake
//                     properly, then sends the input's stream, then the
//                     market moves for a few seconds.
//
// Both check the link's outcome against a reading of the whole stream by
// the codec alone: the same errors in the same order, closed exactly when
// the stream breaks, open otherwise.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "broker/CTws.h"
#include "broker/TwsErrors.h"
#include "broker/TwsEvents.h"
#include "broker/wire/ClientDecode.h"
#include "broker/wire/ClientEncode.h"
#include "broker/wire/Frame.h"
#include "broker/wire/MessageIds.h"
#include "broker/wire/ServerDecode.h"
#include "broker/wire/ServerEncode.h"
#include "fuzz/WireHarness.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "sim/SimulatedConsoles.h"

namespace kestrun::fuzz {

inline constexpr int kFuzzPort = 7496;
// Bounds a single pump; every stream here needs far fewer deliveries.
inline constexpr std::size_t kMaxPumpEvents = 200'000;

struct ErrorLine {
  int id = 0;
  int code = 0;
  std::string text;
  bool operator==(const ErrorLine&) const = default;
};

inline std::string ShowError(const ErrorLine& e) {
  return std::to_string(e.id) + " " + std::to_string(e.code) + " " + e.text;
}

// ---- the console link ----

// The console side of RunCtwsStream: answers the version text, then plays
// the chunks.
class ScriptedConsole final : public StreamServer {
 public:
  explicit ScriptedConsole(std::vector<std::string_view> chunks) : chunks_(std::move(chunks)) {}

  void OnConnectionOpened(ServerConnection& connection) override { connection_ = &connection; }
  void OnConnectionBytes(ServerConnection& connection, std::string_view bytes) override {
    if (answered_) return;  // what the client sends later does not matter here
    received_.append(bytes);
    // "API\0" and the framed version text.
    if (received_.size() < wire::kApiPrefix.size()) return;
    const wire::FrameView f =
        wire::SplitFrame(std::string_view(received_).substr(wire::kApiPrefix.size()));
    if (f.status != wire::FrameStatus::Frame) return;
    answered_ = true;
    std::string out;
    wire::Append(out, wire::ServerHelloMessage{wire::kServerVersion, "20240102 09:30:00 EST"});
    connection.Send(out);
    for (std::string_view chunk : chunks_) connection.Send(chunk);
  }
  void OnConnectionClosed(ServerConnection& connection) override {
    if (&connection == connection_) connection_ = nullptr;
  }

  void HangUp() {
    if (connection_ != nullptr) connection_->Close();
    connection_ = nullptr;
  }
  bool answered() const { return answered_; }

 private:
  std::vector<std::string_view> chunks_;
  ServerConnection* connection_ = nullptr;
  std::string received_;
  bool answered_ = false;
};

// Keeps the errors and closes in order, reads everything else. With a link
// to act on it behaves like a busy main window: it places an order on every
// price and, if told, disconnects the link from inside the n-th event.
class LinkRecorder final : public TwsEvents, public Toucher {
 public:
  std::vector<ErrorLine> errors;
  int closed = 0;
  int events = 0;
  int events_after_disconnect = 0;
  CTws* link = nullptr;
  int disconnect_at_event = 0;  // 0: never
  bool disconnected = false;
  std::string first_after_disconnect;

  void Event(const char* name) {
    ++events;
    if (disconnected && events_after_disconnect++ == 0) first_after_disconnect = name;
    // Inside the line of a link that already broke, disconnect() has
    // nothing to do, and the close that follows is still due.
    if (link != nullptr && !disconnected && events == disconnect_at_event &&
        link->state() != LinkState::Disconnected) {
      disconnected = true;
      link->disconnect();
    }
  }

  void tickPrice(TwsIndex, int ticker_id, int tick_type, double price, int can_auto) override {
    TouchAll(ticker_id, tick_type, price, can_auto);
    if (link != nullptr) {
      link->placeOrder(ticker_id,
                       ContractDescription{"ES", "FUT", "202406", 0.0, "", "50", "CME", "", "USD"},
                       Order{OrderSide::Buy, 1, OrderType::Limit, price, 0.0});
    }
    Event("tickPrice");
  }
  void tickSize(TwsIndex, int ticker_id, int tick_type, int size) override {
    TouchAll(ticker_id, tick_type, size);
    Event("tickSize");
  }
  void connectionClosed(TwsIndex) override {
    ++closed;
    Event("connectionClosed");
  }
  void nextValidId(TwsIndex, int order_id) override {
    Touch(order_id);
    Event("nextValidId");
  }
  void errorMessage(TwsIndex, int id, int code, std::string_view text) override {
    errors.push_back(ErrorLine{id, code, std::string(text)});
    Event("errorMessage");
  }
  void portfolioUpdate(TwsIndex, const PortfolioEvent& e) override {
    TouchAll(e.symbol, e.position, e.market_price, e.account_name);
    Event("portfolioUpdate");
  }
  void orderStatus(TwsIndex, const OrderStatusEvent& e) override {
    TouchAll(e.order_id, e.status, e.filled, e.remaining, e.average_fill_price);
    Event("orderStatus");
  }
  void contractDetails(TwsIndex, const ContractDetailsEvent& e) override {
    TouchAll(e.symbol, e.expiry, e.min_tick, e.multiplier, e.valid_exchanges);
    Event("contractDetails");
  }
  void executionDetails(TwsIndex, const ExecutionEvent& e) override {
    TouchAll(e.order_id, e.execution_id, e.shares, e.price, e.side);
    Event("executionDetails");
  }
  void marketDepth(TwsIndex, int ticker_id, int position, int operation, int side, double price,
                   int size) override {
    TouchAll(ticker_id, position, operation, side, price, size);
    Event("marketDepth");
  }
  void newsBulletin(TwsIndex, int id, int type, std::string_view message,
                    std::string_view origin) override {
    TouchAll(id, type, message, origin);
    Event("newsBulletin");
  }
  void managedAccounts(TwsIndex, std::string_view accounts) override {
    Touch(accounts);
    Event("managedAccounts");
  }
  void openOrder(TwsIndex, const OpenOrderEvent& e) override {
    TouchAll(e.order_id, e.symbol, e.quantity, e.order_type, e.limit_price, e.aux_price, e.status);
    Event("openOrder");
  }
  void advisorData(TwsIndex, int data_type, std::string_view xml) override {
    TouchAll(data_type, xml);
    Event("advisorData");
  }
  void accountValue(TwsIndex, std::string_view key, std::string_view value,
                    std::string_view currency, std::string_view account) override {
    TouchAll(key, value, currency, account);
    Event("accountValue");
  }
  void position(TwsIndex, std::string_view account, std::string_view symbol, int position,
                double average_cost) override {
    TouchAll(account, symbol, position, average_cost);
    Event("position");
  }
};

// The errMsg messages of a stream, in order, as the codec alone reads them.
class ErrorCollector final : public wire::ServerMessageVisitor {
 public:
  std::vector<ErrorLine> errors;
  void OnError(const wire::ErrorMessage& m) override {
    errors.push_back(ErrorLine{m.id, m.code, m.text});
  }
};

// What the link must report for a stream: the console's own errors up to
// the first unreadable frame, then the link's own line for it.
struct LinkOutcome {
  std::vector<ErrorLine> errors;
  bool broken = false;     // the link closes before the console hangs up
  bool cut_short = false;  // the stream ends inside a frame
};

inline LinkOutcome PredictLink(std::string_view stream) {
  LinkOutcome out;
  ErrorCollector collector;
  const FrameRun run = SplitWhole(stream);
  for (std::string_view body : run.bodies) {
    const wire::DecodeResult r = wire::DecodeServerMessage(body, collector);
    if (r.malformed()) {
      out.errors = collector.errors;
      out.errors.push_back(ErrorLine{kNoValidId, kBadMessageCode,
                                     std::string(kBadMessageText) + ": " + r.Describe()});
      out.broken = true;
      return out;
    }
  }
  out.errors = collector.errors;
  if (run.bad_length) {
    out.errors.push_back(ErrorLine{kNoValidId, kBadLengthCode,
                                   std::string(kBadLengthText) + ": " +
                                       std::to_string(run.bad_length_value) + " bytes announced"});
    out.broken = true;
    return out;
  }
  out.cut_short = run.leftover_bytes > 0;
  return out;
}

inline std::string CompareErrors(const std::vector<ErrorLine>& got,
                                 const std::vector<ErrorLine>& want) {
  if (got == want) return {};
  const std::size_t n = got.size() < want.size() ? got.size() : want.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!(got[i] == want[i])) {
      return "error " + std::to_string(i) + " is \"" + ShowError(got[i]) + "\", not \"" +
             ShowError(want[i]) + "\"";
    }
  }
  if (got.size() > n) return "an error too many: \"" + ShowError(got[n]) + "\"";
  return "an error missing: \"" + ShowError(want[n]) + "\"";
}

inline std::string RunCtwsStream(std::string_view input) {
  Chunker chunker(input);
  std::vector<std::string_view> chunks;
  std::string_view chunk;
  while (chunker.Next(chunk)) chunks.push_back(chunk);

  testing::FakeClock clock;
  testing::FakeTimers timers(clock);
  testing::InMemoryNetwork net;
  ScriptedConsole console(std::move(chunks));
  net.Listen(kFuzzPort, console);
  LinkRecorder events;
  CTws link(TwsIndex::Tws1, net.MakeTransport(), timers, clock, events);
  // A first byte with its top bit set makes the window busy (see LinkRecorder).
  const auto mode =
      input.empty() ? 0u : static_cast<unsigned>(static_cast<unsigned char>(input[0]));
  if ((mode & 0x80u) != 0) {
    events.link = &link;
    events.disconnect_at_event = (mode & 0x40u) != 0 ? static_cast<int>(mode & 0x0Fu) + 1 : 0;
  }

  link.connect("127.0.0.1", kFuzzPort, 7);
  net.Pump(kMaxPumpEvents);
  // Orders held back by the pacing go out as the clock moves on.
  timers.AdvanceMs(3000);
  net.Pump(kMaxPumpEvents);
  if (!net.Idle()) return "the link is still busy after every chunk";
  if (!console.answered()) return "the link never sent its version text";
  if (!events.problem().empty()) return events.problem();
  if (events.disconnected) {
    if (link.state() != LinkState::Disconnected) return "the link stayed open after disconnect()";
    if (events.events_after_disconnect != 0)
      return events.first_after_disconnect + " came after disconnect()";
    return {};
  }

  const LinkOutcome want = PredictLink(chunker.stream());
  if (want.broken) {
    if (link.state() != LinkState::Disconnected) return "a broken stream left the link open";
    if (events.closed != 1)
      return "connectionClosed came " + std::to_string(events.closed) + " times";
    return CompareErrors(events.errors, want.errors);
  }
  if (link.state() != LinkState::Connected) {
    return std::string("a readable stream left the link ") +
           std::string(LinkStateText(link.state()));
  }
  if (events.closed != 0) return "connectionClosed on a readable stream";
  if (std::string problem = CompareErrors(events.errors, want.errors); !problem.empty())
    return problem;

  // The console hangs up: a frame cut short is reported, then the close.
  console.HangUp();
  net.Pump(kMaxPumpEvents);
  if (link.state() != LinkState::Disconnected) return "the link stayed open after the hang-up";
  if (events.closed != 1)
    return "connectionClosed came " + std::to_string(events.closed) + " times after the hang-up";
  std::vector<ErrorLine> after_close = want.errors;
  if (want.cut_short) {
    after_close.push_back(
        ErrorLine{kNoValidId, kBadLengthCode,
                  std::string(kBadLengthText) + ": the connection ended inside a message"});
  }
  return CompareErrors(events.errors, after_close);
}

// ---- the simulated console ----

// The client side of RunConsoleStream: sends what it is told, keeps count
// of what comes back.
class RawClient final : public TransportEvents {
 public:
  explicit RawClient(testing::InMemoryNetwork& net) : transport_(net.MakeTransport()) {
    transport_->SetEvents(this);
  }
  void Connect() { transport_->Connect("127.0.0.1", kFuzzPort); }
  void Send(std::string_view bytes) { transport_->Send(bytes); }

  void OnConnected() override { connected = true; }
  void OnReceived(std::string_view bytes) override {
    splitter_.Append(bytes);
    for (;;) {
      const wire::FrameView f = splitter_.Next();
      if (f.status == wire::FrameStatus::NeedMore) return;
      if (f.status == wire::FrameStatus::BadLength) {
        bad_frame = true;
        return;
      }
      // What the console writes must read back with the client's decoder.
      ServerToucher visitor;
      if (frames > 0 && unreadable.empty()) {
        const wire::DecodeResult r = wire::DecodeServerMessage(f.body, visitor);
        if (r.malformed()) unreadable = r.Describe();
        if (!visitor.problem().empty()) unreadable = visitor.problem();
      }
      ++frames;
    }
  }
  void OnClosed() override { closed = true; }
  void OnConnectFailed(TransportError, std::string_view) override { failed = true; }

  bool connected = false;
  bool closed = false;
  bool failed = false;
  bool bad_frame = false;
  int frames = 0;
  std::string unreadable;

 private:
  std::unique_ptr<Transport> transport_;
  wire::FrameSplitter splitter_;
};

// Whether the console must hang up on this stream: a bad length or a frame
// the codec calls malformed.
inline bool ConsoleMustClose(std::string_view stream) {
  const FrameRun run = SplitWhole(stream);
  for (std::string_view body : run.bodies) {
    ClientToucher visitor;
    const wire::DecodeResult r = wire::DecodeClientMessage(body, visitor);
    // An order or a subscription in a layout the console does not model is
    // refused with an error and the link stays up.
    const bool refused_in_place =
        r.fault == wire::FieldFault::Unsupported &&
        (r.message_id == wire::Number(wire::ClientMessageId::PlaceOrder) ||
         r.message_id == wire::Number(wire::ClientMessageId::ReqMktData));
    if (r.malformed() && !refused_in_place) return true;
  }
  return run.bad_length;
}

inline std::string RunConsoleStream(std::string_view input) {
  Chunker chunker(input);
  testing::FakeClock clock;
  clock.Set(2024, 3, 5, 10, 0, 0);
  testing::FakeTimers timers(clock);
  testing::InMemoryNetwork net;
  sim::SimConfig config;
  config.ports = {kFuzzPort};
  config.bulletin_period_ms = 1000;
  sim::SimulatedConsoles consoles(config, clock, timers);
  net.Listen(kFuzzPort, consoles.console(0));

  RawClient client(net);
  client.Connect();
  net.Pump(kMaxPumpEvents);
  std::string hello(wire::kApiPrefix);
  wire::AppendFrame(hello, "v100..176");
  wire::StartApiRequest start;
  start.client_id = 3;
  wire::Append(hello, start);
  client.Send(hello);
  net.Pump(kMaxPumpEvents);
  if (!client.connected || client.closed || consoles.console(0).ClientIds().size() != 1) {
    return "the handshake with the console failed";
  }

  std::string_view chunk;
  while (chunker.Next(chunk)) {
    client.Send(chunk);
    net.Pump(kMaxPumpEvents);
  }
  // Let the market move and the timers run over whatever was asked for.
  consoles.Start();
  for (int i = 0; i < 8; ++i) {
    timers.AdvanceMs(500);
    net.Pump(kMaxPumpEvents);
  }
  consoles.Stop();
  net.Pump(kMaxPumpEvents);
  if (!net.Idle()) return "the console is still busy";
  if (client.bad_frame) return "the console wrote a bad length prefix";
  if (!client.unreadable.empty()) return "what the console wrote: " + client.unreadable;
  const bool must_close = ConsoleMustClose(chunker.stream());
  if (must_close && !client.closed) return "the console kept a connection whose stream is broken";
  if (!must_close && client.closed) return "the console hung up on a readable stream";
  return {};
}

}  // namespace kestrun::fuzz
