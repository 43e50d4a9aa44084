// Load run: the whole program in one process against the simulated consoles'
// fast mode over loopback, on the offscreen platform. The real main window
// with its real widget, TWS1 over a TCP socket, the ticker on the front ES
// month. For a bounded time it reports the ticks handled a second, the quote
// list's repaints a second, the delay from a tick's bytes being read to the
// end of the repaint that shows it, where the UI thread's time went, and
// whether anything queues up (bytes in flight between console and link,
// resident memory).
//
// With --ladder the price ladder is shown as well, fed by the console's
// depth stream beside the ticks: the depth events handled a second and the
// delay from an event's read to the ladder's repaint that shows it.
//
//   bench_load [--seconds=N] [--rate=EVENTS_PER_S] [--max-ticks=N] [--ladder]
//              [--console=PORT] [--click-every=MS]
//
// --console uses a console already listening on 127.0.0.1:PORT (an external
// kestrun-sim, so the market does not share this thread) instead of the
// one in this process. --click-every clicks Long Entry and Long Exit in turn
// at that period and reports the time from the click to the placeOrder
// bytes handed to the socket. The settings store is a file and the logs are
// written, both in a folder of the run's own in TMPDIR.
//
// A plain main() with a benchmark-style report: the run is one timed
// session, not a loop Google Benchmark could repeat.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "broker/CDlgConnect.h"
#include "broker/CTws.h"
#include "broker/ConnectionManager.h"
#include "broker/wire/Frame.h"
#include "config/RegistryStore.h"
#include "kit/MainWindowIds.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthWindows.h"
#include "marketdata/MarketFeed.h"
#include "marketdata/MarketState.h"
#include "platform/Clock.h"
#include "platform/testing/Scripted.h"
#include "qt/DepthWidgets.h"
#include "qt/FrameCoalescer.h"
#include "qt/MainWindowWidget.h"
#include "qt/QtWindowHost.h"
#include "qt/ReportListView.h"
#include "qt/ShellWindows.h"
#include "qt/net/QtTimers.h"
#include "qt/net/TcpListener.h"
#include "qt/net/TcpTransport.h"
#include "sim/SimulatedConsoles.h"
#include "ui/CKestrunDlg.h"
#include "ui/Services.h"
#include "ui/WindowDirectory.h"

