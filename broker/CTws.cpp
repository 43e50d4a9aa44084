#include "broker/CTws.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "broker/EventsFromWire.h"
#include "broker/TickConflator.h"
#include "broker/TwsErrors.h"
#include "broker/wire/ClientDecode.h"
#include "broker/wire/ClientEncode.h"
#include "broker/wire/Frame.h"
#include "broker/wire/MessageIds.h"
#include "kit/Format.h"

namespace kestrun {
namespace {

constexpr int kHandshakeTimerId = 1;
constexpr int kPacingTimerId = 2;
constexpr int kCloseTimerId = 3;
constexpr int kHealthTimerId = 4;
constexpr std::int64_t kPacingWindow_ms = 1000;

// The timers of one link live in the window "tws1", "tws2" or "tws3".
std::string TimerWindow(TwsIndex index) { return Format("tws%i", Number(index)); }

wire::Contract MakeContract(std::string_view symbol, std::string_view security_type,
                            std::string_view expiry, double strike, std::string_view right,
                            std::string_view multiplier, std::string_view exchange,
                            std::string_view primary_exchange, std::string_view currency) {
  wire::Contract c;
  c.symbol = symbol;
  c.security_type = security_type;
  c.expiry = expiry;
  c.strike = strike;
  c.right = right;
  c.multiplier = multiplier;
  c.exchange = exchange;
  c.primary_exchange = primary_exchange;
  c.currency = currency;
  return c;
}

// Last size and delayed last size: the sizes of trades.
bool IsTradeSize(int size_tick_type) { return size_tick_type == 5 || size_tick_type == 71; }

// The size tick the console folds into a price tick, as its own event:
// bid -> bid size, ask -> ask size, last -> last size (and the delayed ones).
int SizeTickTypeFor(int price_tick_type) {
  switch (price_tick_type) {
    case 1:
      return 0;
    case 2:
      return 3;
    case 4:
      return 5;
    case 66:
      return 69;
    case 67:
      return 70;
    case 68:
      return 71;
    default:
      return -1;
  }
}

struct TextField {
  const char* name;
  std::string_view text;
};

// The first field the broker's own client would refuse to send (error 579:
// a character outside plain printable ASCII), or null.
const char* UnsendableField(std::initializer_list<TextField> fields) {
  for (const TextField& f : fields) {
    if (!IsPlainAscii(f.text)) return f.name;
  }
  return nullptr;
}

}  // namespace

std::string UnsupportedVersionText(int offered_version) {
  return Format("%s: the console offers server version %i; Kestrun needs %i",
                std::string(kUnsupportedVersionText).c_str(), offered_version,
                wire::kServerVersion);
}

std::string_view LinkStateText(LinkState state) {
  switch (state) {
    case LinkState::Disconnected:
      return "Not connected";
    case LinkState::Connecting:
      return "Connecting";
    case LinkState::Handshaking:
      return "Handshaking";
    case LinkState::Connected:
      return "Connected";
  }
  return "Not connected";
}

// The link's machinery: transport events, framing, decoding, pacing.
class CTws::Impl final : public TransportEvents, public wire::ServerMessageVisitor {
 public:
  Impl(CTws& owner, std::unique_ptr<Transport> transport, Timers& timers, const Clock& clock,
       TwsEvents& events)
      : owner_(owner),
        transport_(std::move(transport)),
        timers_(timers),
        clock_(clock),
        events_(events),
        handshake_timer_{TimerWindow(owner.index()), kHandshakeTimerId},
        pacing_timer_{TimerWindow(owner.index()), kPacingTimerId},
        close_timer_{TimerWindow(owner.index()), kCloseTimerId},
        health_timer_{TimerWindow(owner.index()), kHealthTimerId} {
    if (transport_) transport_->SetEvents(this);
  }

  ~Impl() override {
    StopTimers();
    if (transport_) {
      transport_->SetEvents(nullptr);
      transport_->Close();
    }
  }

