#pragma once

// A minimal protocol client for the simulator's tests: the broker/wire
// encoders out, every frame it receives kept as a body. No CTws: this checks
// the console against the protocol itself.

#include <memory>
#include <string>
#include <vector>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/ClientEncode.h"
#include "broker/wire/Frame.h"
#include "platform/Transport.h"
#include "platform/testing/InMemoryNetwork.h"

namespace kestrun::sim::testing {

class RawClient final : public TransportEvents {
 public:
  explicit RawClient(kestrun::testing::InMemoryNetwork& net) : transport_(net.MakeTransport()) {
    transport_->SetEvents(this);
  }

  void Connect(int port) { transport_->Connect("127.0.0.1", port); }
  void SendRaw(std::string_view bytes) { transport_->Send(bytes); }
  void Hello(std::string_view version = "v176") {
    std::string out(wire::kApiPrefix);
    wire::AppendFrame(out, version);
    SendRaw(out);
  }
  template <typename Request>
  void Send(const Request& r) {
    SendRaw(wire::Encode(r));
  }
  void Close() { transport_->Close(); }

  void OnConnected() override { connected = true; }
  void OnReceived(std::string_view bytes) override {
    splitter_.Append(bytes);
    for (;;) {
      const wire::FrameView f = splitter_.Next();
      if (f.status == wire::FrameStatus::NeedMore) break;
      if (f.status == wire::FrameStatus::BadLength) {
        bad_frame = true;
        break;
      }
      frames.emplace_back(f.body);
    }
  }
  void OnClosed() override { closed = true; }
  void OnConnectFailed(TransportError, std::string_view) override { failed = true; }

  // Bodies of the frames after the server's hello with this message id.
  std::vector<std::string> Bodies(int id) const {
    std::vector<std::string> out;
    for (std::size_t i = 1; i < frames.size(); ++i) {
      if (wire::PeekMessageId(frames[i]) == id) out.push_back(frames[i]);
    }
    return out;
  }
  std::vector<int> Ids() const {
    std::vector<int> out;
    for (std::size_t i = 1; i < frames.size(); ++i) out.push_back(wire::PeekMessageId(frames[i]));
    return out;
  }
  template <typename Message>
  std::vector<Message> All(int id) const {
    // Views in the messages point into `frames`: valid until the next Clear or receive.
    std::vector<Message> out;
    for (std::size_t i = 1; i < frames.size(); ++i) {
      if (wire::PeekMessageId(frames[i]) != id) continue;
      Message m{};
      if (wire::Decode(frames[i], m).ok()) out.push_back(m);
    }
    return out;
  }
  std::vector<wire::ErrorMessage> Errors() const { return All<wire::ErrorMessage>(4); }
  void Clear() {
    if (frames.size() > 1) frames.resize(1);
  }

  bool connected = false;
  bool closed = false;
  bool failed = false;
  bool bad_frame = false;
  std::vector<std::string> frames;  // frames[0] is the server's hello

 private:
  std::unique_ptr<Transport> transport_;
  wire::FrameSplitter splitter_;
};

}  // namespace kestrun::sim::testing
