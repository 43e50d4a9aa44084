// kestrun: the application. Builds the real services, optionally starts the
// simulated consoles on loopback and a scripted user, and runs CKestrunApp.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QTimeZone>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/CDlgConnect.h"
#include "broker/CTws.h"
#include "broker/ConnectionManager.h"
#include "config/RegistryPaths.h"
#include "config/RegistryStore.h"
#include "kit/Version.h"
#include "platform/Clock.h"
#include "platform/ClockSetter.h"
#include "qt/Icons.h"
#include "qt/QtBrowser.h"
#include "qt/QtNotifier.h"
#include "qt/QtPrompter.h"
#include "qt/QtSpeaker.h"
#include "qt/QtWindowHost.h"
#include "qt/ShellWindows.h"
#include "qt/net/QtTimers.h"
#include "qt/net/TcpListener.h"
#include "qt/net/TcpTransport.h"
#include "sim/ReplayMarket.h"
#include "sim/SimulatedConsoles.h"
#include "status/LogFiles.h"
#include "ui/CKestrunApp.h"
#include "ui/CKestrunDlg.h"
#include "ui/ScriptRunner.h"
#include "ui/ScriptedAnswers.h"
#include "ui/Services.h"
#include "ui/WindowDirectory.h"

namespace {

using namespace kestrun;

constexpr const char* kUsage =
    "Usage: kestrun [--simulator [--replay FILE]] [--script FILE] [--help] [--version]\n"
    "\n"
    "  --simulator    start the simulated consoles inside the program on loopback\n"
    "                 (ports 7496, 7497, 7498) and propose them as the connection\n"
    "  --replay FILE  with --simulator: its market is a recorded day (a file of\n"
    "                 \"Record market data\"), not the random one\n"
    "  --script FILE  play a scripted user from FILE ('-' reads standard input);\n"
    "                 status lines are echoed on standard output\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Settings live in $KESTRUN_HOME/registry.sqlite (default ~/.config/kestrun/);\n"
    "log files in $KESTRUN_JTS_DIR (default ~/Jts).\n";

struct Options {
  bool simulator = false;
  std::optional<std::string> replay;
  std::optional<std::string> script;
  bool help = false;
};

bool ParseOptions(const QStringList& args, Options& options, std::string& error) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == QLatin1String("--simulator")) {
      options.simulator = true;
    } else if (a == QLatin1String("--replay")) {
      if (i + 1 >= args.size() || args[i + 1].isEmpty()) {
        error = "--replay needs a recorded file";
        return false;
      }
      options.replay = args[++i].toStdString();
    } else if (a == QLatin1String("--script")) {
      if (i + 1 >= args.size()) {
        error = "--script needs a file name ('-' for standard input)";
        return false;
      }
      options.script = args[++i].toStdString();
    } else if (a.startsWith(QLatin1String("--script="))) {
      options.script = a.mid(9).toStdString();
    } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
      options.help = true;
    } else {
      error = "unknown option " + a.toStdString();
      return false;
    }
  }
  if (options.script && options.script->empty()) {
    error = "--script needs a file name ('-' for standard input)";
    return false;
  }
  if (options.replay && !options.simulator) {
    error = "--replay goes with --simulator";
    return false;
  }
  return true;
}

std::string SimulatorRefusedText(std::string_view ports, std::string_view why) {
  std::string text = "The built-in simulated console cannot listen on ";
  text += ports;
  text += " (";
  text += why;
  text +=
      ").\n\nAnother program holds these ports: most likely another Kestrun started with "
      "--simulator, or "
      "kestrun-sim. Kestrun ends now rather than connect to a console you did not choose: close "
      "that program "
      "and start Kestrun again, or start Kestrun without --simulator to connect to the consoles it "
      "serves.";
  return text;
}

// Steps the scripted user from the event loop. The timer is re-armed before
// every step, so a step that opens a modal dialog keeps the script going
// from inside that dialog's loop.
class ScriptPump {
 public:
  static constexpr int kPoll_ms = 20;

  ScriptPump(ScriptRunner& runner) : runner_(runner) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() { timer_.start(0); }