  void Connect(std::string_view host, int port, int client_id) {
    if (owner_.state_ != LinkState::Disconnected) {
      events_.errorMessage(owner_.index(), kNoValidId, kAlreadyConnectedCode,
                           kAlreadyConnectedText);
      return;
    }
    if (closing_) FinishClose();  // a new connection does not wait for the old one's rest
    Reset();
    owner_.host_ = host;
    owner_.port_ = port;
    owner_.client_id_ = client_id;
    owner_.server_version_ = 0;
    owner_.connection_time_.clear();
    SetState(LinkState::Connecting);
    if (!transport_) {
      Fail();
      return;
    }
    // One bound for the whole way to a working link: the socket's connect
    // and the console's answer to the version text.
    StartHandshakeBound(kConnectFailText);
    transport_->Connect(host, port);
  }

  // What was sent before the disconnect still leaves (a ticker's cancel, a
  // cancelOrder just before OFF): the link stops taking requests and
  // reading at once, the paced queue drains for up to kCloseBound_ms, then
  // the socket closes, itself after its written bytes have gone.
  void Disconnect() {
    if (owner_.state_ == LinkState::Disconnected) return;
    const bool drain = owner_.state_ == LinkState::Connected && !queue_.empty() && transport_;
    SetState(LinkState::Disconnected);
    if (!drain) {
      FinishClose();
      return;
    }
    closing_ = true;
    splitter_.Reset();
    ticks_.Clear();
    timers_.Stop(handshake_timer_);
    const std::uint64_t generation = generation_;
    timers_.Start(close_timer_, kCloseBound_ms, [this, generation] {
      if (generation != generation_) return;
      FinishClose();
    });
  }

  // Sends one framed request, within the link's rate; dropped unless the
  // handshake is done.
  void Send(std::string frame) {
    if (owner_.state_ != LinkState::Connected || !transport_) return;
    queue_.push_back(std::move(frame));
    Drain();
  }

  int NextRequestId() { return next_request_id_++; }

  void NotConnected() {
    events_.errorMessage(owner_.index(), kNoValidId, kNotConnectedCode, kNotConnectedText);
  }

  // Nothing is sent for a request holding a text the broker refuses.
  void Unsendable(int id, const char* field) {
    events_.errorMessage(owner_.index(), id, kInvalidTextCode,
                         Format("%s: %s", std::string(kInvalidTextText).c_str(), field));
  }

  // ---- TransportEvents ----
  void OnConnected() override {
    if (owner_.state_ != LinkState::Connecting) return;
    SetState(LinkState::Handshaking);
    out_.clear();
    wire::AppendClientHello(out_);
    transport_->Send(out_);
  }

  void OnReceived(std::string_view bytes) override {
    if (owner_.state_ != LinkState::Handshaking && owner_.state_ != LinkState::Connected) return;
    const std::uint64_t generation = generation_;
    if (!bytes.empty()) Heard();
    if (generation != generation_) return;
    // Frames whole in this read are decoded where they lie; only the one it
    // ends inside is kept, however the loop below ends.
    const wire::FrameSplitter::Reading reading = splitter_.Read(bytes);
    for (;;) {
      const wire::FrameView frame = splitter_.Next();
      if (frame.status == wire::FrameStatus::NeedMore) break;
      if (frame.status == wire::FrameStatus::BadLength) {
        Broken(kBadLengthCode,
               Format("%s: %u bytes announced", std::string(kBadLengthText).c_str(), frame.length));
        return;
      }
      if (owner_.state_ == LinkState::Handshaking) {
        if (!HandleHello(frame.body)) return;
      } else {
        // What the program's state follows in order (a farm notice after
        // the ticks before it, a fill after the quote it met) finds the
        // market data read before it delivered.
        if (!ticks_.empty() && !IsMarketData(wire::PeekMessageId(frame.body)) && !DeliverTicks())
          return;
        const wire::DecodeResult result = wire::DecodeServerMessage(frame.body, *this);
        if (generation != generation_) return;  // a handler closed or reopened the link
        if (result.malformed()) {
          Broken(kBadMessageCode, std::string(kBadMessageText) + ": " + result.Describe());
          return;
        }
      }
      if (generation != generation_) return;
    }
    if (!DeliverTicks()) return;
    if (owner_.state_ == LinkState::Connected) events_.eventsFlushed(owner_.index());
  }

