#include "sim/Console.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/MessageIds.h"
#include "broker/wire/ServerEncode.h"
#include "sim/ServerMessages.h"

namespace kestrun::sim {
namespace {

constexpr int kMaxClients = 32;
constexpr const char* kNoSecurity = "No security definition has been found for the request";

// The window part of the timer keys: one set per console.
std::string TimerWindow(int port) { return "sim" + std::to_string(port); }
constexpr int kBulletinTimer = 1;
constexpr int kAccountTimer = 2;

std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

std::string Number(double v) {
  std::string out;
  wire::FieldWriter(out).Double(v);
  out.pop_back();  // the field's NUL
  return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

ContractQuery QueryOf(const wire::Contract& c) {
  ContractQuery q;
  q.con_id = c.con_id;
  q.symbol = c.symbol;
  q.sec_type = c.security_type;
  q.expiry = c.expiry;
  q.exchange = c.exchange;
  q.primary_exchange = c.primary_exchange;
  q.currency = c.currency;
  q.local_symbol = c.local_symbol;
  q.multiplier = c.multiplier;
  return q;
}

std::vector<std::string> SplitFields(std::string_view body) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\0') {
      fields.emplace_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

std::string DefaultGroups(const std::string& account) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<ListOfGroups>\n"
         "  <Group>\n"
         "    <name>Everyone</name>\n"
         "    <ListOfAccts varName=\"list\">\n"
         "      <String>" +
         account +
         "</String>\n"
         "    </ListOfAccts>\n"
         "    <defaultMethod>EqualQuantity</defaultMethod>\n"
         "  </Group>\n"
         "</ListOfGroups>\n";
}

std::string DefaultProfiles(const std::string& account) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<ListOfAllocationProfiles>\n"
         "  <AllocationProfile>\n"
         "    <name>Whole</name>\n"
         "    <type>1</type>\n"
         "    <ListOfAllocations varName=\"listOfAllocations\">\n"
         "      <Allocation>\n"
         "        <acct>" +
         account +
         "</acct>\n"
         "        <amount>100.0</amount>\n"
         "      </Allocation>\n"
         "    </ListOfAllocations>\n"
         "  </AllocationProfile>\n"
         "</ListOfAllocationProfiles>\n";
}

std::string DefaultAliases(const std::string& account) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<ListOfAccountAliases>\n"
         "  <AccountAlias>\n"
         "    <account>" +
         account +
         "</account>\n"
         "    <alias>" +
         account +
         "</alias>\n"
         "  </AccountAlias>\n"
         "</ListOfAccountAliases>\n";
}

struct CannedBulletin {
  int type;
  const char* text;
  const char* origin;
};
constexpr CannedBulletin kCannedBulletins[] = {
    {1, "Simulated console: orders fill against a simulated market only.", "SIM"},
    {2, "CME is temporarily unavailable for new orders.", "CME"},
    {3, "CME is available again.", "CME"},
    {1, "Margin requirements for equity index futures are unchanged this week.", "CME"},
    {1, "NYMEX crude oil trading hours follow the regular schedule today.", "NYMEX"},
};

}  // namespace

// The decoded requests of one session, answered in arrival order.
class Console::Requests final : public wire::ClientMessageVisitor {
 public:
  Requests(Console& console, Session& session) : c_(console), s_(session) {}

  void OnStartApi(const wire::StartApiRequest&) override {}  // only once, handled before

  void OnPlaceOrder(const wire::PlaceOrderRequest& r) override {
    OrderRequest o;
    o.order_id = r.order_id;
    o.client_id = s_.client_id;
    o.instrument = c_.market_.catalogue().FindUnique(QueryOf(r.contract));
    o.action = r.action;
    for (char& ch : o.action) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    o.quantity = r.total_quantity;
    o.order_type = r.order_type;
    for (char& ch : o.order_type)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (o.order_type == "STPLMT") o.order_type = "STP LMT";
    o.limit_price = wire::IsUnset(r.limit_price) ? kNoPrice : r.limit_price;
    o.aux_price = wire::IsUnset(r.aux_price) ? kNoPrice : r.aux_price;
    o.trail_stop_price = wire::IsUnset(r.trail_stop_price) ? kNoPrice : r.trail_stop_price;
    o.trailing_percent = wire::IsUnset(r.trailing_percent) ? kNoPrice : r.trailing_percent;
    o.tif = r.time_in_force.empty() ? "DAY" : r.time_in_force;
    o.oca_group = r.oca_group;
    o.oca_type = r.oca_type;
    o.account = r.account;
    o.order_ref = r.order_ref;
    o.transmit = r.transmit;
    o.parent_id = r.parent_id;
    o.trigger_method = r.trigger_method;
    o.outside_rth = r.outside_rth;
    c_.engine_.Place(o);
  }

  void OnCancelOrder(const wire::CancelOrderRequest& r) override {
    c_.engine_.Cancel(OrderKey{s_.client_id, r.order_id}, true);
  }

