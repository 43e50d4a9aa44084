#pragma once

#include "config/ContractDescription.h"

namespace kestrun {

// What the settings command copies into the main window when the settings
// dialog closes with "Close"; the market-data and trading code read it.
struct AppliedSettings {
  ContractDescription contract;
  int tickerId = 1;
  int orderDefaultSize = 2;
  bool useStopExit = true;
  bool useLimitExits = true;
  bool trailingStop = true;
  bool popupStatus = false;
  bool paperTrading = false;
  bool fractionalExits = false;
  // Every entry goes out with its exits attached, held by the console.
  bool heldExits = false;
  int lowVolume = 0;
  int peakVolume = 2500;
  bool volumeAlerts = true;
  bool endOfDayClose = true;
  int endOfDayHour = 16;
  int endOfDayMinute = 10;
  int timeOffset = 0;
  double stopPoints = 2.0;
  double limitPoints[3] = {2.0, 2.0, 2.0};
  int limitContracts[3] = {2, 0, 0};
};

}  // namespace kestrun