  void OnClosed() override {
    if (closing_) {
      FinishClose();  // the console hung up first: the rest cannot leave
      return;
    }
    const LinkState was = owner_.state_;
    if (was == LinkState::Disconnected) return;
    const bool cut_short = splitter_.pending_bytes() > 0;
    Reset();
    SetState(LinkState::Disconnected);
    if (was != LinkState::Connected) {
      // The console hung up before it answered: the connect failed.
      events_.errorMessage(owner_.index(), kNoValidId, kConnectFailCode, kConnectFailText);
      return;
    }
    if (cut_short) {
      events_.errorMessage(owner_.index(), kNoValidId, kBadLengthCode,
                           std::string(kBadLengthText) + ": the connection ended inside a message");
    }
    events_.connectionClosed(owner_.index());
  }

  void OnConnectFailed(TransportError /*error*/, std::string_view /*detail*/) override {
    if (owner_.state_ == LinkState::Disconnected) return;
    Fail();
  }

  // ---- ServerMessageVisitor: the events the program uses ----
  // Ticks are decoded one by one and kept conflated until the read is
  // handled (or a message the program follows in order comes).
  void OnTickPrice(const wire::TickPriceMessage& m) override {
    ticks_.Price(m.ticker_id, m.tick_type, m.price, m.attr_mask & 1);
    const int size_type = SizeTickTypeFor(m.tick_type);
    if (size_type < 0 || wire::IsUnset(m.size)) return;
    const int size = wire::QuantityToInt(m.size);
    if (IsTradeSize(size_type)) trade_echoes_[m.ticker_id] = TradeEcho{size_type, size};
    ticks_.Size(m.ticker_id, size_type, size);
  }
  void OnTickSize(const wire::TickSizeMessage& m) override {
    if (wire::IsUnset(m.size)) return;
    const int size = wire::QuantityToInt(m.size);
    if (IsTradeSize(m.tick_type)) {
      // The console repeats a trade's size as a last-size tick right after
      // its last price: counted once, a trade adds its size once to the
      // minute's volume and the ladder's activity. Any later last size is
      // a trade of its own.
      const auto echo = trade_echoes_.find(m.ticker_id);
      if (echo != trade_echoes_.end()) {
        const bool repeats = echo->second.type == m.tick_type && echo->second.size == size;
        trade_echoes_.erase(echo);
        if (repeats) return;
      }
    }
    ticks_.Size(m.ticker_id, m.tick_type, size);
  }
  void OnOrderStatus(const wire::OrderStatusMessage& m) override {
    events_.orderStatus(owner_.index(), ToEvent(m));
  }
  void OnError(const wire::ErrorMessage& m) override {
    events_.errorMessage(owner_.index(), m.id, m.code, m.text);
  }
  void OnOpenOrder(const wire::OpenOrderMessage& m) override {
    events_.openOrder(owner_.index(), ToEvent(m));
  }
  void OnOpenOrderEnd(const wire::OpenOrderEndMessage&) override {
    events_.openOrderEnd(owner_.index());
  }
  void OnNextValidId(const wire::NextValidIdMessage& m) override {
    timers_.Stop(handshake_timer_);
    events_.nextValidId(owner_.index(), m.order_id);
  }
  void OnManagedAccounts(const wire::ManagedAccountsMessage& m) override {
    events_.managedAccounts(owner_.index(), m.accounts);
  }
  void OnPortfolio(const wire::PortfolioMessage& m) override {
    events_.portfolioUpdate(owner_.index(), ToEvent(m));
  }
  void OnAccountDownloadEnd(const wire::AccountDownloadEndMessage& m) override {
    events_.accountDownloadEnd(owner_.index(), m.account);
  }
  void OnAccountValue(const wire::AccountValueMessage& m) override {
    events_.accountValue(owner_.index(), m.key, m.value, m.currency, m.account);
  }
  void OnContractDetails(const wire::ContractDetailsMessage& m) override {
    events_.contractDetails(owner_.index(), ToEvent(m));
  }
  void OnExecution(const wire::ExecutionMessage& m) override {
    events_.executionDetails(owner_.index(), ToEvent(m));
  }
  void OnExecutionsEnd(const wire::ExecutionsEndMessage& m) override {
    events_.executionDetailsEnd(owner_.index(), m.request_id);
  }
  void OnCommissionReport(const wire::CommissionReportMessage& m) override {
    CommissionEvent e;
    e.execution_id = m.execution_id;
    e.commission = wire::IsUnset(m.commission) ? 0.0 : m.commission;
    e.currency = m.currency;
    events_.commissionReport(owner_.index(), e);
  }
  void OnMarketDepth(const wire::MarketDepthMessage& m) override {
    // A market maker's Level II row belongs to another book, with its own
    // positions: fed into the plain books it would overwrite their rows.
    if (m.level2) return;
    market_->marketDepth(m.ticker_id, m.position, m.operation, m.side, m.price,
                         wire::QuantityToInt(m.size));
  }
  void OnNewsBulletin(const wire::NewsBulletinMessage& m) override {
    events_.newsBulletin(owner_.index(), m.id, m.type, m.message, m.origin_exchange);
  }
  void OnAdvisorData(const wire::AdvisorDataMessage& m) override {
    events_.advisorData(owner_.index(), m.data_type, m.xml);
  }
  void OnReplaceAdvisorDataEnd(const wire::ReplaceAdvisorDataEndMessage& m) override {
    events_.replaceAdvisorDataEnd(owner_.index(), m.request_id, m.text);
  }
  void OnPosition(const wire::PositionMessage& m) override {
    events_.position(owner_.index(), m.account, m.symbol, wire::QuantityToInt(m.position),
                     m.average_cost);
  }