  void OnMarketData(const wire::MarketDataRequest& r) override {
    const InstrumentIndex i = c_.market_.catalogue().FindUnique(QueryOf(r.contract));
    if (i < 0) return c_.SendError(s_, r.ticker_id, 200, kNoSecurity);
    // A console keeps one subscription per ticker id.
    if (s_.market_data.count(r.ticker_id) != 0) {
      return c_.SendError(s_, r.ticker_id, 322, "Error processing request: Duplicate ticker id");
    }
    const Instrument& in = c_.market_.catalogue().at(i);
    wire::Append(s_.out, wire::TickReqParamsMessage{r.ticker_id, in.min_tick, "9c0001", 3});
    wire::Append(s_.out, wire::MarketDataTypeMessage{r.ticker_id, 1});
    if (c_.farm_ok_) c_.SendQuoteSnapshot(s_, r.ticker_id, i);
    if (r.snapshot || r.regulatory_snapshot) {
      wire::Append(s_.out, wire::TickSnapshotEndMessage{r.ticker_id});
      s_.market_data.erase(r.ticker_id);
      return;
    }
    s_.market_data[r.ticker_id] = MarketDataSub{i};
  }

  void OnCancelMarketData(const wire::CancelMarketDataRequest& r) override {
    s_.market_data.erase(r.ticker_id);
  }

  void OnContractDetails(const wire::ContractDetailsRequest& r) override {
    const auto found = c_.market_.catalogue().Match(QueryOf(r.contract));
    if (found.empty()) return c_.SendError(s_, r.request_id, 200, kNoSecurity);
    for (InstrumentIndex i : found) {
      const Instrument& in = c_.market_.catalogue().at(i);
      AppendContractData(s_.out, r.request_id, in, c_.TradingHours(in));
    }
    wire::Append(s_.out, wire::ContractDetailsEndMessage{r.request_id});
  }

  void OnMarketDepth(const wire::MarketDepthRequest& r) override {
    const InstrumentIndex i = c_.market_.catalogue().FindUnique(QueryOf(r.contract));
    if (i < 0) return c_.SendError(s_, r.ticker_id, 200, kNoSecurity);
    DepthSub sub;
    sub.instrument = i;
    sub.rows = r.rows <= 0 || r.rows > kBookRows ? static_cast<std::size_t>(kBookRows)
                                                 : static_cast<std::size_t>(r.rows);
    sub.level2 = r.smart_depth;
    DepthSub& stored = s_.depth[r.ticker_id] = std::move(sub);
    c_.SendDepth(s_, r.ticker_id, stored);
  }

  void OnCancelMarketDepth(const wire::CancelMarketDepthRequest& r) override {
    s_.depth.erase(r.ticker_id);
  }

  void OnOpenOrders(const wire::OpenOrdersRequest&) override { SendOpenOrders(s_.client_id); }
  void OnAllOpenOrders(const wire::AllOpenOrdersRequest&) override { SendOpenOrders(std::nullopt); }

  void OnExecutions(const wire::ExecutionsRequest& r) override {
    ExecutionFilter f;
    f.client_id = r.filter.client_id;
    f.account = r.filter.account;
    f.time = r.filter.time;
    f.symbol = r.filter.symbol;
    f.sec_type = r.filter.security_type;
    f.exchange = r.filter.exchange;
    f.side = r.filter.side;
    for (const Execution* e : c_.engine_.Executions(f)) {
      AppendExecution(s_.out, r.request_id, c_.market_.catalogue().at(e->instrument), *e);
      c_.AppendCommission(s_, *e);
    }
    wire::Append(s_.out, wire::ExecutionsEndMessage{r.request_id});
  }

  void OnAccountUpdates(const wire::AccountUpdatesRequest& r) override {
    if (!r.account.empty() && !EqualNoCase(r.account, c_.config_.account)) {
      return c_.SendError(
          s_, -1, 321,
          "Error validating request.-'b6' : cause - Invalid account code " + r.account);
    }
    s_.account_updates = r.subscribe;
    if (r.subscribe) c_.SendAccountDownload(s_);
  }

  void OnManagedAccounts(const wire::ManagedAccountsRequest&) override {
    wire::Append(s_.out, wire::ManagedAccountsMessage{c_.config_.account});
  }

  void OnNewsBulletins(const wire::NewsBulletinsRequest& r) override {
    s_.bulletins = true;
    if (r.all_messages) {
      for (const Bulletin& b : c_.bulletins_)
        wire::Append(s_.out, wire::NewsBulletinMessage{b.id, b.type, b.text, b.origin});
    }
  }

  void OnCancelNewsBulletins(const wire::CancelNewsBulletinsRequest&) override {
    s_.bulletins = false;
  }

  void OnServerLogLevel(const wire::ServerLogLevelRequest& r) override {
    if (r.level >= 1 && r.level <= 5) c_.server_log_level_ = r.level;
  }

  void OnAdvisorData(const wire::AdvisorDataRequest& r) override {
    if (!c_.config_.financial_advisor) return NotAdvisor(-1);
    if (r.data_type < 1 || r.data_type > 3)
      return c_.SendError(s_, -1, 321,
                          "Error validating request.-'bB' : cause - Invalid FA data type");
    wire::Append(s_.out, wire::AdvisorDataMessage{r.data_type, c_.advisor_xml_[r.data_type - 1]});
  }

  void OnReplaceAdvisorData(const wire::ReplaceAdvisorDataRequest& r) override {
    if (!c_.config_.financial_advisor) return NotAdvisor(r.request_id);
    if (r.data_type < 1 || r.data_type > 3)
      return c_.SendError(s_, r.request_id, 321,
                          "Error validating request.-'bC' : cause - Invalid FA data type");
    c_.advisor_xml_[r.data_type - 1] = r.xml;
    static constexpr const char* kNames[] = {"Groups", "Profiles", "Aliases"};
    wire::Append(s_.out, wire::ReplaceAdvisorDataEndMessage{
                             r.request_id, std::string(kNames[r.data_type - 1]) + " updated"});
  }

