/*
 * Feeds a recorded day of ticks and depth rows into the market model, driven by one repeating
 * timer. StartReplay reads the file, finds the instrument and builds the replay; Start applies the
 * past at once, and each timer tick moves a position in recorded milliseconds and plays the events
 * it has reached. Apply sorts them into quote, trade and depth state, which PublishQuote and
 * FlushTrade turn into market calls. Quotes and depth rows share one book, and recorded_book_
 * tells which of them owns it.
 */
#include "sim/ReplayMarket.h"

#include <charconv>
#include <cstdio>
#include <utility>

#include "sim/SimulatedConsoles.h"

namespace kestrun::sim {
namespace {

const TimerKey kReplayTimer{"sim", 2};

// The console's tick types the replay reads.
constexpr int kBidSize = 0;
constexpr int kBid = 1;
constexpr int kAsk = 2;
constexpr int kAskSize = 3;
constexpr int kLast = 4;
constexpr int kLastSize = 5;

}  // namespace

ReplayMarket::ReplayMarket(MarketModel& market, InstrumentIndex instrument, Timers& timers,
                           record::Recording recording, double speed)
    : market_(market),
      instrument_(instrument),
      timers_(timers),
      recording_(std::move(recording)),
      speed_(speed) {}

// The timer's callback holds a bare this, so it must not outlive the object.
ReplayMarket::~ReplayMarket() { timers_.Stop(kReplayTimer); }

void ReplayMarket::Start(std::int64_t from_ms) {
  next_ = 0;
  recorded_book_ = false;
  const std::int64_t first = recording_.events.empty() ? 0 : recording_.events.front().at_ms;
  // A start before the first event skips the empty lead-in: with from_ms 0 and a first event at
  // 34200000, the replay begins at 34200000.
  position_ms_ = static_cast<double>(from_ms > first ? from_ms : first);
  // The market as it stood at the start: everything before it, at once.
  PlayUntil(static_cast<std::int64_t>(position_ms_));
  paused_ = false;
  timers_.Start(kReplayTimer, kTick_ms, [this] { OnTimer(); });
}

void ReplayMarket::Pause() { paused_ = true; }
void ReplayMarket::Resume() { paused_ = false; }

bool ReplayMarket::SetSpeed(double speed) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
  if (!(speed >= kMinSpeed && speed <= kMaxSpeed)) return false;
  speed_ = speed;
  return true;
}

void ReplayMarket::OnTimer() {
  if (paused_) return;
  if (finished()) {
    timers_.Stop(kReplayTimer);
    return;
  }
  // Kept as a double so that slow speeds add up: at 0.25 a tick adds 2.5 ms, at 50 it adds 500 ms.
  // A new speed counts from the next tick.
  position_ms_ += kTick_ms * speed_;
  PlayUntil(static_cast<std::int64_t>(position_ms_));
}

// Takes events up to and including until_ms and stops at the first later one, so it relies on the
// recording being in time order.
void ReplayMarket::PlayUntil(std::int64_t until_ms) {
  while (next_ < recording_.events.size() && recording_.events[next_].at_ms <= until_ms) {
    Apply(recording_.events[next_]);
    ++next_;
  }
  // A price whose size lies beyond this step is not held back: it prints now with the size last
  // seen.
  FlushTrade();
}

void ReplayMarket::PublishQuote(std::int64_t at_ms) {
  // With the last depth row at 10000, a quote at 12000 is still ignored and one at 12001 takes the
  // book back; the next depth row then clears it and starts over.
  if (recorded_book_ && at_ms - last_depth_ms_ <= kDepthSilence_ms) return;
  recorded_book_ = false;
  // A missing, locked or crossed pair is not published: if the bid rises to 101.5 against an ask
  // of 101, the market keeps its quote until an update puts the ask above the bid.
  if (bid_ <= 0.0 || ask_ <= 0.0 || bid_ >= ask_) return;
  market_.SetQuote(instrument_, bid_, ask_, bid_size_ > 0 ? bid_size_ : 1,
                   ask_size_ > 0 ? ask_size_ : 1);
}

void ReplayMarket::FlushTrade() {
  if (!trade_pending_) return;
  trade_pending_ = false;
  if (last_ > 0.0) market_.Trade(instrument_, last_, last_size_ > 0 ? last_size_ : 1);
}

