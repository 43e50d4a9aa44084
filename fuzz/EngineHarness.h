#pragma once

// Fuzz entry point over the main window's core (see WireHarness.h for the
// contract): RunEngineStream builds the main window headless with one to
// three linked accounts, each linked to a console that answers the version
// text properly and then sends the input's stream, so every decoded event
// of an arbitrary console reaches the trade loop, the account reports, the
// ticker and the lists. Between the console's chunks the trader presses the
// buttons the input picks. Well-formed but extreme values (a position of
// -1e12, a next valid id of 2147483647) must not be undefined behaviour, and
// everything the program sends back must read as a valid request.
//
// Input: byte 0 picks the accounts (1 to 3) and the buttons; the rest is cut
// into chunks as in the other targets (its first byte seeds the cuts).

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "broker/ConnectionManager.h"
#include "broker/wire/ClientDecode.h"
#include "broker/wire/Frame.h"
#include "broker/wire/MessageIds.h"
#include "broker/wire/ServerDecode.h"
#include "broker/wire/ServerEncode.h"
#include "config/RegistryStore.h"
#include "fuzz/WireHarness.h"
#include "kit/MainWindowIds.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "ui/CKestrunDlg.h"
#include "ui/Services.h"

namespace kestrun::fuzz {

inline constexpr int kEngineFirstPort = 7496;
inline constexpr std::size_t kEngineMaxPumpEvents = 200'000;

// A console that answers the version text, then plays what it is given and
// reads every request the program sends with the console's own decoder.
class EngineConsole final : public StreamServer {
 public:
  void OnConnectionOpened(ServerConnection& connection) override {
    connection_ = &connection;
    received_.clear();
    answered_ = false;
  }
  void OnConnectionBytes(ServerConnection& connection, std::string_view bytes) override {
    received_.append(bytes);
    if (!answered_) {
      if (received_.size() < wire::kApiPrefix.size()) return;
      const wire::FrameView f =
          wire::SplitFrame(std::string_view(received_).substr(wire::kApiPrefix.size()));
      if (f.status != wire::FrameStatus::Frame) return;
      answered_ = true;
      received_.erase(0, wire::kApiPrefix.size() + f.consumed);
      std::string out;
      wire::Append(out, wire::ServerHelloMessage{wire::kServerVersion, "20240102 09:30:00 EST"});
      connection.Send(out);
    }
    for (;;) {
      const wire::FrameView f = wire::SplitFrame(received_);
      if (f.status == wire::FrameStatus::NeedMore) break;
      if (f.status == wire::FrameStatus::BadLength) {
        if (problem.empty()) problem = "the program wrote a bad length prefix";
        received_.clear();
        break;
      }
      ClientToucher visitor;
      const wire::DecodeResult r = wire::DecodeClientMessage(f.body, visitor);
      if (r.malformed() && problem.empty())
        problem = "the program sent an unreadable request: " + r.Describe();
      if (!visitor.problem().empty() && problem.empty()) problem = visitor.problem();
      ++requests;
      Answer(f.body);
      received_.erase(0, f.consumed);
    }
  }
  void OnConnectionClosed(ServerConnection& connection) override {
    if (&connection == connection_) connection_ = nullptr;
  }

  // What a console always answers, so that the program gets past its
  // start-up (the open orders are listed before the stored ids come back).
  // An answer waits while the played stream is inside a frame: a console
  // never writes one message into the middle of another.
  void Answer(std::string_view body) {
    const int id = wire::PeekMessageId(body);
    if (id == wire::Number(wire::ClientMessageId::ReqOpenOrders) ||
        id == wire::Number(wire::ClientMessageId::ReqAllOpenOrders)) {
      wire::Append(answers_, wire::OpenOrderEndMessage{});
    } else if (id == wire::Number(wire::ClientMessageId::ReqExecutions)) {
      wire::ExecutionsRequest r;
      if (wire::Decode(body, r).ok())
        wire::Append(answers_, wire::ExecutionsEndMessage{r.request_id});
    }
    SendAnswers();
  }

  void Play(std::string_view chunk) {
    if (connection_ == nullptr || !answered_) return;
    connection_->Send(chunk);
    played_.Append(chunk);
    for (;;) {
      const wire::FrameView f = played_.Next();
      if (f.status != wire::FrameStatus::Frame) break;
    }
    SendAnswers();
  }
  void HangUp() {
    if (connection_ != nullptr) connection_->Close();
    connection_ = nullptr;
  }