  void OnIds(const wire::IdsRequest&) override {
    wire::Append(s_.out, wire::NextValidIdMessage{c_.engine_.NextValidId(s_.client_id)});
  }

  void OnCurrentTime(const wire::CurrentTimeRequest&) override {
    wire::Append(s_.out, wire::CurrentTimeMessage{LocalMsFromCivil(c_.clock_.Local()) / 1000});
  }

  void OnPositions(const wire::PositionsRequest&) override {
    s_.positions = true;
    for (const auto& [i, p] : c_.engine_.positions()) c_.SendPosition(s_, i);
    wire::Append(s_.out, wire::PositionEndMessage{});
  }

  void OnCancelPositions(const wire::CancelPositionsRequest&) override { s_.positions = false; }

 private:
  void SendOpenOrders(std::optional<int> client_id) {
    for (const SimOrder* o : c_.engine_.WorkingOrders(client_id)) {
      c_.SendOpenOrder(s_, *o);
      c_.SendOrderStatus(s_, *o);
    }
    wire::Append(s_.out, wire::OpenOrderEndMessage{});
  }
  void NotAdvisor(int id) {
    c_.SendError(s_, id, 321,
                 "Error validating request.-'bB' : cause - FA data operations ignored for non FA "
                 "customers.");
  }

  Console& c_;
  Session& s_;
};

Console::Console(MarketModel& market, const Clock& clock, Timers& timers, ConsoleConfig config)
    : market_(market),
      clock_(clock),
      timers_(timers),
      config_(std::move(config)),
      engine_(market, clock,
              EngineOptions{config_.account, config_.partial_fills, config_.commissions,
                            config_.first_perm_id, "0000" + std::to_string(config_.port),
                            1'000'000.0, config_.time_zone_name, config_.child_release},
              *this) {
  advisor_xml_[0] = DefaultGroups(config_.account);
  advisor_xml_[1] = DefaultProfiles(config_.account);
  advisor_xml_[2] = DefaultAliases(config_.account);
  market_.AddListener(this);
  StartTimers();
}

Console::~Console() {
  market_.RemoveListener(this);
  timers_.Stop(TimerKey{TimerWindow(config_.port), kBulletinTimer});
  timers_.Stop(TimerKey{TimerWindow(config_.port), kAccountTimer});
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Gone) s->connection->Close();
  }
}

void Console::StartTimers() {
  if (config_.bulletin_period_ms > 0)
    timers_.Start(TimerKey{TimerWindow(config_.port), kBulletinTimer}, config_.bulletin_period_ms,
                  [this] { OnBulletinTimer(); });
  if (config_.account_refresh_ms > 0)
    timers_.Start(TimerKey{TimerWindow(config_.port), kAccountTimer}, config_.account_refresh_ms,
                  [this] { OnAccountTimer(); });
}

const std::string& Console::advisor_xml(int data_type) const {
  return advisor_xml_[std::clamp(data_type, 1, 3) - 1];
}

int Console::ConnectionCount() const {
  return static_cast<int>(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& e) {
    return e.second->stage != Stage::Gone;
  }));
}

std::vector<int> Console::ClientIds() const {
  std::vector<int> ids;
  for (const auto& [conn, s] : sessions_) {
    if (s->stage == Stage::Ready) ids.push_back(s->client_id);
  }
  return ids;
}

// ---- connections ----

void Console::OnConnectionOpened(ServerConnection& connection) {
  auto s = std::make_unique<Session>();
  s->connection = &connection;
  sessions_[&connection] = std::move(s);
}

// Also from inside one of our own sends, when the write found the peer gone.
void Console::OnConnectionClosed(ServerConnection& connection) {
  Entered entered(*this);
  auto it = sessions_.find(&connection);
  if (it != sessions_.end()) Forget(*it->second);
}

void Console::OnConnectionBytes(ServerConnection& connection, std::string_view bytes) {
  Entered entered(*this);
  auto it = sessions_.find(&connection);
  if (it == sessions_.end() || it->second->stage == Stage::Gone) return;
  Session& s = *it->second;
  if (stalled_) {
    s.pending_input.append(bytes);
    return;
  }
  Consume(s, bytes);
}

void Console::Consume(Session& s, std::string_view bytes) {
  if (s.stage == Stage::Prefix) {
    const std::size_t need = wire::kApiPrefix.size() - s.prefix.size();
    const std::size_t take = std::min(need, bytes.size());
    s.prefix.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // An old client's bare version number ("63\0") or any other opening
    // that cannot become the prefix is closed at once: that client waits
    // for an answer and would otherwise wait for ever.
    if (wire::kApiPrefix.substr(0, s.prefix.size()) != s.prefix) return Close(s);
    if (s.prefix.size() < wire::kApiPrefix.size()) return;
    s.stage = Stage::Version;
  }
  s.splitter.Append(bytes);
  for (;;) {
    const wire::FrameView f = s.splitter.Next();
    if (f.status == wire::FrameStatus::NeedMore) break;
    if (f.status == wire::FrameStatus::BadLength) return Close(s);
    if (!HandleFrame(s, f.body)) return;  // closed
    if (s.stage == Stage::Gone) return;
    if (stalled_) break;  // the rest stays in the splitter until released
  }
  Flush(s);
}