void ReplayMarket::Apply(const record::RecordedEvent& e) {
  using record::EventKind;
  // A trade's price comes with its size right after it; anything else
  // prints the trade first at the size last seen.
  if (trade_pending_ && !(e.kind == EventKind::Size && e.type == kLastSize)) FlushTrade();
  if (e.kind == EventKind::Price) {
    if (e.type == kBid) {
      bid_ = e.price;
      PublishQuote(e.at_ms);
    } else if (e.type == kAsk) {
      ask_ = e.price;
      PublishQuote(e.at_ms);
    } else if (e.type == kLast) {
      last_ = e.price;
      trade_pending_ = true;
    }
  } else if (e.kind == EventKind::Size) {
    if (e.type == kBidSize) {
      bid_size_ = e.size;
      PublishQuote(e.at_ms);
    } else if (e.type == kAskSize) {
      ask_size_ = e.size;
      PublishQuote(e.at_ms);
    } else if (e.type == kLastSize) {
      last_size_ = e.size;
      FlushTrade();
    }
  }
  if (e.kind == EventKind::Depth) {
    // The console's rows build the book from empty.
    if (!recorded_book_) market_.ClearBook(instrument_);
    recorded_book_ = true;
    last_depth_ms_ = e.at_ms;
    market_.ApplyDepth(instrument_, e.type, e.position, e.operation, e.price, e.size);
  }
}

}  // namespace kestrun::sim

namespace kestrun::sim {

std::unique_ptr<ReplayMarket> StartReplay(SimulatedConsoles& consoles, Timers& timers,
                                          const std::string& path, double speed,
                                          std::int64_t from_ms, std::string* error) {
  std::optional<record::Recording> day = record::ReadRecording(path, error);
  if (!day) return nullptr;
  if (day->events.empty()) {
    if (error != nullptr) *error = path + ": the recording holds no market data";
    return nullptr;
  }
  ContractQuery query;
  query.symbol = day->header.symbol;
  query.sec_type = day->header.security_type;
  query.expiry = day->header.expiry;
  query.exchange = day->header.exchange;
  query.currency = day->header.currency;
  const InstrumentIndex instrument = consoles.catalogue().FindUnique(query);
  if (instrument < 0) {
    if (error != nullptr) {
      *error = path + ": the recorded contract " + day->header.symbol + " " +
               day->header.security_type + " " + day->header.expiry + " " + day->header.exchange +
               " is not one the simulated consoles serve";
    }
    return nullptr;
  }
  // Checked here because the constructor stores the speed as given.
  if (!(speed >= ReplayMarket::kMinSpeed && speed <= ReplayMarket::kMaxSpeed)) {
    if (error != nullptr) *error = "the speed must be from 0.1 to 1000";
    return nullptr;
  }
  auto replay =
      std::make_unique<ReplayMarket>(consoles.market(), instrument, timers, std::move(*day), speed);
  // Start raises the zero to the first event's time.
  replay->Start(from_ms < 0 ? 0 : from_ms);
  return replay;
}

std::optional<std::string> RunReplayCommand(ReplayMarket& replay, std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
  if (!line.starts_with("replay")) return std::nullopt;
  std::string_view rest = line.substr(6);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const auto where = [&replay] {
    return "at " + record::TimeOfDay(replay.position_ms()) +
           (replay.finished() ? ", the recording has ended" : "");
  };
  if (rest == "pause") {
    replay.Pause();
    return "replay paused " + where();
  }
  if (rest == "resume") {
    replay.Resume();
    return "replay resumed " + where();
  }
  if (rest.starts_with("speed")) {
    std::string_view number = rest.substr(5);
    while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
    double speed = 0.0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), speed);
    // The number must use up the whole text, so "2x" and an empty text are refused. SetSpeed comes
    // last, so only a fully parsed value can change the speed.
    if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !replay.SetSpeed(speed))
      return std::string("replay speed needs a number from 0.1 to 1000");
    char text[64];
    std::snprintf(text, sizeof text, "replay speed %gx ", replay.speed());
    return text + where();
  }
  if (rest == "status" || rest.empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "replay %s, speed %gx ",
                  replay.paused() ? "paused" : "playing", replay.speed());
    return text + where();
  }
  return std::string(
      "replay commands: replay pause | replay resume | replay speed X | replay status");
}

}  // namespace kestrun::sim