 private:
  static bool IsMarketData(int message_id) {
    using wire::ServerMessageId;
    return message_id == wire::Number(ServerMessageId::TickPrice) ||
           message_id == wire::Number(ServerMessageId::TickSize) ||
           message_id == wire::Number(ServerMessageId::MarketDepth) ||
           message_id == wire::Number(ServerMessageId::MarketDepthL2) ||
           message_id == wire::Number(ServerMessageId::TickString) ||
           message_id == wire::Number(ServerMessageId::TickGeneric);
  }

  // False when a handler closed or reopened the link; what was left then
  // is dropped, as the rest of the read is.
  bool DeliverTicks() {
    if (ticks_.empty()) return true;
    const std::uint64_t generation = generation_;
    const auto open = [&] {
      return generation == generation_ && owner_.state_ == LinkState::Connected;
    };
    ticks_.Deliver(
        [&](int ticker_id, int type, double price, int can_auto_execute) {
          market_->tickPrice(ticker_id, type, price, can_auto_execute);
          return open();
        },
        [&](int ticker_id, int type, int size) {
          market_->tickSize(ticker_id, type, size);
          return open();
        });
    return open();
  }

  bool HandleHello(std::string_view body) {
    wire::ServerHelloMessage hello;
    const wire::DecodeResult result = wire::Decode(body, hello);
    if (!result.ok()) {
      Broken(kBadMessageCode, std::string(kBadMessageText) + ": " + result.Describe());
      return false;
    }
    if (hello.server_version != wire::kServerVersion) {
      if (transport_) transport_->Close();
      Reset();
      SetState(LinkState::Disconnected);
      events_.errorMessage(owner_.index(), kNoValidId, kUnsupportedVersionCode,
                           UnsupportedVersionText(hello.server_version));
      return false;
    }
    // Until the console's next valid id the link cannot place an order: a
    // console that stops here is closed and told, not left connecting.
    StartHandshakeBound(kNoNextValidIdText);
    owner_.server_version_ = hello.server_version;
    owner_.connection_time_ = hello.connection_time;
    SetState(LinkState::Connected);
    StartHealthWatch();
    wire::StartApiRequest start;
    start.client_id = owner_.client_id_;
    Send(wire::Encode(start));
    return owner_.state_ == LinkState::Connected;
  }

