#pragma once

// Every persistent value the program keeps, in one table: its key, name,
// kind and default. Readers go through these constants and helpers so that a
// name or a default exists in exactly one place.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/TwsIndex.h"

namespace kestrun {
class CRegistry;
}

namespace kestrun::catalogue {

// The three keys of a session's subtree.
enum class Key { DefaultSettings, Connect, LastOrders };

// "\DefaultSettings", "\Connect", "\LastOrders" (without the backslash).
std::string_view KeyName(Key key);

// "Software\Kestrun" + session text ("1" for session 1).
std::string SessionRoot(std::string_view session_text);
std::string SessionRoot(int session_number);
// "Software\Kestrun1\DefaultSettings" and so on.
std::string SessionKey(std::string_view session_text, Key key);
std::string SessionKey(int session_number, Key key);

enum class Kind { Text, Integer, Double };

// How the stored name is formed from the base name.
enum class NameForm {
  Plain,        // "Qty"
  ConnectSlot,  // base + slot digit 0..2: "Port1"
  Tws,          // base + "_tws" + n: "LastOrderId_tws2"
  TwsCamel,     // base + "Tws" + n: "LastEntryOCATws2"
  PairTws,      // base + k + "_tws" + n: "LastStopOrderId2_tws3"
};

struct TextSpec {
  std::string_view name;
  Key key = Key::DefaultSettings;
  NameForm form = NameForm::Plain;
  std::string_view default_value;
};

struct IntSpec {
  std::string_view name;
  Key key = Key::DefaultSettings;
  NameForm form = NameForm::Plain;
  std::int32_t default_value = 0;
  bool flag = false;  // 0 or 1; read as set when non-zero
  // When set, a missing value reads as the value of this one instead.
  const IntSpec* default_from = nullptr;
};

struct DoubleSpec {
  std::string_view name;
  Key key = Key::DefaultSettings;
  NameForm form = NameForm::Plain;
  double default_value = 0.0;
};

// One row of the whole table, for listing and checking.
struct ValueSpec {
  std::string_view name;
  Key key = Key::DefaultSettings;
  NameForm form = NameForm::Plain;
  Kind kind = Kind::Integer;
  bool flag = false;
  std::string_view text_default;
  std::int32_t int_default = 0;
  double double_default = 0.0;
  const IntSpec* default_from = nullptr;  // the value whose reading is the default