 private:
  void Tick() {
    if (runner_.finished()) return;
    timer_.start(kPoll_ms);
    const ScriptRunner::StepResult result = runner_.Step();
    if (result == ScriptRunner::StepResult::Acted) timer_.start(0);
    if (result == ScriptRunner::StepResult::Finished) timer_.stop();
  }

  ScriptRunner& runner_;
  QTimer timer_;
};

// After the script's end: the innermost running window closes (the main
// window with OK, which ends the program the normal way, any other with
// Cancel), again and again until none is left.
class WindDown {
 public:
  WindDown(WindowDirectory& directory, qt::QtWindowHost& host)
      : directory_(directory), host_(host) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
  }
  void Start() { timer_.start(); }

 private:
  void Tick() {
    for (Window* window : directory_.OpenWindows()) {
      const QWidget* widget = host_.WidgetOf(*window);
      if (widget == nullptr || !host_.InRun(*window) || !widget->isVisible()) continue;
      window->EndDialog(window->Kind() == "CKestrunDlg" ? DialogResult::Ok : DialogResult::Cancel);
      return;  // one per tick: what that dialog's end starts runs first
    }
  }

  WindowDirectory& directory_;
  qt::QtWindowHost& host_;
  QTimer timer_;
};

}  // namespace

int main(int argc, char** argv) {
  // The help and the version need no display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--script") ++i;
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--version") {
      std::cout << VersionLine("kestrun");
      return 0;
    }
  }
  QApplication app(argc, argv);
  // Qt takes the locale from the environment; numbers in texts, logs and the
  // wire always use '.', as printf does in the "C" locale.
  std::setlocale(LC_NUMERIC, "C");
  QApplication::setApplicationName(QStringLiteral("kestrun"));
  QApplication::setApplicationVersion(
      QString::fromUtf8(ProgramVersion().data(), static_cast<qsizetype>(ProgramVersion().size())));
  QApplication::setOrganizationName(QStringLiteral("kestrun"));
  qt::InitIconResources();
  QApplication::setWindowIcon(qt::Icon("app"));
  // Ties the windows to the installed kestrun.desktop (its name and icon).
  QGuiApplication::setDesktopFileName(QStringLiteral("kestrun"));
  // The program ends when the main window's run does, never because the last
  // window beside it closed.
  QApplication::setQuitOnLastWindowClosed(false);

  Options options;
  std::string error;
  if (!ParseOptions(QApplication::arguments(), options, error)) {
    std::cerr << "kestrun: " << error << "\n\n" << kUsage;
    return 2;
  }
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }

  SystemClock clock;
  QtTimers timers;
  qt::QtPrompter qt_prompter;
  // A script answers the boxes it queued answers for and takes the first
  // button of any other, unseen; without a script every box is shown.
  ScriptedAnswers prompter(qt_prompter, options.script ? &std::cout : nullptr,
                           options.script ? ScriptedAnswers::Unanswered::DefaultButton
                                          : ScriptedAnswers::Unanswered::AskInner);
  qt::QtSpeaker speaker;
  qt::QtNotifier notifier;
  qt::QtBrowser browser;
  qt::QtWindowHost qt_host;
  qt::RegisterShellWindows(qt_host);
  qt_prompter.owner = [&qt_host] { return qt_host.ModalOwner(); };
  WindowDirectory windows(qt_host);
  std::unique_ptr<RegistryStore> store =
      OpenRegistryStore(StoreEnvironmentFromProcess(), std::cerr);

  // The simulated consoles, on loopback, with the app's own timers.
  std::unique_ptr<sim::SimulatedConsoles> consoles;
  std::vector<std::unique_ptr<TcpListener>> listeners;
  // A recorded day in place of the random market (--replay).
  std::unique_ptr<sim::ReplayMarket> replay;
  std::vector<int> sim_ports;
  // The ports the simulated consoles could not have, and why.
  std::string sim_refused;
  std::string sim_refused_why;
  if (options.simulator) {
    sim::SimConfig config;
    config.time_zone_name = QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString();
    consoles = std::make_unique<sim::SimulatedConsoles>(config, clock, timers);
    for (int i = 0; i < consoles->count(); ++i) {
      auto listener = std::make_unique<TcpListener>(consoles->console(i));
      const int port = consoles->console(i).config().port;
      std::string why;
      if (!listener->Listen(config.listen_address, port, why)) {
        std::cerr << "kestrun: the simulated console cannot listen on " << config.listen_address
                  << ':' << port << ": " << why << '\n';
        sim_refused += (sim_refused.empty() ? config.listen_address + ":" : std::string(", ")) +
                       std::to_string(port);
        sim_refused_why = why;
        continue;
      }
      sim_ports.push_back(port);
      listeners.push_back(std::move(listener));
    }
    if (options.replay) {
      std::string error;
      replay = sim::StartReplay(*consoles, timers, *options.replay, 1.0, -1, &error);
      if (!replay) {
        std::cerr << "kestrun: " << error << '\n';
        return 2;
      }
    } else {
      consoles->Start();
    }
  }

  Services services{
      .clock = clock,
      .timers = timers,
      .prompter = prompter,
      .speaker = speaker,
      .browser = browser,
      .windows = windows,
      .registry_store = *store,
      .make_transport = []() -> std::unique_ptr<Transport> {
        return std::make_unique<TcpTransport>();
      },
      .jts_folder = JtsFolder(ProcessEnvironment()),
      .on_status_line = {},
      .clock_setter = std::make_shared<SystemClockSetter>(),
      .notifier = &notifier,
  };

  std::unique_ptr<ScriptRunner> runner;
  std::unique_ptr<ScriptPump> pump;
  std::unique_ptr<WindDown> wind_down;
  if (options.script) {
    runner = std::make_unique<ScriptRunner>(windows, prompter, clock, std::cout, std::cerr);
    if (!runner->LoadFile(*options.script)) return 2;
    runner->hooks.screenshot = [&qt_host](Window& window, const std::string& file) {
      QWidget* widget = qt_host.WidgetOf(window);
      if (widget == nullptr) return false;
      qt_host.FlushAll();
      if (widget->layout() != nullptr) widget->layout()->activate();
      const QString path = QString::fromStdString(file);
      const QFileInfo where(path);
      if (!QDir().mkpath(where.absolutePath())) return false;
      return widget->grab().save(path);
    };
    wind_down = std::make_unique<WindDown>(windows, qt_host);
    runner->hooks.on_finished = [&wind_down](int) { wind_down->Start(); };
    services.on_status_line = [&runner](std::string_view text, StatusKind kind) {
      runner->OnStatusLine(text, kind);
    };
    pump = std::make_unique<ScriptPump>(*runner);
    pump->Start();
  }

  if (!sim_refused.empty()) {
    // Said where the trader looks, not only on a terminal nobody reads.
    prompter.Tell(SimulatorRefusedText(sim_refused, sim_refused_why), PromptIcon::Warning);
    // Whatever listens there may be a real console with a live account: a
    // trader who asked for the simulator must never be offered it.
    return 1;
  }

  CKestrunApp kestrun_app(services, ReportBrokerApi());
  if (!sim_ports.empty()) {
    // The simulated consoles are what "ON" connects to, unless asked otherwise.
    kestrun_app.on_main_window = [&sim_ports](CKestrunDlg& dlg) {
      ConnectionManager* manager = dlg.connection_manager();
      if (manager == nullptr) return;
      for (std::size_t i = 0; i < sim_ports.size() && i < kAllTws.size(); ++i) {
        const TwsIndex tws = kAllTws[i];
        if (manager->parameters(tws).port != 0) continue;  // the trader's own choice stays
        ConnectionParameters p = manager->parameters(tws);
        p.host = "127.0.0.1";
        p.port = sim_ports[i];
        p.clientId = 1;
        manager->SetParameters(tws, p);
      }
    };
  }
  const int app_exit = kestrun_app.InitInstance();
  std::cout.flush();
  if (runner && runner->finished() && runner->exit_code() != 0) return runner->exit_code();
  return app_exit;
}