  // The connect did not lead to a working link; `text` says how far it got.
  void Fail(std::string_view text = kConnectFailText) {
    Reset();
    SetState(LinkState::Disconnected);
    events_.errorMessage(owner_.index(), kNoValidId, kConnectFailCode, text);
  }

  // A console that stops on the way to a working link is closed once the
  // bound has passed, with `text` (a constant) as the reason.
  void StartHandshakeBound(std::string_view text) {
    const std::uint64_t generation = generation_;
    timers_.Start(handshake_timer_, kHandshakeTimeout_ms, [this, generation, text] {
      if (generation != generation_) return;
      timers_.Stop(handshake_timer_);
      if (transport_) transport_->Close();
      Fail(text);
    });
  }

  // What came from the console cannot be read: close the link and say why.
  void Broken(int code, const std::string& text) {
    const bool was_connected = owner_.state_ == LinkState::Connected;
    if (transport_) transport_->Close();
    Reset();
    SetState(LinkState::Disconnected);
    events_.errorMessage(owner_.index(), kNoValidId, code, text);
    if (was_connected) events_.connectionClosed(owner_.index());
  }

  // Sends what the rolling second allows and waits for the rest.
  void Drain() {
    const std::int64_t now_ms = clock_.MonotonicMs();
    while (!sent_ms_.empty() && now_ms - sent_ms_.front() >= kPacingWindow_ms) sent_ms_.pop_front();
    while (!queue_.empty() && static_cast<int>(sent_ms_.size()) < kMaxMessagesPerSecond) {
      std::string frame = std::move(queue_.front());
      queue_.pop_front();
      sent_ms_.push_back(now_ms);
      transport_->Send(frame);
      if (owner_.state_ != LinkState::Connected && !closing_) return;
    }
    if (queue_.empty()) {
      timers_.Stop(pacing_timer_);
      if (closing_) FinishClose();
      return;
    }
    // The oldest send leaves the window first; wake up then.
    const std::int64_t wait_ms = sent_ms_.front() + kPacingWindow_ms - now_ms;
    const std::uint64_t generation = generation_;
    timers_.Start(pacing_timer_, static_cast<int>(wait_ms < 1 ? 1 : wait_ms), [this, generation] {
      if (generation != generation_) return;
      timers_.Stop(pacing_timer_);
      Drain();
    });
  }

  // The end of a disconnect: whatever is still queued is reported, not
  // dropped silently, and the socket closes.
  void FinishClose() {
    const std::size_t unsent = queue_.size();
    closing_ = false;
    if (transport_) transport_->Close();
    Reset();
    if (unsent > 0) {
      events_.errorMessage(owner_.index(), kNoValidId, kNotConnectedCode,
                           Format("%s: %zu request(s) made before the disconnect could not be sent",
                                  std::string(kNotConnectedText).c_str(), unsent));
    }
  }

  void StopTimers() {
    timers_.Stop(handshake_timer_);
    timers_.Stop(pacing_timer_);
    timers_.Stop(close_timer_);
    timers_.Stop(health_timer_);
  }

  // A console that stays silent gets asked the time; one that answers
  // nothing at all for long enough is reported as not answering, and as
  // answering again with the first bytes it sends. The check wakes when
  // the next of these is due after the last bytes heard, not on a beat: a
  // streaming console wakes it about every two seconds, and each step acts
  // at its moment to the millisecond.
  void StartHealthWatch() {
    last_heard_ms_ = clock_.MonotonicMs();
    heartbeat_sent_ = false;
    owner_.answering_ = true;
    ArmHealthCheck(kIdleBeforeHeartbeat_ms);
  }

  void ArmHealthCheck(std::int64_t in_ms) {
    const std::uint64_t generation = generation_;
    const int period = static_cast<int>(std::clamp<std::int64_t>(in_ms, 1, kNotAnswering_ms));
    timers_.Start(health_timer_, period, [this, generation] {
      if (generation != generation_) return;
      CheckHealth();
    });
  }

