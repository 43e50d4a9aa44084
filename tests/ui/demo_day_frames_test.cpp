// The scripted trading day of `make demo`, played headless on the simulated
// consoles in memory with a stepped clock: every request frame each console
// received must be the one recorded in tests/data/demo-day-frames.txt. A
// change inside the program that is meant to leave its behaviour alone
// (a new shape of the trade loop, a move between modules) proves here that
// the consoles see the same orders, the same prices and the same order.
//
// After a change that is meant to alter the frames, write the file anew with
//   KESTRUN_WRITE_GOLDEN=1 build/tests/test_ui --gtest_filter='DemoDayFrames*'
// and read its diff before committing it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "UiWorld.h"
#include "broker/ConnectionManager.h"
#include "sim/SimulatedConsoles.h"
#include "ui/CKestrunApp.h"
#include "ui/CKestrunDlg.h"
#include "ui/HeadlessHost.h"
#include "ui/ScriptRunner.h"
#include "ui/ScriptedAnswers.h"
#include "ui/WindowDirectory.h"

namespace kestrun {
namespace {

const std::string kScript = std::string(KESTRUN_TEST_DATA_DIR) + "/../../demo/trading-day.kestrun";
const std::string kGolden = std::string(KESTRUN_TEST_DATA_DIR) + "/demo-day-frames.txt";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class DemoDayFrames : public ::testing::Test {
 protected:
  DemoDayFrames()
      : consoles(Config(), world.clock, world.timers),
        directory(headless),
        answers(world.prompter, &out, ScriptedAnswers::Unanswered::DefaultButton),
        runner(directory, answers, world.clock, out, err),
        services{
            world.clock,
            world.timers,
            answers,
            world.speaker,
            world.browser,
            directory,
            *world.store,
            world.services.make_transport,
            world.services.jts_folder,
            [this](std::string_view text, StatusKind kind) { runner.OnStatusLine(text, kind); }} {
    for (int i = 0; i < consoles.count(); ++i) {
      consoles.console(i).set_recording(true);
      world.network.Listen(consoles.console(i).config().port, consoles.console(i));
    }
    consoles.Start();
    headless.default_geometry = Rect{0, 0, 600, 240};
    headless.modal_turn = [this] { return runner.Step() != ScriptRunner::StepResult::Finished; };
    runner.hooks.pump = [this] {
      world.timers.AdvanceMs(100);
      world.network.Pump();
    };
    // The pictures are the demo's business, not the frames'.
    runner.hooks.screenshot = [](Window&, const std::string&) { return true; };
  }

  static sim::SimConfig Config() {
    sim::SimConfig config;
    config.bulletin_period_ms = 0;
    return config;
  }

  // One line per request: the console's port, the client id, then the
  // fields as sent, separated by '|'.
  std::string Frames() {
    std::string dump;
    for (int i = 0; i < consoles.count(); ++i) {
      const sim::Console& console = consoles.console(i);
      for (const sim::RecordedRequest& request : console.recorded()) {
        dump += std::to_string(console.config().port) + " " + std::to_string(request.client_id);
        for (const std::string& field : request.fields) (dump += '|') += field;
        dump += '\n';
      }
    }
    return dump;
  }

  testing::UiWorld world;
  sim::SimulatedConsoles consoles;
  HeadlessHost headless;
  WindowDirectory directory;
  std::ostringstream out;
  std::ostringstream err;
  ScriptedAnswers answers;
  ScriptRunner runner;
  Services services;
};

TEST_F(DemoDayFrames, TheConsolesReceiveTheRecordedFrames) {
  const std::string script = ReadFile(kScript);
  ASSERT_FALSE(script.empty()) << kScript;
  ASSERT_TRUE(runner.Load(script)) << err.str();
  BrokerApiReport api;
  api.major = 9;
  api.minor = 72;
  {
    CKestrunApp app(services, api);
    // What `kestrun --simulator` does: "ON" connects to the simulated consoles.
    app.on_main_window = [this](CKestrunDlg& dlg) {
      ConnectionManager* manager = dlg.connection_manager();
      ASSERT_NE(manager, nullptr);
      for (int i = 0; i < consoles.count(); ++i) {
        ConnectionParameters p = manager->parameters(kAllTws[static_cast<std::size_t>(i)]);
        p.host = "127.0.0.1";
        p.port = consoles.console(i).config().port;
        p.clientId = 1;
        manager->SetParameters(kAllTws[static_cast<std::size_t>(i)], p);
      }
    };
    app.InitInstance();
    runner.RunToEnd();
  }
  // What the last clicks sent is still on its way when the script ends.
  world.network.Pump();
  ASSERT_EQ(runner.exit_code(), 0) << err.str() << out.str();

  const std::string frames = Frames();
  // The day placed orders on every console: a capture without them proves nothing.
  for (const int port : {7496, 7497, 7498}) {
    EXPECT_NE(frames.find(std::to_string(port) + " "), std::string::npos) << port;
  }
  if (std::getenv("KESTRUN_WRITE_GOLDEN") != nullptr) {
    std::ofstream(kGolden, std::ios::binary) << frames;
    GTEST_SKIP() << "wrote " << kGolden;
  }
  const std::string golden = ReadFile(kGolden);
  ASSERT_FALSE(golden.empty()) << kGolden;
  EXPECT_EQ(frames, golden);
}

}  // namespace
}  // namespace kestrun