namespace {

using namespace kestrun;
using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;

double MsBetween(TimePoint from, TimePoint to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Time spent in one kind of work: count, total and the longest single run.
struct Spent {
  std::int64_t count = 0;
  double total_ms = 0.0;
  double max_ms = 0.0;
  void Add(double ms) {
    ++count;
    total_ms += ms;
    max_ms = std::max(max_ms, ms);
  }
};

// Where the UI thread's time goes, event by event: only the outermost event
// is timed, so nested deliveries (a paint inside an update request) are not
// counted twice. The quote list's paint is noted as it ends.
class TimedApplication final : public QApplication {
 public:
  using QApplication::QApplication;

  enum Kind { kDrawing, kTimers, kSockets, kQueuedCalls, kOther, kKinds };
  static constexpr const char* kKindNames[kKinds] = {"drawing (update requests, paints)", "timers",
                                                     "socket notifiers", "queued calls",
                                                     "other events"};
  static constexpr const char* kShortNames[kKinds] = {"drawing", "timer", "socket", "queued call",
                                                      "other"};

  bool notify(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool outermost = depth_ == 0;
    // Named before delivery: the event may delete its receiver.
    const std::string name =
        measuring && (outermost || type == QEvent::Paint) ? WidgetName(receiver) : std::string();
    const TimePoint start = outermost && measuring ? SteadyClock::now() : TimePoint{};
    ++depth_;
    const bool result = QApplication::notify(receiver, event);
    --depth_;
    if (type == QEvent::Paint) {
      if (receiver == watched_paint_target && on_watched_paint) on_watched_paint();
      if (receiver == watched_ladder_paint_target && on_watched_ladder_paint)
        on_watched_ladder_paint();
      if (measuring) ++paints_by_widget[name];
    }
    if (outermost && measuring) {
      const double ms = MsBetween(start, SteadyClock::now());
      const Kind kind = KindOf(type);
      spent[kind].Add(ms);
      by_receiver[std::string(kShortNames[kind]) + " -> " + name].Add(ms);
    }
    return result;
  }

  static Kind KindOf(QEvent::Type type) {
    switch (type) {
      case QEvent::UpdateRequest:
      case QEvent::Paint:
      case QEvent::LayoutRequest:
        return kDrawing;
      case QEvent::Timer:
        return kTimers;
      case QEvent::SockAct:
      case QEvent::SockClose:
        return kSockets;
      case QEvent::MetaCall:
        return kQueuedCalls;
      default:
        return kOther;
    }
  }

  // "QWidget 'qt_scrollarea_viewport' in QHeaderView": the class, the
  // object name and the parent's, enough to tell the lists and labels apart.
  static std::string WidgetName(QObject* o) {
    std::string name = o->metaObject()->className();
    if (!o->objectName().isEmpty()) name += " '" + o->objectName().toStdString() + "'";
    QObject* parent = o->parent();
    if (parent != nullptr) {
      name += " in ";
      name += parent->metaObject()->className();
      if (!parent->objectName().isEmpty()) name += " '" + parent->objectName().toStdString() + "'";
    }
    return name;
  }

  bool measuring = false;
  Spent spent[kKinds];
  std::map<std::string, std::int64_t> paints_by_widget;
  std::map<std::string, Spent> by_receiver;
  QObject* watched_paint_target = nullptr;
  std::function<void()> on_watched_paint;
  QObject* watched_ladder_paint_target = nullptr;
  std::function<void()> on_watched_ladder_paint;

 private:
  int depth_ = 0;
};

// The simulated consoles' timers, timed: the market runs on the UI thread
// too, so its share of the thread is part of the picture.
class TimedTimers final : public Timers {
 public:
  explicit TimedTimers(Timers& inner) : inner_(inner) {}
  void Start(const TimerKey& key, int period_ms, std::function<void()> on_timeout) override {
    inner_.Start(key, period_ms, [this, f = std::move(on_timeout)] {
      const TimePoint start = SteadyClock::now();
      f();
      if (!measuring) return;
      spent.Add(MsBetween(start, SteadyClock::now()));
      if (after_run) after_run();
    });
  }
  void Stop(const TimerKey& key) override { inner_.Stop(key); }
  bool IsRunning(const TimerKey& key) const override { return inner_.IsRunning(key); }

  bool measuring = false;
  Spent spent;
  std::function<void()> after_run;

 private:
  Timers& inner_;
};

// Counts what the consoles send, so the bytes still in flight (sent by the
// console, not yet read by the link) show whether a queue builds up.
class CountingServer final : public StreamServer {
 public:
  explicit CountingServer(StreamServer& inner) : inner_(inner) {}

  void OnConnectionOpened(ServerConnection& connection) override {
    auto counted = std::make_unique<Counted>(connection, bytes_sent);
    Counted& c = *counted;
    connections_[&connection] = std::move(counted);
    inner_.OnConnectionOpened(c);
  }
  void OnConnectionBytes(ServerConnection& connection, std::string_view bytes) override {
    if (Counted* c = Find(connection)) inner_.OnConnectionBytes(*c, bytes);
  }
  void OnConnectionClosed(ServerConnection& connection) override {
    if (Counted* c = Find(connection)) inner_.OnConnectionClosed(*c);
    connections_.erase(&connection);
  }

  std::int64_t bytes_sent = 0;

 private:
  class Counted final : public ServerConnection {
   public:
    Counted(ServerConnection& inner, std::int64_t& bytes_sent)
        : inner_(inner), bytes_sent_(bytes_sent) {}
    void Send(std::string_view bytes) override {
      bytes_sent_ += static_cast<std::int64_t>(bytes.size());
      inner_.Send(bytes);
    }
    void Close() override { inner_.Close(); }
    std::string PeerAddress() const override { return inner_.PeerAddress(); }
    std::size_t Unsent() const override { return inner_.Unsent(); }

   private:
    ServerConnection& inner_;
    std::int64_t& bytes_sent_;
  };
  Counted* Find(ServerConnection& connection) {
    auto it = connections_.find(&connection);
    return it == connections_.end() ? nullptr : it->second.get();
  }

  StreamServer& inner_;
  std::map<ServerConnection*, std::unique_ptr<Counted>> connections_;
};

// What the link reads, seen at the moment the bytes come off the socket:
// frames and tick messages are counted, and the time the link takes to
// handle each read (it decodes and dispatches every whole frame before it
// returns) is measured.
struct ReadProbe {
  std::int64_t bytes_read = 0;  // the whole run, warm-up included
  // The newest send time a stamped feed (bench_feeder) carried in what was
  // read, steady clock nanoseconds; 0 without one.
  std::int64_t latest_stamp_ns = 0;
  std::int64_t frames = 0;
  std::int64_t tick_messages = 0;
  std::int64_t depth_messages = 0;
  std::int64_t reads = 0;
  Spent handling;
  bool measuring = false;
  // Called with the read time when a read brought at least one tick.
  std::function<void(TimePoint)> on_ticks;
  // Called with the read time when a read brought ticks or depth.
  std::function<void(TimePoint)> on_market_events;
  // Called when a placeOrder leaves.
  std::function<void()> on_order_sent;
};

class MeasuringTransport final : public Transport, public TransportEvents {
 public:
  MeasuringTransport(std::unique_ptr<Transport> inner, ReadProbe& probe)
      : inner_(std::move(inner)), probe_(probe) {
    inner_->SetEvents(this);
  }

  void SetEvents(TransportEvents* events) override { events_ = events; }
  void Connect(std::string_view host, int port) override {
    splitter_.Reset();
    inner_->Connect(host, port);
  }
  void Send(std::string_view bytes) override {
    inner_->Send(bytes);
    // A placeOrder frame (message id 3) has just been handed to the socket.
    if (bytes.size() >= 6 && bytes[4] == '3' && bytes[5] == '\0' && probe_.on_order_sent)
      probe_.on_order_sent();
  }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }

  void OnConnected() override {
    if (events_ != nullptr) events_->OnConnected();
  }
  void OnReceived(std::string_view bytes) override {
    const TimePoint read_at = SteadyClock::now();
    std::int64_t ticks = 0;
    std::int64_t depth = 0;
    std::int64_t frames = 0;
    splitter_.Append(bytes);
    for (;;) {
      const wire::FrameView frame = splitter_.Next();
      if (frame.status != wire::FrameStatus::Frame) break;
      ++frames;
      // The message id is the first field: "1" a price tick, "2" a size tick.
      const std::string_view body = frame.body;
      if (body.size() >= 2 && body[1] == '\0' && (body[0] == '1' || body[0] == '2')) ++ticks;
      // "12" updateMktDepth, "13" its market-maker form.
      if (body.size() >= 3 && body[0] == '1' && (body[1] == '2' || body[1] == '3') &&
          body[2] == '\0')
        ++depth;
      // "46" tickString of type 45 with a send time: the feeder's stamp.
      if (body.size() > 3 && body.substr(0, 3) == std::string_view("46\0", 3)) {
        std::string_view rest = body.substr(3);
        std::string_view fields[4];
        for (std::string_view& f : fields) {
          const std::size_t nul = rest.find('\0');
          f = rest.substr(0, nul);
          rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
        }
        if (fields[2] == "45") probe_.latest_stamp_ns = std::atoll(std::string(fields[3]).c_str());
      }
    }
    probe_.bytes_read += static_cast<std::int64_t>(bytes.size());
    if (events_ != nullptr) events_->OnReceived(bytes);
    if (!probe_.measuring) return;
    probe_.frames += frames;
    probe_.tick_messages += ticks;
    probe_.depth_messages += depth;
    ++probe_.reads;
    probe_.handling.Add(MsBetween(read_at, SteadyClock::now()));
    if (ticks > 0 && probe_.on_ticks) probe_.on_ticks(read_at);
    if (ticks + depth > 0 && probe_.on_market_events) probe_.on_market_events(read_at);
  }
  void OnClosed() override {
    if (events_ != nullptr) events_->OnClosed();
  }
  void OnConnectFailed(TransportError error, std::string_view detail) override {
    if (events_ != nullptr) events_->OnConnectFailed(error, detail);
  }

 private:
  std::unique_ptr<Transport> inner_;
  ReadProbe& probe_;
  TransportEvents* events_ = nullptr;
  wire::FrameSplitter splitter_;
};

// From a tick's read to the repaint that shows it: the oldest tick read
// since the quote list model last caught up waits for the next catch-up;
// the oldest caught-up tick waits for the end of the next paint.
struct RepaintDelay {
  std::optional<TimePoint> oldest_unsynced;
  std::optional<TimePoint> oldest_unpainted;
  std::vector<double> delays_ms;
  std::int64_t paints = 0;
  std::int64_t syncs = 0;

