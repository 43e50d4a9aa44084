#pragma once

// The main window's control ids and the column order of its lists, for the
// main window and its shell.

#include "kit/AccountRowColumns.h"

namespace kestrun::main_window {

// Buttons.
inline constexpr int kOn = 1001;
inline constexpr int kOff = 1006;
inline constexpr int kSettings = 1009;
inline constexpr int kInfo = 1062;
inline constexpr int kEntryPrices = 1010;  // "S/L Entry"
inline constexpr int kExitPrices = 1011;   // "S/L Exit"
inline constexpr int kMarketDepth = 1016;
inline constexpr int kRefresh = 2;
inline constexpr int kCancel = 1005;
inline constexpr int kClose = 1;
inline constexpr int kLongEntry = 1043;
inline constexpr int kLongExit = 1044;
inline constexpr int kReverseShort = 1045;
inline constexpr int kShortEntry = 1046;
inline constexpr int kShortExit = 1047;
inline constexpr int kReverseLong = 1048;
inline constexpr int kFa = 1107;
inline constexpr int kFaAccounts = 1124;
inline constexpr int kFaAllocation = 1125;

// Other controls.
inline constexpr int kTickerOnRadio = 1070;
inline constexpr int kTickerOffRadio = 1071;
inline constexpr int kOrderType = 1075;
inline constexpr int kOrderSize = 1055;
inline constexpr int kTradingModeNumber = 1012;
inline constexpr int kTradingModeList = 1122;
inline constexpr int kQuoteList = 1061;
inline constexpr int kOrdersList = 1008;
inline constexpr int kStatusList = 1013;
inline constexpr int kFaAccountList = 1137;
// Beside the lists: each account's position and profit or loss, and the
// mark that says the quotes are stale.
inline constexpr int kAccountPanelList = 1140;
inline constexpr int kQuoteStaleLabel = 1141;
// The order size presets beside Order Size.
inline constexpr int kSizePreset1 = 1150;
inline constexpr int kSizePreset2 = 1151;
inline constexpr int kSizePreset3 = 1152;

// Order Type box entries, in order.
inline constexpr int kTypeMarket = 0;        // "MKT"
inline constexpr int kTypeBidAskLimit = 1;   // "Bid/Ask LMT"
inline constexpr int kTypeOneTickLimit = 2;  // "1 Tick LMT"
inline constexpr int kTypeLimit = 3;         // "LMT"
inline constexpr int kTypeLit = 4;           // "LIT"
inline constexpr int kTypeMit = 5;           // "MIT"

// Quote list: rows "P" (prices) and "S" (sizes).
namespace quote {
inline constexpr int kRowPrice = 0;
inline constexpr int kRowSize = 1;
inline constexpr int kColHidden = 0;
inline constexpr int kColTickDown = 1;
inline constexpr int kColBid = 2;
inline constexpr int kColLast = 3;
inline constexpr int kColAsk = 4;
inline constexpr int kColTickUp = 5;
}  // namespace quote

// The orders list and the status list: one row per linked account.
namespace orders = account_rows::orders;
namespace status = account_rows::status;

// System menu command ids.
namespace menu {
inline constexpr int kSettings = 102;
inline constexpr int kResetButtons = 106;
inline constexpr int kOrderButtonControl = 112;
inline constexpr int kClearOrderIds = 108;
inline constexpr int kClearConnectPorts = 107;
inline constexpr int kClearAllRegistry = 111;
inline constexpr int kReturnToMarket = 113;
inline constexpr int kAdvancedDepth = 114;
inline constexpr int kConnect = 103;
inline constexpr int kDisconnect = 104;
inline constexpr int kNewsBulletins = 109;
inline constexpr int kLogLevel = 110;
inline constexpr int kStayOnTop = 105;
inline constexpr int kAbout = 16;
// The protection check's mends.
inline constexpr int kPlaceMissingStops = 115;
inline constexpr int kCancelUntracked = 116;
inline constexpr int kJournal = 117;
// Every account flat with nothing working.
inline constexpr int kFlattenAll = 118;
// A tone and a desktop message for each fill, stop-out, refusal, lost link.
inline constexpr int kNotifyFills = 119;
inline constexpr int kNotifyStopOuts = 120;
inline constexpr int kNotifyRefusals = 121;
inline constexpr int kNotifyLostLinks = 122;
// TWS1's market data into a file a day.
inline constexpr int kRecordMarketData = 123;
}  // namespace menu

// Window timers of the main window (window name "main"); 1 to 3 are the
// order entry's open-orders timers, 12 the protection check's.
inline constexpr int kTimerTicker = 10;
inline constexpr int kTimerCollapse = 11;
// Looks whether the settings store's file is still there (one stat), from the
// first connection on, so that a deleted store is told before an id is lost.
inline constexpr int kTimerStoreWatch = 13;  // 12 is the protection check's
inline constexpr int kStoreWatchPeriod_ms = 2000;
inline constexpr int kCollapsedHeight_px = 172;

}  // namespace kestrun::main_window