  void CheckHealth() {
    if (owner_.state_ != LinkState::Connected) {
      ArmHealthCheck(kIdleBeforeHeartbeat_ms);
      return;
    }
    const std::int64_t silent_ms = clock_.MonotonicMs() - last_heard_ms_;
    if (silent_ms >= kIdleBeforeHeartbeat_ms && !heartbeat_sent_) {
      heartbeat_sent_ = true;
      Send(wire::Encode(wire::CurrentTimeRequest{}));
    }
    if (silent_ms >= kNotAnswering_ms && owner_.answering_) {
      owner_.answering_ = false;
      owner_.NotifyChanged();
      events_.linkAnswering(owner_.index(), false);
    }
    if (!heartbeat_sent_) {
      ArmHealthCheck(kIdleBeforeHeartbeat_ms - silent_ms);
    } else if (owner_.answering_) {
      ArmHealthCheck(kNotAnswering_ms - silent_ms);
    } else {
      // Reported; the first bytes heard say it answers again and watch anew.
      timers_.Stop(health_timer_);
    }
  }

  void Heard() {
    last_heard_ms_ = clock_.MonotonicMs();
    heartbeat_sent_ = false;
    if (owner_.state_ != LinkState::Connected || owner_.answering_) return;
    owner_.answering_ = true;
    owner_.NotifyChanged();
    events_.linkAnswering(owner_.index(), true);
    ArmHealthCheck(kIdleBeforeHeartbeat_ms);
  }

  // Forgets everything of the current connection.
  void Reset() {
    ++generation_;
    StopTimers();
    owner_.answering_ = true;
    splitter_.Reset();
    ticks_.Clear();
    trade_echoes_.clear();
    queue_.clear();
    sent_ms_.clear();
  }

  void SetState(LinkState state) {
    if (owner_.state_ == state) return;
    owner_.state_ = state;
    owner_.NotifyChanged();
  }

  // Prices, sizes and depth for the link's TwsEvents, while no market data
  // listener takes them.
  class MarketDataToEvents final : public MarketDataEvents {
   public:
    MarketDataToEvents(TwsIndex tws, TwsEvents& events) : tws_(tws), events_(events) {}
    void tickPrice(int ticker_id, int tick_type, double price, int can_auto_execute) override {
      events_.tickPrice(tws_, ticker_id, tick_type, price, can_auto_execute);
    }
    void tickSize(int ticker_id, int tick_type, int size) override {
      events_.tickSize(tws_, ticker_id, tick_type, size);
    }
    void marketDepth(int ticker_id, int position, int operation, int side, double price,
                     int size) override {
      events_.marketDepth(tws_, ticker_id, position, operation, side, price, size);
    }

   private:
    TwsIndex tws_;
    TwsEvents& events_;
  };

 public:
  void SetMarketDataEvents(MarketDataEvents* events) {
    market_ = events != nullptr ? events : &market_to_events_;
  }

 private:
  CTws& owner_;
  std::unique_ptr<Transport> transport_;
  Timers& timers_;
  const Clock& clock_;
  TwsEvents& events_;
  MarketDataToEvents market_to_events_{owner_.index(), events_};
  MarketDataEvents* market_ = &market_to_events_;
  TimerKey handshake_timer_;
  TimerKey pacing_timer_;
  TimerKey close_timer_;
  TimerKey health_timer_;
  std::int64_t last_heard_ms_ = 0;
  bool heartbeat_sent_ = false;  // asked the time since the console last spoke