  void OnTicksRead(TimePoint at) {
    if (!oldest_unsynced) oldest_unsynced = at;
  }
  void OnModelSynced() {
    ++syncs;
    if (oldest_unsynced && !oldest_unpainted) oldest_unpainted = oldest_unsynced;
    oldest_unsynced.reset();
  }
  void OnPainted(TimePoint now) {
    ++paints;
    if (!oldest_unpainted) return;
    delays_ms.push_back(MsBetween(*oldest_unpainted, now));
    oldest_unpainted.reset();
  }
};

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch())
      .count();
}

// How old the painted quote is against a stamped feed: each catch-up takes
// the newest send time read so far (every message read before it has been
// handled); the paint that follows shows it, and its end minus that send
// time is the age of what the trader sees.
struct PaintedAge {
  std::int64_t synced_stamp_ns = 0;
  std::int64_t painted_stamp_ns = 0;
  std::vector<double> ages_ms;
  void OnModelSynced(std::int64_t latest_stamp_ns) { synced_stamp_ns = latest_stamp_ns; }
  void OnPainted(std::int64_t now_ns) {
    if (synced_stamp_ns == 0 || synced_stamp_ns == painted_stamp_ns) return;
    ages_ms.push_back(static_cast<double>(now_ns - synced_stamp_ns) / 1e6);
    painted_stamp_ns = synced_stamp_ns;
  }
};

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  const auto k = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