  std::string problem;
  int requests = 0;

 private:
  void SendAnswers() {
    // A broken played stream has no boundary left to wait for.
    if (connection_ == nullptr || answers_.empty() || played_.pending_bytes() > 0 ||
        played_.broken())
      return;
    connection_->Send(answers_);
    answers_.clear();
  }

  ServerConnection* connection_ = nullptr;
  std::string received_;
  bool answered_ = false;
  wire::FrameSplitter played_;
  std::string answers_;
};

// The trader's buttons the input may press, in the order of its bits.
inline constexpr std::array<int, 6> kEngineButtons{
    main_window::kLongEntry, main_window::kShortEntry, main_window::kReverseShort,
    main_window::kLongExit,  main_window::kCancel,     main_window::kRefresh};

inline std::string RunEngineStream(std::string_view input) {
  namespace mw = main_window;
  const unsigned mode = input.empty() ? 0u : static_cast<unsigned char>(input[0]);
  const std::string_view rest = input.empty() ? input : input.substr(1);
  const int accounts = 1 + static_cast<int>(mode % 3u);
  Chunker chunker(rest);

  testing::FakeClock clock(LocalTime{2024, 3, 5, 10, 0, 0, 0, 2});
  testing::FakeTimers timers(clock);
  testing::ScriptedPrompter prompter;
  testing::RecordingSpeaker speaker;
  testing::RecordingBrowser browser;
  testing::ScriptedWindowHost windows;
  testing::InMemoryNetwork net;
  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  Services services{
      clock,    timers,
      prompter, speaker,
      browser,  windows,
      *store,   [&net]() -> std::unique_ptr<Transport> { return net.MakeTransport(); },
      {},       {}};
  std::array<EngineConsole, 3> consoles;
  for (int i = 0; i < 3; ++i)
    net.Listen(kEngineFirstPort + i, consoles[static_cast<std::size_t>(i)]);

  CKestrunDlg dlg(services, 1, accounts);
  if (dlg.OnInitDialog() != CKestrunDlg::InitOutcome::Ready) return "the main window did not start";
  // The ticker as a trader would have set it, so that it starts on connect.
  dlg.applied_settings().contract = ContractDescription{};
  dlg.applied_settings().contract.expiry = "202403";
  dlg.controls().Type(mw::kOrderSize, "2");
  for (TwsIndex t : kAllTws) {
    dlg.connection_manager()->SetParameters(
        t, ConnectionParameters{"", kEngineFirstPort - 1 + Number(t), 0, 0});
  }
  dlg.controls().Act({mw::kOn, ControlAction::Click});
  net.Pump(kEngineMaxPumpEvents);

  // With the top bit of the mode set, the trader presses a button every few
  // chunks, and after the stream the two the mode picks (bits 2-4, 5-6).
  int presses = 0;
  const auto press = [&](std::size_t pick) {
    dlg.controls().Act({kEngineButtons[pick % kEngineButtons.size()], ControlAction::Click});
    net.Pump(kEngineMaxPumpEvents);
  };
  const bool trader = (mode & 0x80u) != 0;
  std::string_view chunk;
  int played = 0;
  while (chunker.Next(chunk)) {
    for (EngineConsole& c : consoles) c.Play(chunk);
    net.Pump(kEngineMaxPumpEvents);
    if (trader && (++played & 3) == 0) press(static_cast<std::size_t>(presses++));
  }
  if (trader) {
    press((mode >> 2) & 0x07u);
    press((mode >> 5) & 0x03u);
  }
  for (int i = 0; i < 4; ++i) {
    timers.AdvanceMs(1000);
    net.Pump(kEngineMaxPumpEvents);
  }
  for (EngineConsole& c : consoles) c.HangUp();
  net.Pump(kEngineMaxPumpEvents);
  timers.AdvanceMs(1000);
  net.Pump(kEngineMaxPumpEvents);
  if (!net.Idle()) return "the program is still busy after the consoles hung up";
  for (const EngineConsole& c : consoles) {
    if (!c.problem.empty()) return c.problem;
  }
  return {};
}

}  // namespace kestrun::fuzz