bool Console::HandleFrame(Session& s, std::string_view body) {
  if (s.stage == Stage::Version) {
    wire::VersionRange range;
    if (!wire::ParseClientVersion(body, range) || wire::NegotiateServerVersion(range) == 0) {
      Close(s);
      return false;
    }
    const std::string time = ConnectionTime();
    wire::Append(s.out, wire::ServerHelloMessage{wire::kServerVersion, time});
    s.stage = Stage::StartApi;
    Flush(s);
    return true;
  }
  if (recording_) recorded_.push_back(RecordedRequest{s.client_id, SplitFields(body)});
  if (s.stage == Stage::StartApi) {
    if (wire::PeekMessageId(body) != wire::Number(wire::ClientMessageId::StartApi))
      return true;  // too early
    wire::StartApiRequest start;
    if (!wire::Decode(body, start).ok()) {
      Close(s);
      return false;
    }
    if (recording_) recorded_.back().client_id = start.client_id;
    for (const auto& [conn, other] : sessions_) {
      if (other.get() != &s && other->stage == Stage::Ready &&
          other->client_id == start.client_id) {
        SendError(
            s, -1, 326,
            "Unable to connect as the client id is already in use. Retry with a unique client id.");
        Flush(s);
        Close(s);
        return false;
      }
    }
    if (static_cast<int>(ClientIds().size()) >= kMaxClients) {
      SendError(s, -1, 502, "Maximum number of API connections reached");
      Flush(s);
      Close(s);
      return false;
    }
    StartSession(s, start.client_id);
    return true;
  }
  Requests requests(*this, s);
  const wire::DecodeResult r = wire::DecodeClientMessage(body, requests);
  if (r.malformed() && r.fault == wire::FieldFault::Unsupported &&
      RefuseUnmodelled(s, body, r.message_id))
    return true;
  if (r.malformed()) {
    // A console hangs up on a message it cannot read.
    Flush(s);
    Close(s);
    return false;
  }
  return true;
}

// A well-formed request in a layout the simulator does not model (order
// conditions, combo legs) is a valid request: it gets the console's error for
// its id and the link stays up.
bool Console::RefuseUnmodelled(Session& s, std::string_view body, int message_id) {
  const std::vector<std::string> fields = SplitFields(body);
  auto id_at = [&](std::size_t i) {
    int id = 0;
    if (i < fields.size())
      std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), id);
    return id;
  };
  if (message_id == wire::Number(wire::ClientMessageId::PlaceOrder)) {
    SendError(
        s, id_at(1), 201,
        "Order rejected - reason:Order conditions and combination orders are not supported here");
    return true;
  }
  if (message_id == wire::Number(wire::ClientMessageId::ReqMktData)) {
    SendError(s, id_at(2), 200, kNoSecurity);
    return true;
  }
  return false;
}

void Console::StartSession(Session& s, int client_id) {
  s.client_id = client_id;
  s.stage = Stage::Ready;
  wire::Append(s.out, wire::ManagedAccountsMessage{config_.account});
  wire::Append(s.out, wire::NextValidIdMessage{engine_.NextValidId(client_id)});
  SendError(s, -1, 2104, "Market data farm connection is OK:usfarm");
  SendError(s, -1, 2106, "HMDS data farm connection is OK:ushmds");
  SendError(s, -1, 2158, "Sec-def data farm connection is OK:secdefnj");
}

void Console::Close(Session& s) {
  if (s.stage == Stage::Gone) return;
  ServerConnection* conn = s.connection;
  Forget(s);
  conn->Close();
}

// The connection is no longer ours to use; the session stays (callers may
// still hold it) until the outermost call returns.
void Console::Forget(Session& s) {
  s.stage = Stage::Gone;
  s.connection = nullptr;
  s.out.clear();
  s.held.clear();
  gone_ = true;
}

void Console::RemoveGone() {
  gone_ = false;
  std::erase_if(sessions_, [](const auto& e) { return e.second->stage == Stage::Gone; });
}

void Console::Flush(Session& s) {
  if (batch_depth_ > 0 || s.out.empty()) return;
  if (s.stage == Stage::Gone) {
    s.out.clear();
  } else if (stalled_) {
    s.held += s.out;
  } else {
    s.connection->Send(s.out);
  }
  s.out.clear();
}

void Console::EndBatch() {
  Entered entered(*this);
  if (batch_depth_ > 0) --batch_depth_;
  if (batch_depth_ > 0) return;
  for (auto& [conn, s] : sessions_) Flush(*s);
}

Console::Session* Console::SessionOf(int client_id) {
  for (auto& [conn, s] : sessions_) {
    if (s->stage == Stage::Ready && s->client_id == client_id) return s.get();
  }
  return nullptr;
}

// ---- faults ----

void Console::DropConnections(std::optional<int> client_id) {
  Entered entered(*this);
  std::vector<Session*> victims;
  for (auto& [conn, s] : sessions_) {
    if (!client_id || (s->stage == Stage::Ready && s->client_id == *client_id))
      victims.push_back(s.get());
  }
  for (Session* s : victims) Close(*s);
}

void Console::SetStalled(bool stalled) {
  if (stalled_ == stalled) return;
  Entered entered(*this);
  stalled_ = stalled;
  if (stalled_) return;
  // Released: what was held goes out, then what was read meanwhile is answered.
  std::vector<Session*> sessions;
  for (auto& [conn, s] : sessions_) sessions.push_back(s.get());
  for (Session* sp : sessions) {
    Session& s = *sp;
    if (s.stage == Stage::Gone) continue;
    if (!s.held.empty()) {
      s.connection->Send(s.held);
      s.held.clear();
    }
    if (s.stage == Stage::Gone) continue;
    std::string input = std::move(s.pending_input);
    s.pending_input.clear();
    Consume(s, input);
    if (stalled_) return;
  }
}

