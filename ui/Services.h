#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Browser.h"
#include "platform/Clock.h"
#include "platform/ClockSetter.h"
#include "platform/Notifier.h"
#include "platform/Prompter.h"
#include "platform/Speaker.h"
#include "platform/Timers.h"
#include "platform/Transport.h"
#include "platform/WindowHost.h"
#include "status/StatusReporter.h"

namespace kestrun {

class RegistryStore;

// Everything from outside that the application and its main window use,
// handed down from main() (or a test). The references must outlive the app.
struct Services {
  const Clock& clock;
  Timers& timers;
  Prompter& prompter;
  Speaker& speaker;
  Browser& browser;
  WindowHost& windows;
  RegistryStore& registry_store;
  // One new client stream per console link; a null result means the link
  // cannot be built (the main window then refuses to start).
  std::function<std::unique_ptr<Transport>()> make_transport;
  // The broker software's folder (see status/LogFiles.h JtsFolder); empty:
  // no log files.
  std::string jts_folder;
  // Optional: sees every status line shown (the scripted user's echo).
  std::function<void(std::string_view text, StatusKind kind)> on_status_line;
  // Sets the machine's clock for "Time Sync"; none: the clock cannot be set.
  std::shared_ptr<ClockSetter> clock_setter = nullptr;
  // Desktop notifications; none: tones only.
  Notifier* notifier = nullptr;
};

}  // namespace kestrun