  constexpr ValueSpec(const TextSpec& s)  // NOLINT(google-explicit-constructor)
      : name(s.name), key(s.key), form(s.form), kind(Kind::Text), text_default(s.default_value) {}
  constexpr ValueSpec(const IntSpec& s)  // NOLINT(google-explicit-constructor)
      : name(s.name),
        key(s.key),
        form(s.form),
        kind(Kind::Integer),
        flag(s.flag),
        int_default(s.default_value),
        default_from(s.default_from) {}
  constexpr ValueSpec(const DoubleSpec& s)  // NOLINT(google-explicit-constructor)
      : name(s.name),
        key(s.key),
        form(s.form),
        kind(Kind::Double),
        double_default(s.default_value) {}
};

// ---- "\DefaultSettings" ----------------------------------------------------
inline constexpr IntSpec kRegInit{"RegInit", Key::DefaultSettings, NameForm::Plain, 1, true};
inline constexpr IntSpec kTickerId{"TickerId", Key::DefaultSettings, NameForm::Plain, 1};
inline constexpr TextSpec kSymbol{"Symbol", Key::DefaultSettings, NameForm::Plain, "ES"};
inline constexpr TextSpec kType{"Type", Key::DefaultSettings, NameForm::Plain, "FUT"};
inline constexpr TextSpec kExpiry{"Expiry", Key::DefaultSettings, NameForm::Plain, "200603"};
inline constexpr TextSpec kMultiplier{"Multiplier", Key::DefaultSettings, NameForm::Plain, ""};
inline constexpr TextSpec kExchange{"Exchange", Key::DefaultSettings, NameForm::Plain, "CME"};
inline constexpr TextSpec kPrimExch{"PrimExch", Key::DefaultSettings, NameForm::Plain, ""};
inline constexpr IntSpec kQty{"Qty", Key::DefaultSettings, NameForm::Plain, 2};
inline constexpr TextSpec kOrdType{"OrdType", Key::DefaultSettings, NameForm::Plain, "MKT"};
inline constexpr IntSpec kTransmit{"Transmit", Key::DefaultSettings, NameForm::Plain, 1, true};
// A public server that answers the Time protocol (RFC 868) on TCP port 37.
inline constexpr TextSpec kITS{"ITS", Key::DefaultSettings, NameForm::Plain, "time.nist.gov"};
inline constexpr IntSpec kAutoStop{"AutoStop", Key::DefaultSettings, NameForm::Plain, 1, true};
inline constexpr IntSpec kAutoLimit{"AutoLimit", Key::DefaultSettings, NameForm::Plain, 1, true};
inline constexpr IntSpec kAutoTrail{"AutoTrail", Key::DefaultSettings, NameForm::Plain, 1, true};
inline constexpr IntSpec kPopupStatus{"PopupStatus", Key::DefaultSettings, NameForm::Plain, 0,
                                      true};
inline constexpr DoubleSpec kStopPoints{"StopPoints", Key::DefaultSettings, NameForm::Plain, 2.0};
inline constexpr DoubleSpec kLimitPoints{"LimitPoints", Key::DefaultSettings, NameForm::Plain, 2.0};
inline constexpr DoubleSpec kLimitPoints2{"LimitPoints2", Key::DefaultSettings, NameForm::Plain,
                                          2.0};
inline constexpr DoubleSpec kLimitPoints3{"LimitPoints3", Key::DefaultSettings, NameForm::Plain,
                                          2.0};
// Defaults to whatever Qty reads.
inline constexpr IntSpec kLimitCts{"LimitCts", Key::DefaultSettings, NameForm::Plain, 2, false,
                                   &kQty};
inline constexpr IntSpec kLimitCts2{"LimitCts2", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kLimitCts3{"LimitCts3", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kFractExits{"FractExits", Key::DefaultSettings, NameForm::Plain, 0, true};
// The console holds every entry's exits as attached orders (off: the
// program places them after each fill).
inline constexpr IntSpec kHeldExits{"HeldExits", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kLowVol{"LowVol", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kPeakVol{"PeakVol", Key::DefaultSettings, NameForm::Plain, 2500};
inline constexpr IntSpec kVolAlerts{"VolAlerts", Key::DefaultSettings, NameForm::Plain, 1, true};
inline constexpr IntSpec kPaperTrade{"PaperTrade", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kAutoClose{"AutoClose", Key::DefaultSettings, NameForm::Plain, 1, true};
inline constexpr IntSpec kEODh{"EODh", Key::DefaultSettings, NameForm::Plain, 16};
inline constexpr IntSpec kEODm{"EODm", Key::DefaultSettings, NameForm::Plain, 10};
inline constexpr IntSpec kTimeOffset{"TimeOffset", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kOCAType{"OCAType", Key::DefaultSettings, NameForm::Plain, 1};
inline constexpr IntSpec kVerbose{"Verbose", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kDebug{"Debug", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr TextSpec kTIF{"TIF", Key::DefaultSettings, NameForm::Plain, "DAY"};
inline constexpr TextSpec kOCA{"OCA", Key::DefaultSettings, NameForm::Plain, ""};
inline constexpr TextSpec kAccount{"Account", Key::DefaultSettings, NameForm::Plain, ""};
inline constexpr TextSpec kOpenClose{"OpenClose", Key::DefaultSettings, NameForm::Plain, "O"};
inline constexpr IntSpec kOrigin{"Origin", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr TextSpec kOrderRef{"OrderRef", Key::DefaultSettings, NameForm::Plain, ""};
inline constexpr IntSpec kParentID{"ParentID", Key::DefaultSettings, NameForm::Plain,
                                   0};  // read only
inline constexpr IntSpec kBlockOrder{"BlockOrder", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kSweepToFill{"SweepToFill", Key::DefaultSettings, NameForm::Plain, 0,
                                      true};
inline constexpr IntSpec kIgnoreRTH{"IgnoreRTH", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kRTHonly{"RTHonly", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kHidden{"Hidden", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kTriggerMethod{"TriggerMethod", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kNumIBAccs{"NumIBAccs", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kClearAll{"ClearAll", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kWinOnTop{"WinOnTop", Key::DefaultSettings, NameForm::Plain, 0, true};
inline constexpr IntSpec kAutoRetMKT{"AutoRetMKT", Key::DefaultSettings, NameForm::Plain, 1, true};
// 0 means the advanced depth display is on.
inline constexpr IntSpec kAdvMktDepth{"AdvMktDepth", Key::DefaultSettings, NameForm::Plain, 0,
                                      true};
inline constexpr IntSpec kWLeft{"WLeft", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kWTop{"WTop", Key::DefaultSettings, NameForm::Plain, 0};
inline constexpr IntSpec kINFOleft{"INFOleft", Key::DefaultSettings, NameForm::Plain, 50};
inline constexpr IntSpec kINFOtop{"INFOtop", Key::DefaultSettings, NameForm::Plain, 50};
inline constexpr IntSpec kDOMleft{"DOMleft", Key::DefaultSettings, NameForm::Plain, 50};
inline constexpr IntSpec kDOMtop{"DOMtop", Key::DefaultSettings, NameForm::Plain, 50};
inline constexpr IntSpec kDOMrec{"DOMrec", Key::DefaultSettings, NameForm::Plain, 1};
inline constexpr IntSpec kActivThres{"ActivThres", Key::DefaultSettings, NameForm::Plain, 4000};
// Addresses opened from the settings dialogs: the broker's API documentation
// and the program's own guide (empty: the guide shipped with the program).
inline constexpr TextSpec kHelpURL{"HelpURL", Key::DefaultSettings, NameForm::Plain,
                                   "https://interactivebrokers.github.io/tws-api/"};
inline constexpr TextSpec kApiWebHelpURL{
    "ApiWebHelpURL", Key::DefaultSettings, NameForm::Plain,
    "https://interactivebrokers.github.io/tws-api/classIBApi_1_1Order.html"};
inline constexpr TextSpec kDocURL{"DocURL", Key::DefaultSettings, NameForm::Plain, ""};
// Keyboard shortcuts of the main window (key names as "F2" or "Ctrl+L";
// empty: none).
inline constexpr TextSpec kKeyLongEntry{"KeyLongEntry", Key::DefaultSettings, NameForm::Plain,
                                        "F2"};
inline constexpr TextSpec kKeyShortEntry{"KeyShortEntry", Key::DefaultSettings, NameForm::Plain,
                                         "F3"};
inline constexpr TextSpec kKeyLongExit{"KeyLongExit", Key::DefaultSettings, NameForm::Plain, "F4"};
inline constexpr TextSpec kKeyShortExit{"KeyShortExit", Key::DefaultSettings, NameForm::Plain,
                                        "F5"};
inline constexpr TextSpec kKeyReverseLong{"KeyReverseLong", Key::DefaultSettings, NameForm::Plain,
                                          "F6"};
inline constexpr TextSpec kKeyReverseShort{"KeyReverseShort", Key::DefaultSettings, NameForm::Plain,
                                           "F7"};
inline constexpr TextSpec kKeyCancel{"KeyCancel", Key::DefaultSettings, NameForm::Plain, "F8"};
inline constexpr TextSpec kKeyRefresh{"KeyRefresh", Key::DefaultSettings, NameForm::Plain, "F9"};
// The main window menu's notifications: a tone and a desktop message for
// each fill, stop-out, refusal and lost link.
inline constexpr IntSpec kNotifyFills{"NotifyFills", Key::DefaultSettings, NameForm::Plain, 0,
                                      true};
inline constexpr IntSpec kNotifyStopOuts{"NotifyStopOuts", Key::DefaultSettings, NameForm::Plain, 0,
                                         true};
inline constexpr IntSpec kNotifyRefusals{"NotifyRefusals", Key::DefaultSettings, NameForm::Plain, 1,
                                         true};
inline constexpr IntSpec kNotifyLostLinks{"NotifyLostLinks", Key::DefaultSettings, NameForm::Plain,
                                          1, true};
// TWS1's market data recorded into a file a day.
inline constexpr IntSpec kRecordMarketData{"RecordMarketData", Key::DefaultSettings,
                                           NameForm::Plain, 0, true};
// The order size presets beside Order Size (0: no button).
inline constexpr IntSpec kSizePreset1{"SizePreset1", Key::DefaultSettings, NameForm::Plain, 1};
inline constexpr IntSpec kSizePreset2{"SizePreset2", Key::DefaultSettings, NameForm::Plain, 2};
inline constexpr IntSpec kSizePreset3{"SizePreset3", Key::DefaultSettings, NameForm::Plain, 5};
// The main window menu's "Flatten all".
inline constexpr TextSpec kKeyFlattenAll{"KeyFlattenAll", Key::DefaultSettings, NameForm::Plain,
                                         "F12"};

// ---- "\Connect": base name + slot digit (TWS1 -> 0) ------------------------
inline constexpr TextSpec kIP{"IP", Key::Connect, NameForm::ConnectSlot, ""};  // empty: local host
inline constexpr IntSpec kPort{"Port", Key::Connect, NameForm::ConnectSlot, 7496};
inline constexpr IntSpec kClientID{"ClientID", Key::Connect, NameForm::ConnectSlot, 0};
// 0 means the main window's order size.
inline constexpr IntSpec kNumShares{"NumShares", Key::Connect, NameForm::ConnectSlot, 0};

// ---- "\LastOrders": TWS number n (1..3), exit pair k (1..3) ----------------
inline constexpr TextSpec kLastAction{"LastAction", Key::LastOrders, NameForm::Plain, ""};
inline constexpr IntSpec kEntrySig{"EntrySig", Key::LastOrders, NameForm::Plain, 1, true};
// Each account's own trade flag ("AccountEntrySig_tws2"): one account's stop
// fill ends its own trade only. A store without it reads the shared one.
inline constexpr IntSpec kAccountEntrySig{
    "AccountEntrySig", Key::LastOrders, NameForm::Tws, 1, true, &kEntrySig};
inline constexpr IntSpec kLastOrderId{"LastOrderId", Key::LastOrders, NameForm::Tws, 0};
inline constexpr IntSpec kLastStopOrderId{"LastStopOrderId", Key::LastOrders, NameForm::PairTws, 0};
inline constexpr IntSpec kLastLimitOrderId{"LastLimitOrderId", Key::LastOrders, NameForm::PairTws,
                                           0};
// The id of the account's last closing Main order (0 after an opening one):
// a priced closing order may rest at the console over a restart.
inline constexpr IntSpec kLastCloseOrderId{"LastCloseOrderId", Key::LastOrders, NameForm::Tws, 0};
inline constexpr TextSpec kLastEntryOCA{"LastEntryOCA", Key::LastOrders, NameForm::TwsCamel,
                                        ""};  // not read
inline constexpr TextSpec kLastOCA{"LastOCA", Key::LastOrders, NameForm::PairTws, ""};
inline constexpr DoubleSpec kOrigStopPrice1{"OrigStopPrice1", Key::LastOrders, NameForm::Tws, 0.0};
inline constexpr DoubleSpec kOrigStopPrice{"OrigStopPrice", Key::LastOrders, NameForm::Tws,
                                           0.0};  // not read
inline constexpr DoubleSpec kLastEntryPrice{"LastEntryPrice", Key::LastOrders, NameForm::Plain,
                                            0.0};                                       // not read
inline constexpr IntSpec kNumFilled{"NumFilled", Key::LastOrders, NameForm::Plain, 0};  // not read

// The whole table, in the order above.
inline constexpr auto kAllValues = std::to_array<ValueSpec>({kRegInit,
                                                             kTickerId,
                                                             kSymbol,
                                                             kType,
                                                             kExpiry,
                                                             kMultiplier,
                                                             kExchange,
                                                             kPrimExch,
                                                             kQty,
                                                             kOrdType,
                                                             kTransmit,
                                                             kITS,
                                                             kAutoStop,
                                                             kAutoLimit,
                                                             kAutoTrail,
                                                             kPopupStatus,
                                                             kStopPoints,
                                                             kLimitPoints,
                                                             kLimitPoints2,
                                                             kLimitPoints3,
                                                             kLimitCts,
                                                             kLimitCts2,
                                                             kLimitCts3,
                                                             kFractExits,
                                                             kHeldExits,
                                                             kLowVol,
                                                             kPeakVol,
                                                             kVolAlerts,
                                                             kPaperTrade,
                                                             kAutoClose,
                                                             kEODh,
                                                             kEODm,
                                                             kTimeOffset,
                                                             kOCAType,
                                                             kVerbose,
                                                             kDebug,
                                                             kTIF,
                                                             kOCA,
                                                             kAccount,
                                                             kOpenClose,
                                                             kOrigin,
                                                             kOrderRef,
                                                             kParentID,
                                                             kBlockOrder,
                                                             kSweepToFill,
                                                             kIgnoreRTH,
                                                             kRTHonly,
                                                             kHidden,
                                                             kTriggerMethod,
                                                             kNumIBAccs,
                                                             kClearAll,
                                                             kWinOnTop,
                                                             kAutoRetMKT,
                                                             kAdvMktDepth,
                                                             kWLeft,
                                                             kWTop,
                                                             kINFOleft,
                                                             kINFOtop,
                                                             kDOMleft,
                                                             kDOMtop,
                                                             kDOMrec,
                                                             kActivThres,
                                                             kHelpURL,
                                                             kApiWebHelpURL,
                                                             kDocURL,
                                                             kKeyLongEntry,
                                                             kKeyShortEntry,
                                                             kKeyLongExit,
                                                             kKeyShortExit,
                                                             kKeyReverseLong,
                                                             kKeyReverseShort,
                                                             kKeyCancel,
                                                             kKeyRefresh,
                                                             kKeyFlattenAll,
                                                             kNotifyFills,
                                                             kNotifyStopOuts,
                                                             kNotifyRefusals,
                                                             kNotifyLostLinks,
                                                             kRecordMarketData,
                                                             kSizePreset1,
                                                             kSizePreset2,
                                                             kSizePreset3,
                                                             kIP,
                                                             kPort,
                                                             kClientID,
                                                             kNumShares,
                                                             kLastAction,
                                                             kEntrySig,
                                                             kAccountEntrySig,
                                                             kLastOrderId,
                                                             kLastStopOrderId,
                                                             kLastLimitOrderId,
                                                             kLastCloseOrderId,
                                                             kLastEntryOCA,
                                                             kLastOCA,
                                                             kOrigStopPrice1,
                                                             kOrigStopPrice,
                                                             kLastEntryPrice,
                                                             kNumFilled});

// The table entry named `name` in `key` (base name, case-insensitive), or null.
const ValueSpec* Find(Key key, std::string_view base_name);

// ---- Name builders ----------------------------------------------------------
// "Port" + slot: ConnectName("Port", 1) -> "Port1". Slot is 0..2.
std::string ConnectName(std::string_view base, int slot);
std::string ConnectName(std::string_view base, TwsIndex tws);
// "LastOrderId_tws2".
std::string LastOrderId(TwsIndex tws);
// "AccountEntrySig_tws2".
std::string AccountEntrySig(TwsIndex tws);
// "LastStopOrderId2_tws3"; pair is 1..3.
std::string LastStopOrderId(int pair, TwsIndex tws);
std::string LastLimitOrderId(int pair, TwsIndex tws);
// "LastCloseOrderId_tws2".
std::string LastCloseOrderId(TwsIndex tws);
// "LastEntryOCATws2".
std::string LastEntryOCATws(TwsIndex tws);
// "LastOCA1_tws2".
std::string LastOCA(int pair, TwsIndex tws);
// "OrigStopPrice1_tws2" and "OrigStopPrice_tws2".
std::string OrigStopPrice1(TwsIndex tws);
std::string OrigStopPrice(TwsIndex tws);
// The stored name of any table entry; `tws` and `pair` are used as its form needs.
std::string ValueName(std::string_view base, NameForm form, TwsIndex tws = TwsIndex::Tws1,
                      int pair = 1);
template <class Entry>
std::string ValueName(const Entry& entry, TwsIndex tws = TwsIndex::Tws1, int pair = 1) {
  return ValueName(entry.name, entry.form, tws, pair);
}

// ---- Typed reads and writes on the registry's current key -------------------
// Reads use the entry's name (Plain form) or the name given; a missing or
// unreadable value gives the entry's default.
std::string ReadSetting(const CRegistry& reg, const TextSpec& entry);
std::int32_t ReadSetting(const CRegistry& reg, const IntSpec& entry);
double ReadSetting(const CRegistry& reg, const DoubleSpec& entry);
bool ReadFlag(const CRegistry& reg, const IntSpec& entry);
std::string ReadSetting(const CRegistry& reg, const TextSpec& entry, std::string_view name);
std::int32_t ReadSetting(const CRegistry& reg, const IntSpec& entry, std::string_view name);
double ReadSetting(const CRegistry& reg, const DoubleSpec& entry, std::string_view name);
bool ReadFlag(const CRegistry& reg, const IntSpec& entry, std::string_view name);

bool WriteSetting(CRegistry& reg, const TextSpec& entry, std::string_view text);
bool WriteSetting(CRegistry& reg, const IntSpec& entry, std::int32_t value);
bool WriteSetting(CRegistry& reg, const DoubleSpec& entry, double value);
bool WriteFlag(CRegistry& reg, const IntSpec& entry, bool set);
bool WriteSetting(CRegistry& reg, const TextSpec& entry, std::string_view name,
                  std::string_view text);
bool WriteSetting(CRegistry& reg, const IntSpec& entry, std::string_view name, std::int32_t value);
bool WriteSetting(CRegistry& reg, const DoubleSpec& entry, std::string_view name, double value);

}  // namespace kestrun::catalogue