void Console::SendMalformedFrame(MalformedFrame kind, std::optional<int> client_id) {
  std::string bytes;
  switch (kind) {
    case MalformedFrame::ZeroLength:
      bytes.assign(4, '\0');
      break;
    case MalformedFrame::Oversized:
      bytes = std::string("\x01\x00\x00\x00", 4) + "1";
      break;
    case MalformedFrame::Garbled: {
      const std::size_t start = wire::BeginFrame(bytes);
      wire::FieldWriter(bytes).Int(1).String("6").String("price").String("bid").String("?");
      wire::EndFrame(bytes, start);
      break;
    }
  }
  Entered entered(*this);
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Ready || (client_id && s->client_id != *client_id)) continue;
    Flush(*s);
    if (s->stage == Stage::Ready) s->connection->Send(bytes);
  }
}

// ---- bulletins and account refresh ----

void Console::PostBulletin(int type, std::string text, std::string origin_exchange) {
  Bulletin b;
  b.id = static_cast<int>(bulletins_.size()) + 1;
  b.type = type;
  b.text = std::move(text);
  b.origin = std::move(origin_exchange);
  bulletins_.push_back(b);
  Entered entered(*this);
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Ready || !s->bulletins) continue;
    wire::Append(s->out, wire::NewsBulletinMessage{b.id, b.type, b.text, b.origin});
    Flush(*s);
  }
}

void Console::OnBulletinTimer() {
  bool anyone = false;
  for (auto& [conn, s] : sessions_) anyone = anyone || (s->stage == Stage::Ready && s->bulletins);
  if (!anyone) return;
  constexpr int kCanned = static_cast<int>(sizeof(kCannedBulletins) / sizeof(kCannedBulletins[0]));
  if (next_bulletin_ >= kCanned) return;  // a few over a session, then quiet
  const CannedBulletin& c = kCannedBulletins[next_bulletin_++];
  PostBulletin(c.type, c.text, c.origin);
}

void Console::OnAccountTimer() {
  Entered entered(*this);
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Ready || !s->account_updates) continue;
    bool any = false;
    for (const auto& [i, p] : engine_.positions()) {
      if (p.quantity != 0.0) {
        SendPortfolio(*s, i);
        any = true;
      }
    }
    if (any) SendAccountValues(*s);
    Flush(*s);
  }
}

// ---- engine events ----

void Console::OnOrderUpdated(const SimOrder& order, bool with_open_order) {
  Entered entered(*this);
  Session* s = SessionOf(order.request.client_id);
  if (s == nullptr) return;
  if (with_open_order) SendOpenOrder(*s, order);
  SendOrderStatus(*s, order);
  Flush(*s);
}

void Console::OnExecution(const SimOrder& order, const Execution& execution) {
  Entered entered(*this);
  Session* s = SessionOf(order.request.client_id);
  if (s == nullptr) return;
  AppendExecution(s->out, -1, market_.catalogue().at(execution.instrument), execution);
  Flush(*s);
}

void Console::AppendCommission(Session& s, const Execution& e) {
  if (!config_.commissions) return;
  wire::Append(s.out, wire::CommissionReportMessage{
                          e.exec_id, e.commission, "USD",
                          HasPrice(e.realized_pnl) ? e.realized_pnl : wire::kUnsetDouble,
                          wire::kUnsetDouble, 0});
}

void Console::OnCommission(const Execution& execution) {
  Entered entered(*this);
  Session* s = SessionOf(execution.client_id);
  if (s == nullptr) return;
  AppendCommission(*s, execution);
  Flush(*s);
}

void Console::OnOrderError(const OrderKey& key, int code, const std::string& text) {
  Entered entered(*this);
  Session* s = SessionOf(key.client_id);
  if (s == nullptr) return;
  SendError(*s, key.order_id, code, text);
  Flush(*s);
}

void Console::OnPositionChanged(InstrumentIndex instrument) {
  Entered entered(*this);
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Ready) continue;
    if (s->account_updates) {
      SendPortfolio(*s, instrument);
      SendAccountValues(*s);
    }
    if (s->positions) SendPosition(*s, instrument);
    Flush(*s);
  }
}

// ---- market data ----

void Console::SetMarketDataFarm(bool ok) {
  Entered entered(*this);
  if (ok == farm_ok_) return;
  farm_ok_ = ok;
  for (auto& [conn, sp] : sessions_) {
    Session& s = *sp;
    if (s.stage != Stage::Ready) continue;
    if (ok) {
      SendError(s, -1, 2104, "Market data farm connection is OK:usfarm");
    } else {
      SendError(s, -1, 2103, "Market data farm connection is broken:usfarm");
    }
    Flush(s);
  }
}

void Console::SendBadValue(BadValue what) {
  Entered entered(*this);
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Ready) continue;
    switch (what) {
      case BadValue::LowestOrderId:
        wire::Append(s->out, wire::NextValidIdMessage{std::numeric_limits<int>::min()});
        break;
      case BadValue::OrderIdNearTheTop:
        wire::Append(s->out, wire::NextValidIdMessage{std::numeric_limits<int>::max() - 1});
        break;
      case BadValue::InfiniteQuote:
      case BadValue::HugeQuote: {
        const double price =
            what == BadValue::InfiniteQuote ? std::numeric_limits<double>::infinity() : 1e308;
        for (const auto& [ticker, sub] : s->market_data) {
          for (int type : {1, 2, 4})
            wire::Append(s->out, wire::TickPriceMessage{ticker, type, price, 1.0, 0});
        }
        break;
      }
      case BadValue::AbsurdPosition:
        break;  // below, once for every client
    }
    Flush(*s);
  }
  if (what == BadValue::AbsurdPosition) {
    for (const auto& [i, p] : engine_.positions())
      MisreportPosition(i, std::numeric_limits<int>::max());
  }
}