  wire::FrameSplitter splitter_;
  TickConflator ticks_;
  // Per ticker, the trade size a last price carried, until the console's own
  // last-size tick for it has come.
  struct TradeEcho {
    int type = 0;
    int size = 0;
  };
  std::map<int, TradeEcho> trade_echoes_;
  std::string out_;
  std::deque<std::string> queue_;     // framed requests waiting for the rate
  std::deque<std::int64_t> sent_ms_;  // send times within the last second
  // Bumped whenever the connection is dropped or begun again, so that a
  // timer or a loop that outlived it does nothing.
  std::uint64_t generation_ = 0;
  int next_request_id_ = 1;
  // Disconnected for the program, the queue still draining.
  bool closing_ = false;
};

CTws::CTws(TwsIndex index, std::unique_ptr<Transport> transport, Timers& timers, const Clock& clock,
           TwsEvents& events)
    : index_(index),
      impl_(std::make_unique<Impl>(*this, std::move(transport), timers, clock, events)) {}

CTws::~CTws() = default;

void CTws::SetMarketDataEvents(MarketDataEvents* events) { impl_->SetMarketDataEvents(events); }

void CTws::connect(std::string_view host, int port, int client_id) {
  impl_->Connect(host, port, client_id);
}

void CTws::disconnect() { impl_->Disconnect(); }

bool CTws::CanSend() {
  if (IsConnected()) return true;
  impl_->NotConnected();
  return false;
}

void CTws::placeOrder(int order_id, const ContractDescription& contract, const Order& order) {
  if (!CanSend()) return;
  if (const char* field = UnsendableField({{"symbol", contract.symbol},
                                           {"security type", contract.securityType},
                                           {"expiry", contract.expiry},
                                           {"right", contract.right},
                                           {"multiplier", contract.multiplier},
                                           {"exchange", contract.exchange},
                                           {"primary exchange", contract.primaryExchange},
                                           {"currency", contract.currency},
                                           {"time in force", time_in_force_},
                                           {"OCA group", oca_group_},
                                           {"account", account_},
                                           {"open/close", open_close_},
                                           {"order reference", order_ref_}})) {
    impl_->Unsendable(order_id, field);
    return;
  }
  wire::PlaceOrderRequest r;
  r.order_id = order_id;
  r.contract = MakeContract(contract.symbol, contract.securityType, contract.expiry,
                            contract.strike, contract.right, contract.multiplier, contract.exchange,
                            contract.primaryExchange, contract.currency);
  r.action = Text(order.side);
  r.total_quantity = order.quantity;
  r.order_type = Text(order.type);
  // A price the order type does not use travels as "not set".
  if (UsesLimitPrice(order.type)) r.limit_price = order.limitPrice;
  if (UsesAuxPrice(order.type)) r.aux_price = order.auxPrice;
  if (order.type == OrderType::TrailingStop && order.trailStopPrice != 0.0)
    r.trail_stop_price = order.trailStopPrice;
  // The link's order properties, as they were last set.
  r.time_in_force = time_in_force_;
  r.oca_group = oca_group_;
  r.account = account_;
  r.open_close = open_close_;
  r.origin = origin_;
  r.order_ref = order_ref_;
  r.transmit = transmit_;
  r.parent_id = parent_id_;
  r.block_order = block_order_;
  r.sweep_to_fill = sweep_to_fill_;
  r.display_size = 0;
  r.trigger_method = trigger_method_;
  // The wire has one field for trading hours: "regular trading hours only"
  // keeps the order to them even when regular hours are to be ignored.
  r.outside_rth = ignore_rth_ && !rth_only_;
  r.hidden = hidden_;
  r.oca_type = oca_type_;
  impl_->Send(wire::Encode(r));
}

void CTws::cancelOrder(int order_id) {
  if (!CanSend()) return;
  wire::CancelOrderRequest r;
  r.order_id = order_id;
  impl_->Send(wire::Encode(r));
}

void CTws::requestMarketData(int ticker_id, std::string_view symbol, std::string_view security_type,
                             std::string_view expiry, double strike, std::string_view right,
                             std::string_view multiplier, std::string_view exchange,
                             std::string_view primary_exchange, std::string_view currency) {
  if (!CanSend()) return;
  if (const char* field = UnsendableField({{"symbol", symbol},
                                           {"security type", security_type},
                                           {"expiry", expiry},
                                           {"right", right},
                                           {"multiplier", multiplier},
                                           {"exchange", exchange},
                                           {"primary exchange", primary_exchange},
                                           {"currency", currency}})) {
    impl_->Unsendable(ticker_id, field);
    return;
  }
  wire::MarketDataRequest r;
  r.ticker_id = ticker_id;
  r.contract = MakeContract(symbol, security_type, expiry, strike, right, multiplier, exchange,
                            primary_exchange, currency);
  impl_->Send(wire::Encode(r));
}

void CTws::cancelMarketData(int ticker_id) {
  if (!CanSend()) return;
  wire::CancelMarketDataRequest r;
  r.ticker_id = ticker_id;
  impl_->Send(wire::Encode(r));
}

void CTws::requestContractDetails(std::string_view symbol, std::string_view security_type,
                                  std::string_view expiry, double strike, std::string_view right,
                                  std::string_view multiplier, std::string_view exchange,
                                  std::string_view currency) {
  if (!CanSend()) return;
  if (const char* field = UnsendableField({{"symbol", symbol},
                                           {"security type", security_type},
                                           {"expiry", expiry},
                                           {"right", right},
                                           {"multiplier", multiplier},
                                           {"exchange", exchange},
                                           {"currency", currency}})) {
    impl_->Unsendable(kNoValidId, field);
    return;
  }
  wire::ContractDetailsRequest r;
  r.request_id = impl_->NextRequestId();
  r.contract = MakeContract(symbol, security_type, expiry, strike, right, multiplier, exchange, "",
                            currency);
  impl_->Send(wire::Encode(r));
}

void CTws::requestMarketDepth(int ticker_id, std::string_view symbol,
                              std::string_view security_type, std::string_view expiry,
                              double strike, std::string_view right, std::string_view multiplier,
                              std::string_view exchange, std::string_view currency, int rows) {
  if (!CanSend()) return;
  wire::MarketDepthRequest r;
  r.ticker_id = ticker_id;
  r.contract = MakeContract(symbol, security_type, expiry, strike, right, multiplier, exchange, "",
                            currency);
  r.rows = rows;
  impl_->Send(wire::Encode(r));
}

void CTws::cancelMarketDepth(int ticker_id) {
  if (!CanSend()) return;
  wire::CancelMarketDepthRequest r;
  r.ticker_id = ticker_id;
  impl_->Send(wire::Encode(r));
}

void CTws::requestOpenOrders() {
  if (!CanSend()) return;
  impl_->Send(wire::Encode(wire::OpenOrdersRequest{}));
}

void CTws::requestAllOpenOrders() {
  if (!CanSend()) return;
  impl_->Send(wire::Encode(wire::AllOpenOrdersRequest{}));
}

void CTws::requestExecutions() {
  if (!CanSend()) return;
  wire::ExecutionsRequest r;
  r.request_id = impl_->NextRequestId();
  r.filter.client_id = filter_client_id_;
  r.filter.symbol = filter_symbol_;
  impl_->Send(wire::Encode(r));
}

void CTws::requestAccountUpdates(bool subscribe, std::string_view account_code) {
  if (!CanSend()) return;
  wire::AccountUpdatesRequest r;
  r.subscribe = subscribe;
  r.account = account_code;
  impl_->Send(wire::Encode(r));
}

void CTws::requestManagedAccounts() {
  if (!CanSend()) return;
  impl_->Send(wire::Encode(wire::ManagedAccountsRequest{}));
}

void CTws::requestNewsBulletins(bool all_messages) {
  if (!CanSend()) return;
  wire::NewsBulletinsRequest r;
  r.all_messages = all_messages;
  impl_->Send(wire::Encode(r));
}

void CTws::cancelNewsBulletins() {
  if (!CanSend()) return;
  impl_->Send(wire::Encode(wire::CancelNewsBulletinsRequest{}));
}

void CTws::setServerLogLevel(int level) {
  if (!CanSend()) return;
  wire::ServerLogLevelRequest r;
  r.level = level;
  impl_->Send(wire::Encode(r));
}

void CTws::requestAdvisorData(int data_type) {
  if (!CanSend()) return;
  wire::AdvisorDataRequest r;
  r.data_type = data_type;
  impl_->Send(wire::Encode(r));
}

void CTws::replaceAdvisorData(int data_type, std::string_view xml) {
  if (!CanSend()) return;
  wire::ReplaceAdvisorDataRequest r;
  r.data_type = data_type;
  r.xml = xml;
  r.request_id = impl_->NextRequestId();
  impl_->Send(wire::Encode(r));
}

}  // namespace kestrun
