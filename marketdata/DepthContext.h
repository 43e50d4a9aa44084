#pragma once

#include <cstdint>
#include <string>

#include "config/AppliedSettings.h"
#include "marketdata/DepthLink.h"
#include "marketdata/DepthSettings.h"
#include "marketdata/MarketState.h"
#include "platform/Clock.h"
#include "platform/Speaker.h"
#include "platform/Timers.h"
#include "status/StatusReporter.h"

namespace kestrun {

// What the depth window and the price ladder read and use; the main window
// owns all of it for the run.
struct DepthContext {
  const MarketState& market;
  // The ticker id and contract the depth is requested for.
  const AppliedSettings& settings;
  DepthLink& tws1;
  DepthSettings& store;
  StatusReporter& status;
  Timers& timers;
  const Clock& clock;
  Speaker& speaker;
  // When the main window was made (monotonic ms): activity times count
  // seconds from here.
  std::int64_t start_ms = 0;
};

}  // namespace kestrun