void Console::LoseMarketData() {
  Entered entered(*this);
  for (auto& [conn, sp] : sessions_) {
    Session& s = *sp;
    if (s.stage != Stage::Ready) continue;
    SendError(s, -1, 1100, "Connectivity between IB and Trader Workstation has been lost.");
    s.market_data.clear();
    s.depth.clear();
    SendError(s, -1, 1101,
              "Connectivity between IB and Trader Workstation has been restored - data lost.");
    Flush(s);
  }
}

void Console::OnMarketChanged(const MarketChange& change) {
  if (stalled_) return;   // a frozen console's ticks are lost, not queued
  if (!farm_ok_) return;  // nothing is served while the farm is broken
  Entered entered(*this);
  const Instrument& in = market_.catalogue().at(change.instrument);
  const InstrumentState& st = market_.state(change.instrument);
  for (auto& [conn, sp] : sessions_) {
    Session& s = *sp;
    if (s.stage != Stage::Ready) continue;
    if (s.connection->Unsent() + s.out.size() > kMaxUnsentMarketData) {
      // The book needs nothing: its next diff starts from what the client holds.
      for (auto& [ticker, sub] : s.market_data) {
        if (sub.instrument == change.instrument) sub.behind = true;
      }
      continue;
    }
    bool wrote = false;
    for (auto& [ticker, sub] : s.market_data) {
      if (sub.instrument != change.instrument) continue;
      wrote = true;
      if (sub.behind) {
        sub.behind = false;
        SendQuoteCatchUp(s, ticker, sub.instrument, change.last);
        continue;
      }
      if (change.bid)
        wire::Append(s.out,
                     wire::TickPriceMessage{ticker, 1, in.PriceOf(st.BidTicks()), st.BidSize(), 1});
      if (change.bid || change.bid_size)
        wire::Append(s.out, wire::TickSizeMessage{ticker, 0, st.BidSize()});
      if (change.ask)
        wire::Append(s.out,
                     wire::TickPriceMessage{ticker, 2, in.PriceOf(st.AskTicks()), st.AskSize(), 1});
      if (change.ask || change.ask_size)
        wire::Append(s.out, wire::TickSizeMessage{ticker, 3, st.AskSize()});
      if (change.last) {
        wire::Append(s.out,
                     wire::TickPriceMessage{ticker, 4, in.PriceOf(st.last_ticks), st.last_size, 0});
        wire::Append(s.out, wire::TickSizeMessage{ticker, 5, st.last_size});
      }
      if (change.volume) wire::Append(s.out, wire::TickSizeMessage{ticker, 8, st.volume});
      if (change.high)
        wire::Append(s.out, wire::TickPriceMessage{ticker, 6, in.PriceOf(st.high_ticks), 0.0, 0});
      if (change.low)
        wire::Append(s.out, wire::TickPriceMessage{ticker, 7, in.PriceOf(st.low_ticks), 0.0, 0});
    }
    if (change.book) {
      for (auto& [ticker, sub] : s.depth) {
        if (sub.instrument != change.instrument) continue;
        wrote = true;
        SendDepth(s, ticker, sub);
      }
    }
    if (wrote) Flush(s);
  }
}

void Console::SendQuoteSnapshot(Session& s, int ticker_id, InstrumentIndex i) {
  const Instrument& in = market_.catalogue().at(i);
  const InstrumentState& st = market_.state(i);
  using wire::TickPriceMessage;
  using wire::TickSizeMessage;
  if (st.HasBid())
    wire::Append(s.out, TickPriceMessage{ticker_id, 1, in.PriceOf(st.BidTicks()), st.BidSize(), 1});
  if (st.HasAsk())
    wire::Append(s.out, TickPriceMessage{ticker_id, 2, in.PriceOf(st.AskTicks()), st.AskSize(), 1});
  wire::Append(s.out, TickPriceMessage{ticker_id, 4, in.PriceOf(st.last_ticks), st.last_size, 0});
  wire::Append(s.out, TickSizeMessage{ticker_id, 0, st.BidSize()});
  wire::Append(s.out, TickSizeMessage{ticker_id, 3, st.AskSize()});
  wire::Append(s.out, TickSizeMessage{ticker_id, 5, st.last_size});
  wire::Append(s.out, TickSizeMessage{ticker_id, 8, st.volume});
  wire::Append(s.out, TickPriceMessage{ticker_id, 6, in.PriceOf(st.high_ticks), 0.0, 0});
  wire::Append(s.out, TickPriceMessage{ticker_id, 7, in.PriceOf(st.low_ticks), 0.0, 0});
  wire::Append(s.out, TickPriceMessage{ticker_id, 9, in.PriceOf(st.close_ticks), 0.0, 0});
  wire::Append(s.out, TickPriceMessage{ticker_id, 14, in.PriceOf(st.open_ticks), 0.0, 0});
}

