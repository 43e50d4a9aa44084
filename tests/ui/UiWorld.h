#pragma once

// Everything the application needs from outside, as fakes: a stepped clock
// and timers, scripted message boxes and windows, an in-memory settings store
// and network, and a JTS folder of the test's own.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "ui/Services.h"

namespace kestrun::testing {

struct UiWorld {
  explicit UiWorld(WindowHost* host = nullptr,
                   std::unique_ptr<RegistryStore> store_in = RegistryStore::InMemory())
      : clock(LocalTime{2027, 3, 5, 9, 5, 7, 0, 5}),
        timers(clock),
        store(std::move(store_in)),
        services{clock,
                 timers,
                 prompter,
                 speaker,
                 browser,
                 host != nullptr ? *host : windows,
                 *store,
                 [this]() -> std::unique_ptr<Transport> {
                   if (!transports_work) return nullptr;
                   return network.MakeTransport();
                 },
                 {},
                 {}} {
    namespace fs = std::filesystem;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    jts = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "ui" /
          (std::string(info->test_suite_name()) + "." + info->name()) / "Jts";
    fs::remove_all(jts.parent_path());
    fs::create_directories(jts);
    services.jts_folder = jts.string();
  }

  // A registry positioned on a session key, for reading or seeding values.
  CRegistry Key(int session, catalogue::Key key, bool create = true) {
    CRegistry reg(*store);
    reg.SetRoot(RegRoot::LocalMachine);
    opened = reg.OpenKey(catalogue::SessionKey(session, key), create);
    return reg;
  }
  bool KeyExists(int session, catalogue::Key key) {
    CRegistry reg(*store);
    reg.SetRoot(RegRoot::LocalMachine);
    return reg.KeyExists(catalogue::SessionKey(session, key));
  }

  FakeClock clock;
  FakeTimers timers;
  ScriptedPrompter prompter;
  RecordingSpeaker speaker;
  RecordingBrowser browser;
  ScriptedWindowHost windows;
  InMemoryNetwork network;
  std::unique_ptr<RegistryStore> store;
  bool transports_work = true;
  bool opened = false;
  std::filesystem::path jts;
  Services services;
};

}  // namespace kestrun::testing