// Resident memory of this process in KiB (Linux), 0 when unknown.
std::int64_t ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size_pages = 0;
  std::int64_t resident_pages = 0;
  if (!(statm >> size_pages >> resident_pages)) return 0;
  return resident_pages * 4;
}

// Runs the event loop until `done` holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& done, int deadline_ms) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > deadline_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

struct Options {
  double seconds = 5.0;
  int rate = sim::SimConfig::kFastTicksPerSecond;
  std::int64_t max_ticks = 50'000'000;
  bool ladder = false;
  int console_port = 0;  // 0: the console in this process
  int click_every_ms = 0;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    auto value = [&a](std::string_view name) -> std::optional<std::string> {
      if (a.substr(0, name.size()) != name) return std::nullopt;
      return std::string(a.substr(name.size()));
    };
    if (auto v = value("--seconds=")) {
      options.seconds = std::atof(v->c_str());
    } else if (auto r = value("--rate=")) {
      options.rate = std::atoi(r->c_str());
    } else if (auto m = value("--max-ticks=")) {
      options.max_ticks = std::atoll(m->c_str());
    } else if (a == "--ladder") {
      options.ladder = true;
    } else if (auto p = value("--console=")) {
      options.console_port = std::atoi(p->c_str());
    } else if (auto c = value("--click-every=")) {
      options.click_every_ms = std::atoi(c->c_str());
    } else {
      std::fprintf(
          stderr,
          "usage: bench_load [--seconds=N] [--rate=EVENTS_PER_S] [--max-ticks=N] [--ladder]"
          " [--console=PORT] [--click-every=MS]\n");
      return false;
    }
  }
  // Bounded: at most ten minutes, at most a million events a second, a click
  // at most every 100 ms.
  return options.seconds > 0 && options.seconds <= 600 && options.rate > 0 &&
         options.rate <= 1'000'000 && options.max_ticks > 0 && options.console_port >= 0 &&
         options.console_port <= 65535 &&
         (options.click_every_ms == 0 || options.click_every_ms >= 100);
}

std::string FrontMonth(const sim::InstrumentCatalogue& catalogue, std::string_view symbol) {
  for (const sim::Instrument& i : catalogue.all()) {
    if (i.symbol == symbol && i.IsFuture()) return i.contract_month;
  }
  return {};
}