// The quote as it stands, for a client whose ticks were dropped: no trade is
// told again (its size would count twice), only this change's own.
void Console::SendQuoteCatchUp(Session& s, int ticker_id, InstrumentIndex i, bool traded) {
  const Instrument& in = market_.catalogue().at(i);
  const InstrumentState& st = market_.state(i);
  using wire::TickPriceMessage;
  using wire::TickSizeMessage;
  if (st.HasBid())
    wire::Append(s.out, TickPriceMessage{ticker_id, 1, in.PriceOf(st.BidTicks()), st.BidSize(), 1});
  wire::Append(s.out, TickSizeMessage{ticker_id, 0, st.BidSize()});
  if (st.HasAsk())
    wire::Append(s.out, TickPriceMessage{ticker_id, 2, in.PriceOf(st.AskTicks()), st.AskSize(), 1});
  wire::Append(s.out, TickSizeMessage{ticker_id, 3, st.AskSize()});
  if (traded) {
    wire::Append(s.out, TickPriceMessage{ticker_id, 4, in.PriceOf(st.last_ticks), st.last_size, 0});
    wire::Append(s.out, TickSizeMessage{ticker_id, 5, st.last_size});
  } else {
    wire::Append(s.out,
                 TickPriceMessage{ticker_id, 4, in.PriceOf(st.last_ticks), wire::kUnsetDouble, 0});
  }
  wire::Append(s.out, TickSizeMessage{ticker_id, 8, st.volume});
  wire::Append(s.out, TickPriceMessage{ticker_id, 6, in.PriceOf(st.high_ticks), 0.0, 0});
  wire::Append(s.out, TickPriceMessage{ticker_id, 7, in.PriceOf(st.low_ticks), 0.0, 0});
}

void Console::SendDepth(Session& s, int ticker_id, DepthSub& sub) {
  const Instrument& in = market_.catalogue().at(sub.instrument);
  const InstrumentState& st = market_.state(sub.instrument);
  std::vector<DepthOp> ops;
  DiffBookSide(sub.asks, st.asks, sub.rows, DepthSide::Ask, ops);
  DiffBookSide(sub.bids, st.bids, sub.rows, DepthSide::Bid, ops);
  const std::string_view maker =
      in.IsFuture() ? std::string_view(in.exchange) : std::string_view(in.primary_exchange);
  for (const DepthOp& op : ops) {
    wire::MarketDepthMessage m;
    m.ticker_id = ticker_id;
    m.position = op.position;
    m.operation = static_cast<int>(op.operation);
    m.side = static_cast<int>(op.side);
    m.price = in.PriceOf(op.price_ticks);
    m.size = op.size;
    m.level2 = sub.level2;
    m.smart_depth = sub.level2;
    m.market_maker = sub.level2 ? maker : std::string_view();
    wire::Append(s.out, m);
  }
}

// ---- orders and account ----

void Console::SendError(Session& s, int id, int code, const std::string& text) {
  wire::ErrorMessage m;
  m.id = id;
  m.code = code;
  m.text = text;
  wire::Append(s.out, m);
}

void Console::SendOpenOrder(Session& s, const SimOrder& o) {
  const Instrument& in = market_.catalogue().at(o.request.instrument);
  wire::OpenOrderMessage m;
  wire::PlaceOrderRequest& w = m.order;
  w.order_id = o.request.order_id;
  w.contract.con_id = in.con_id;
  w.contract.symbol = in.symbol;
  w.contract.security_type = in.sec_type;
  w.contract.expiry = in.last_trade_date;
  w.contract.multiplier = in.multiplier;
  w.contract.exchange = in.exchange;
  w.contract.primary_exchange = in.primary_exchange;
  w.contract.currency = in.currency;
  w.contract.local_symbol = in.local_symbol;
  w.contract.trading_class = in.trading_class;
  w.action = o.request.action;
  w.total_quantity = o.request.quantity;
  w.order_type = o.request.order_type;
  w.limit_price = HasPrice(o.request.limit_price) ? o.request.limit_price : wire::kUnsetDouble;
  w.aux_price = HasPrice(o.request.aux_price) ? o.request.aux_price : wire::kUnsetDouble;
  w.time_in_force = o.request.tif;
  w.oca_group = o.request.oca_group;
  w.account = config_.account;
  w.order_ref = o.request.order_ref;
  w.transmit = o.request.transmit;
  w.parent_id = o.request.parent_id;
  w.trigger_method = o.request.trigger_method;
  w.outside_rth = o.request.outside_rth;
  w.oca_type = o.request.oca_type;
  const double stop = o.TrailStopPrice(in);
  w.trail_stop_price = HasPrice(stop)                         ? stop
                       : HasPrice(o.request.trail_stop_price) ? o.request.trail_stop_price
                                                              : wire::kUnsetDouble;
  w.trailing_percent =
      HasPrice(o.request.trailing_percent) ? o.request.trailing_percent : wire::kUnsetDouble;
  m.status = StatusText(o.status);
  m.client_id = o.request.client_id;
  m.perm_id = o.perm_id;
  wire::Append(s.out, m);
}

void Console::SendOrderStatus(Session& s, const SimOrder& o) {
  wire::OrderStatusMessage m;
  m.order_id = o.request.order_id;
  m.status = StatusText(o.status);
  m.filled = wire::QuantityToInt(o.filled);
  // A cancelled order still reports what it left unfilled, as a console does.
  m.remaining = wire::QuantityToInt(o.Remaining());
  m.average_fill_price = o.avg_fill_price;
  m.perm_id = o.perm_id;
  m.parent_id = o.request.parent_id;
  m.last_fill_price = o.last_fill_price;
  m.client_id = o.request.client_id;
  wire::Append(s.out, m);
}

void Console::SendAccountValues(Session& s) {
  const std::string& acct = config_.account;
  auto value = [&](std::string_view key, const std::string& v, std::string_view currency) {
    wire::Append(s.out, wire::AccountValueMessage{key, v, currency, acct});
  };
  const double net = engine_.NetLiquidation();
  const double cash = engine_.CashBalance();
  value("AccountCode", acct, "");
  value("AccountType", config_.financial_advisor ? "ADVISOR" : "INDIVIDUAL", "");
  value("Currency", "USD", "USD");
  value("NetLiquidation", Number(net), "USD");
  value("TotalCashValue", Number(cash), "USD");
  value("CashBalance", Number(cash), "BASE");
  value("BuyingPower", Number(net * 4.0), "USD");
  value("AvailableFunds", Number(net), "USD");
  value("ExcessLiquidity", Number(net), "USD");
  value("RealizedPnL", Number(engine_.TotalRealizedPnl() - engine_.TotalCommissions()), "USD");
  value("UnrealizedPnL", Number(engine_.TotalUnrealizedPnl()), "USD");
  const LocalTime now = clock_.Local();
  const std::string hhmm = Pad(now.hour, 2) + ":" + Pad(now.minute, 2);
  wire::Append(s.out, wire::AccountTimeMessage{hhmm});
}

wire::PortfolioMessage Console::PortfolioOf(InstrumentIndex i, const Position& p) const {
  const Instrument& in = market_.catalogue().at(i);
  wire::PortfolioMessage m;
  m.con_id = in.con_id;
  m.symbol = in.symbol;
  m.security_type = in.sec_type;
  m.expiry = in.last_trade_date;
  m.multiplier = in.multiplier;
  m.exchange = in.primary_exchange;
  m.currency = in.currency;
  m.local_symbol = in.local_symbol;
  m.trading_class = in.trading_class;
  m.position = wire::QuantityToInt(p.quantity);
  m.market_price = engine_.MarketPrice(i);
  m.market_value = m.market_price * p.quantity * in.point_value;
  m.average_cost = p.average_price * in.point_value;
  m.unrealized_pnl = engine_.UnrealizedPnl(i);
  m.realized_pnl = p.realized_pnl;
  m.account_name = config_.account;
  return m;
}

void Console::SendPortfolio(Session& s, InstrumentIndex i) {
  auto it = engine_.positions().find(i);
  if (it == engine_.positions().end()) return;
  wire::Append(s.out, PortfolioOf(i, it->second));
}

void Console::MisreportPosition(InstrumentIndex instrument, int position) {
  const auto it = engine_.positions().find(instrument);
  Position p = it != engine_.positions().end() ? it->second : Position{};
  wire::PortfolioMessage m = PortfolioOf(instrument, p);
  m.position = position;
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Ready || !s->account_updates) continue;
    wire::Append(s->out, m);
    Flush(*s);
  }
}

void Console::SendFrame(const std::vector<std::string>& fields, std::optional<int> client_id) {
  std::string bytes;
  const std::size_t start = wire::BeginFrame(bytes);
  wire::FieldWriter writer(bytes);
  for (const std::string& f : fields) writer.String(f);
  wire::EndFrame(bytes, start);
  for (auto& [conn, s] : sessions_) {
    if (s->stage != Stage::Ready || (client_id && s->client_id != *client_id)) continue;
    Flush(*s);
    conn->Send(bytes);
  }
}

void Console::SendAccountDownload(Session& s) {
  SendAccountValues(s);
  for (const auto& [i, p] : engine_.positions()) SendPortfolio(s, i);
  wire::Append(s.out, wire::AccountDownloadEndMessage{config_.account});
}

void Console::SendPosition(Session& s, InstrumentIndex i) {
  auto it = engine_.positions().find(i);
  if (it == engine_.positions().end()) return;
  const Instrument& in = market_.catalogue().at(i);
  wire::PositionMessage m;
  m.account = config_.account;
  m.con_id = in.con_id;
  m.symbol = in.symbol;
  m.security_type = in.sec_type;
  m.expiry = in.last_trade_date;
  m.multiplier = in.multiplier;
  m.exchange = in.exchange;
  m.currency = in.currency;
  m.local_symbol = in.local_symbol;
  m.trading_class = in.trading_class;
  m.position = it->second.quantity;
  m.average_cost = it->second.average_price * in.point_value;
  wire::Append(s.out, m);
}

std::string Console::ConnectionTime() const {
  const LocalTime t = clock_.Local();
  std::string s = Pad(t.year, 4) + Pad(t.month, 2) + Pad(t.day, 2) + " " + Pad(t.hour, 2) + ":" +
                  Pad(t.minute, 2) + ":" + Pad(t.second, 2);
  if (!config_.time_zone_name.empty()) s += " " + config_.time_zone_name;
  return s;
}

std::string Console::TradingHours(const Instrument& in) const {
  // Today's session in the contract's zone; weekends closed.
  const LocalTime t = clock_.Local();
  const std::string day = Pad(t.year, 4) + Pad(t.month, 2) + Pad(t.day, 2);
  if (t.weekday == 0 || t.weekday == 6) return day + ":CLOSED";
  if (in.IsFuture()) return day + ":0000-" + day + ":1600";
  return day + ":0930-" + day + ":1600";
}

}  // namespace kestrun::sim