int Fail(const char* what) {
  std::fprintf(stderr, "bench_load: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) return 2;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);

  TimedApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");

  SystemClock clock;
  QtTimers timers;
  QtTimers sim_qt_timers;
  TimedTimers sim_timers(sim_qt_timers);

  sim::SimConfig config;
  config.ports = {7496};
  config.fast_mode = true;
  config.ticks_per_second = options.rate;
  sim::SimulatedConsoles consoles(config, clock, sim_timers);
  CountingServer counted_console(consoles.console(0));
  TcpListener listener(counted_console);
  const bool external_console = options.console_port != 0;
  if (!external_console) {
    std::string listen_error;
    if (!listener.Listen("127.0.0.1", 0, listen_error)) return Fail(listen_error.c_str());
    consoles.Start();
  }
  const int console_port = external_console ? options.console_port : listener.port();

  // The settings file and the logs, as the trader's would be.
  std::error_code ec;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path(ec) / ("kestrun-bench-load-" + std::to_string(getpid()));
  std::filesystem::remove_all(scratch, ec);
  std::filesystem::create_directories(scratch, ec);
  std::ostringstream store_error;
  std::unique_ptr<RegistryStore> store =
      RegistryStore::OpenFile((scratch / "registry.sqlite").string(), store_error);
  if (store->IsFallback()) return Fail(store_error.str().c_str());

  testing::ScriptedPrompter prompter;
  testing::RecordingSpeaker speaker;
  testing::RecordingBrowser browser;
  qt::QtWindowHost qt_host;
  qt::RegisterShellWindows(qt_host);
  WindowDirectory windows(qt_host);
  ReadProbe probe;
  Services services{
      .clock = clock,
      .timers = timers,
      .prompter = prompter,
      .speaker = speaker,
      .browser = browser,
      .windows = windows,
      .registry_store = *store,
      .make_transport = [&probe]() -> std::unique_ptr<Transport> {
        return std::make_unique<MeasuringTransport>(std::make_unique<TcpTransport>(), probe);
      },
      .jts_folder = scratch.string(),
      .on_status_line = {},
  };

  auto dlg = std::make_unique<CKestrunDlg>(services, 1, 1);
  if (dlg->OnInitDialog() != CKestrunDlg::InitOutcome::Ready)
    return Fail("the main window did not start");
  // What the settings dialog would apply: ES on CME, the sim's front month.
  AppliedSettings& settings = dlg->applied_settings();
  settings.contract = ContractDescription{};
  settings.contract.expiry = FrontMonth(consoles.catalogue(), "ES");
  // Clicks go out whatever the time of day the run is made at.
  settings.endOfDayClose = false;
  dlg->connection_manager()->SetParameters(TwsIndex::Tws1,
                                           ConnectionParameters{"127.0.0.1", console_port, 1, 0});

  windows.Show(*dlg);
  auto* widget = qobject_cast<qt::MainWindowWidget*>(qt_host.WidgetOf(*dlg));
  if (widget == nullptr) return Fail("no main window widget");
  auto* quote_view =
      qobject_cast<qt::ReportListView*>(widget->binder().WidgetFor(main_window::kQuoteList));
  if (quote_view == nullptr) return Fail("no quote list view");

  RepaintDelay delay;
  PaintedAge quote_age;
  PaintedAge ladder_age;
  bool measuring = false;
  probe.on_ticks = [&delay](TimePoint at) { delay.OnTicksRead(at); };
  QObject::connect(&quote_view->reportModel(), &qt::ReportTableModel::listLookChanged,
                   [&delay, &quote_age, &probe, &measuring] {
                     if (!measuring) return;
                     delay.OnModelSynced();
                     quote_age.OnModelSynced(probe.latest_stamp_ns);
                   });
  app.watched_paint_target = quote_view->viewport();
  app.on_watched_paint = [&delay, &quote_age, &measuring] {
    if (!measuring) return;
    delay.OnPainted(SteadyClock::now());
    quote_age.OnPainted(SteadyNs());
  };

  // Connect as the trader does: "On". The ticker starts with the next valid
  // id; the contract details are what the settings command asks for.
  if (!dlg->controls().Act({main_window::kOn, ControlAction::Click})) return Fail("no On button");
  CTws& tws1 = *dlg->tws(TwsIndex::Tws1);
  const MarketState& market = dlg->market_data()->market();
  if (!WaitUntil([&] { return tws1.IsConnected() && market.tickerActive; }, 10'000)) {
    return Fail("TWS1 did not connect or the ticker did not start");
  }
  const ContractDescription& c = settings.contract;
  tws1.requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right, c.multiplier,
                              c.exchange, c.currency);
  if (!WaitUntil([&] { return market.HasQuoteAndTickSize(); }, 10'000))
    return Fail("no quote or tick size");
  // The ladder as the trader opens it: the depth button.
  RepaintDelay ladder_delay;
  qt::ReportListView* ladder_view = nullptr;
  if (options.ladder) {
    if (!dlg->advanced_depth()) dlg->ToggleAdvancedDepth();
    if (!dlg->controls().Act({main_window::kMarketDepth, ControlAction::Click}))
      return Fail("no depth button");
    CDoM* ladder = dlg->depth_windows()->ladder();
    auto* ladder_widget =
        ladder != nullptr ? qobject_cast<qt::LadderWidget*>(qt_host.WidgetOf(*ladder)) : nullptr;
    if (ladder_widget == nullptr || !ladder_widget->isVisible())
      return Fail("the ladder did not open");
    ladder_view = ladder_widget->listView();
    probe.on_market_events = [&ladder_delay](TimePoint at) { ladder_delay.OnTicksRead(at); };
    QObject::connect(&ladder_view->reportModel(), &qt::ReportTableModel::listLookChanged,
                     [&ladder_delay, &ladder_age, &probe, &measuring] {
                       if (!measuring) return;
                       ladder_delay.OnModelSynced();
                       ladder_age.OnModelSynced(probe.latest_stamp_ns);
                     });
    app.watched_ladder_paint_target = ladder_view->viewport();
    app.on_watched_ladder_paint = [&ladder_delay, &ladder_age, &measuring] {
      if (!measuring) return;
      ladder_delay.OnPainted(SteadyClock::now());
      ladder_age.OnPainted(SteadyNs());
    };
  }
  // A second of warm-up: caches, first texts, the window's first layout.
  WaitUntil([] { return false; }, 1000);

  // Sampled four times a second: bytes in flight and resident memory. The
  // bytes in flight are also looked at right after each market step, when
  // the console has just written its batch: the most there can be.
  struct Sample {
    double at_s = 0.0;
    std::int64_t in_flight_bytes = 0;
    std::int64_t resident_kib = 0;
  };
  std::vector<Sample> samples;
  auto in_flight = [&] { return counted_console.bytes_sent - probe.bytes_read; };
  const std::int64_t resident_at_start = ResidentKiB();
  std::int64_t max_in_flight_after_step = 0;
  sim_timers.after_run = [&] {
    max_in_flight_after_step = std::max(max_in_flight_after_step, in_flight());
  };
  const std::int64_t sent_at_start = counted_console.bytes_sent;

  // The heartbeat: a 5 ms precise timer; its lateness is what a key press
  // or a click would wait for at most.
  QTimer heartbeat;
  heartbeat.setTimerType(Qt::PreciseTimer);
  heartbeat.setInterval(5);
  TimePoint last_beat = SteadyClock::now();
  double max_beat_late_ms = 0.0;
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    const TimePoint now = SteadyClock::now();
    if (measuring) max_beat_late_ms = std::max(max_beat_late_ms, MsBetween(last_beat, now) - 5.0);
    last_beat = now;
  });

  QTimer sampler;
  sampler.setInterval(250);
  QElapsedTimer run_time;
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    samples.push_back(
        Sample{static_cast<double>(run_time.nsecsElapsed()) / 1e9, in_flight(), ResidentKiB()});
  });

  QEventLoop loop;
  QTimer stop;
  stop.setTimerType(Qt::PreciseTimer);
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, &loop, &QEventLoop::quit);
  QTimer count_guard;  // the tick bound
  count_guard.setInterval(50);
  QObject::connect(&count_guard, &QTimer::timeout, [&] {
    if (probe.tick_messages >= options.max_ticks) loop.quit();
  });

  // The trader's clicks: Long Entry and Long Exit in turn, each timed from
  // the click to its placeOrder bytes handed to the socket.
  std::vector<double> click_to_wire_ms;
  std::vector<double> click_handler_ms;
  std::optional<TimePoint> click_at;
  bool long_entry_next = true;
  probe.on_order_sent = [&] {
    if (!click_at) return;
    click_to_wire_ms.push_back(MsBetween(*click_at, SteadyClock::now()));
    click_at.reset();
  };
  dlg->controls().SetText(main_window::kOrderSize, "1");
  QTimer clicker;
  clicker.setInterval(options.click_every_ms);
  QObject::connect(&clicker, &QTimer::timeout, [&] {
    const int button = long_entry_next ? main_window::kLongEntry : main_window::kLongExit;
    long_entry_next = !long_entry_next;
    click_at = SteadyClock::now();
    dlg->controls().Act({button, ControlAction::Click});
    click_handler_ms.push_back(MsBetween(*click_at, SteadyClock::now()));
    click_at.reset();
  });

  measuring = true;
  probe.measuring = true;
  app.measuring = true;
  sim_timers.measuring = true;
  run_time.start();
  const std::int64_t in_flight_at_start = in_flight();
  samples.push_back(Sample{0.0, in_flight_at_start, resident_at_start});
  last_beat = SteadyClock::now();
  heartbeat.start();
  sampler.start();
  count_guard.start();
  if (options.click_every_ms > 0) clicker.start();
  stop.start(static_cast<int>(options.seconds * 1000.0));
  loop.exec();
  const double elapsed_s = static_cast<double>(run_time.nsecsElapsed()) / 1e9;
  measuring = false;
  probe.measuring = false;
  app.measuring = false;
  sim_timers.measuring = false;
  heartbeat.stop();
  sampler.stop();
  clicker.stop();
  samples.push_back(Sample{elapsed_s, in_flight(), ResidentKiB()});
  const bool model_dirty_at_end = quote_view->reportModel().IsDirty();
  const bool ladder_dirty_at_end = ladder_view != nullptr && ladder_view->reportModel().IsDirty();
  consoles.Stop();

  // ---- report ----
  const std::int64_t ticks = probe.tick_messages;
  std::int64_t max_in_flight = 0;
  std::int64_t max_resident = 0;
  for (const Sample& s : samples) {
    max_in_flight = std::max(max_in_flight, s.in_flight_bytes);
    max_resident = std::max(max_resident, s.resident_kib);
  }
  const Sample& first = samples.front();
  const Sample& last = samples.back();
  const double max_delay = delay.delays_ms.empty()
                               ? 0.0
                               : *std::max_element(delay.delays_ms.begin(), delay.delays_ms.end());

  std::printf(
      "bench_load: main window + TWS1 over loopback, %s\n",
      external_console ? "external console" : "simulated console fast mode in this process");
  std::printf(
      "machine: %u cores; platform %s; run %.2f s; sim rate %d events/s per instrument (timer %d "
      "ms)\n",
      std::thread::hardware_concurrency(), qPrintable(QGuiApplication::platformName()), elapsed_s,
      consoles.effective_rate(), consoles.period_ms());
  std::printf("---------------------------------------------------------------------------\n");
  std::printf("%-44s %14s\n", "measure", "value");
  std::printf("---------------------------------------------------------------------------\n");
  auto row = [](const char* name, double value, const char* unit) {
    std::printf("%-44s %14.2f %s\n", name, value, unit);
  };
  row("tick messages handled", static_cast<double>(ticks), "");
  row("tick messages handled per second", static_cast<double>(ticks) / elapsed_s, "/s");
  row("frames handled per second (all messages)", static_cast<double>(probe.frames) / elapsed_s,
      "/s");
  row("socket reads per second", static_cast<double>(probe.reads) / elapsed_s, "/s");
  row("ticks per read (mean)",
      probe.reads ? static_cast<double>(ticks) / static_cast<double>(probe.reads) : 0.0, "");
  row("link handling per read (mean)",
      probe.handling.count ? probe.handling.total_ms / probe.handling.count : 0.0, "ms");
  row("link handling per read (max)", probe.handling.max_ms, "ms");
  row("link handling per tick (mean)",
      ticks ? probe.handling.total_ms * 1000.0 / static_cast<double>(ticks) : 0.0, "us");
  row("quote list catch-ups per second", static_cast<double>(delay.syncs) / elapsed_s, "/s");
  row("quote list repaints per second", static_cast<double>(delay.paints) / elapsed_s, "/s");
  row("quote list repaints per catch-up",
      delay.syncs ? static_cast<double>(delay.paints) / static_cast<double>(delay.syncs) : 0.0, "");
  row("tick read -> repaint delay (p50)", Percentile(delay.delays_ms, 0.50), "ms");
  row("tick read -> repaint delay (p99)", Percentile(delay.delays_ms, 0.99), "ms");
  row("tick read -> repaint delay (max)", max_delay, "ms");
  row("  the same in display frames", max_delay / qt::FrameCoalescer::kFramePeriodMs, "frames");
  row("repaints that showed new ticks", static_cast<double>(delay.delays_ms.size()), "");
  if (options.ladder) {
    const double ladder_max =
        ladder_delay.delays_ms.empty()
            ? 0.0
            : *std::max_element(ladder_delay.delays_ms.begin(), ladder_delay.delays_ms.end());
    row("depth messages handled per second", static_cast<double>(probe.depth_messages) / elapsed_s,
        "/s");
    row("ticks and depth handled per second",
        static_cast<double>(ticks + probe.depth_messages) / elapsed_s, "/s");
    row("ladder catch-ups per second", static_cast<double>(ladder_delay.syncs) / elapsed_s, "/s");
    row("ladder repaints per second", static_cast<double>(ladder_delay.paints) / elapsed_s, "/s");
    row("event read -> ladder repaint delay (p50)", Percentile(ladder_delay.delays_ms, 0.50), "ms");
    row("event read -> ladder repaint delay (p99)", Percentile(ladder_delay.delays_ms, 0.99), "ms");
    row("event read -> ladder repaint delay (max)", ladder_max, "ms");
  }
  if (!quote_age.ages_ms.empty()) {
    // Against the display frame: the goal is two frames at most.
    const double frame = qt::FrameCoalescer::kFramePeriodMs;
    const auto max_of = [](const std::vector<double>& v) {
      return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
    };
    row("stamped feed: painted quote age (p50)", Percentile(quote_age.ages_ms, 0.50), "ms");
    row("stamped feed: painted quote age (p99)", Percentile(quote_age.ages_ms, 0.99), "ms");
    row("stamped feed: painted quote age (max)", max_of(quote_age.ages_ms), "ms");
    row("  p99 in display frames", Percentile(quote_age.ages_ms, 0.99) / frame, "frames");
    if (!ladder_age.ages_ms.empty()) {
      row("stamped feed: painted ladder age (p50)", Percentile(ladder_age.ages_ms, 0.50), "ms");
      row("stamped feed: painted ladder age (p99)", Percentile(ladder_age.ages_ms, 0.99), "ms");
      row("stamped feed: painted ladder age (max)", max_of(ladder_age.ages_ms), "ms");
      row("  p99 in display frames", Percentile(ladder_age.ages_ms, 0.99) / frame, "frames");
    }
  }
  row("heartbeat (5 ms timer) lateness (max)", max_beat_late_ms, "ms");
  if (options.click_every_ms > 0) {
    row("clicks (Long Entry, Long Exit in turn)", static_cast<double>(click_handler_ms.size()), "");
    row("click -> placeOrder on the socket (p50)", Percentile(click_to_wire_ms, 0.50), "ms");
    row("click -> placeOrder on the socket (max)",
        click_to_wire_ms.empty()
            ? 0.0
            : *std::max_element(click_to_wire_ms.begin(), click_to_wire_ms.end()),
        "ms");
    row("click handler (p50)", Percentile(click_handler_ms, 0.50), "ms");
    row("click handler (max)",
        click_handler_ms.empty()
            ? 0.0
            : *std::max_element(click_handler_ms.begin(), click_handler_ms.end()),
        "ms");
    row("orders that left", static_cast<double>(click_to_wire_ms.size()), "");
  }
  std::printf("---------------------------------------------------------------------------\n");
  std::printf("UI thread time by outermost event (share of the run, longest single event):\n");
  double busy_ms = 0.0;
  for (int k = 0; k < TimedApplication::kKinds; ++k) {
    const Spent& s = app.spent[k];
    busy_ms += s.total_ms;
    std::printf("  %-40s %6.1f %%  %10lld events  max %7.2f ms\n", TimedApplication::kKindNames[k],
                100.0 * s.total_ms / (elapsed_s * 1000.0), static_cast<long long>(s.count),
                s.max_ms);
  }
  std::printf("  %-40s %6.1f %%\n", "all events (the rest is idle wait)",
              100.0 * busy_ms / (elapsed_s * 1000.0));
  std::printf("  of which: %-31s %6.1f %%  %10lld runs    max %7.2f ms\n", "simulated market timer",
              100.0 * sim_timers.spent.total_ms / (elapsed_s * 1000.0),
              static_cast<long long>(sim_timers.spent.count), sim_timers.spent.max_ms);
  std::printf("  of which: %-31s %6.1f %%  %10lld reads   max %7.2f ms\n",
              "TWS1 link reading ticks", 100.0 * probe.handling.total_ms / (elapsed_s * 1000.0),
              static_cast<long long>(probe.handling.count), probe.handling.max_ms);
  std::printf("---------------------------------------------------------------------------\n");
  std::printf("outermost events by receiver (events a second, share of the run), busiest first:\n");
  std::vector<std::pair<std::string, Spent>> receivers(app.by_receiver.begin(),
                                                       app.by_receiver.end());
  std::sort(receivers.begin(), receivers.end(),
            [](const auto& a, const auto& b) { return a.second.total_ms > b.second.total_ms; });
  for (const auto& [name, spent] : receivers) {
    std::printf("  %-64s %7.1f /s %6.2f %%\n", name.c_str(),
                static_cast<double>(spent.count) / elapsed_s,
                100.0 * spent.total_ms / (elapsed_s * 1000.0));
  }
  std::printf("paints per second by widget:\n");
  for (const auto& [name, count] : app.paints_by_widget) {
    std::printf("  %-60s %8.1f /s\n", name.c_str(), static_cast<double>(count) / elapsed_s);
  }
  std::printf("---------------------------------------------------------------------------\n");
  std::printf("queues (nothing may grow):\n");
  const double batch_bytes = sim_timers.spent.count
                                 ? static_cast<double>(counted_console.bytes_sent - sent_at_start) /
                                       static_cast<double>(sim_timers.spent.count)
                                 : 0.0;
  if (external_console) {
    std::printf("  bytes in flight console -> link: not seen (external console)\n");
  } else {
    std::printf(
        "  bytes in flight console -> link: start %lld, end %lld, max %lld at samples,\n"
        "    max %lld right after a market step (one market step writes %.0f bytes on average)\n",
        static_cast<long long>(first.in_flight_bytes), static_cast<long long>(last.in_flight_bytes),
        static_cast<long long>(max_in_flight), static_cast<long long>(max_in_flight_after_step),
        batch_bytes);
  }
  std::printf("  resident memory: start %lld KiB, end %lld KiB, max %lld KiB\n",
              static_cast<long long>(first.resident_kib), static_cast<long long>(last.resident_kib),
              static_cast<long long>(max_resident));
  std::printf("  quote list model dirty at the end: %s (a frame pending at most)\n",
              model_dirty_at_end ? "yes" : "no");
  if (options.ladder) {
    std::printf("  ladder model dirty at the end: %s (a frame pending at most)\n",
                ladder_dirty_at_end ? "yes" : "no");
  }
  std::printf("  message boxes shown: %zu, beeps: %zu\n", prompter.shown().size(),
              speaker.beeps.size());

  std::fflush(stdout);  // the report stands whatever the teardown does

  // Orderly end: the link closes, the window goes before its host.
  tws1.disconnect();
  dlg->OnDestroy();
  qt_host.Destroy(*dlg);  // its widget must not outlive it
  dlg.reset();
  listener.Close();
  store.reset();
  std::filesystem::remove_all(scratch, ec);
  return 0;
}
