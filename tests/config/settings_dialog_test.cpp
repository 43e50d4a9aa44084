// The settings dialog: opening with the stored values, the checks of
// "Close", what it stores, and the fractional-exit and extended-attribute
// buttons, over an in-memory store with a scripted trader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "config/CDlgSettings.h"
#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/DialogNumbers.h"
#include "config/RegistryStore.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/Scripted.h"

namespace kestrun {
namespace {

namespace cat = catalogue;
using S = CDlgSettings;
using Texts = std::vector<std::string>;
// The helpers below use this path under LocalMachine, the place the dialog reads from and writes
// to.
constexpr const char* kKey = "Software\\Kestrun1\\DefaultSettings";

// The dialog runs on registry, while the helpers open registries of their own over the same store,
// so that planting or checking a value never moves the dialog's root or current key. A store
// without RegInit counts as a first run, which shows messages; tests that are not about those
// messages call NotFirstRun before Open.
class SettingsDialog : public ::testing::Test {
 protected:
  // Expiry checks compare with this clock, so the results do not depend on the day the tests run.
  // December leaves earlier months of the same year to refuse and next year's months to accept.
  void SetUp() override { clock.Set(2026, 12, 18, 9, 30); }

  // A value as an earlier run left it.
  template <class Entry, class T>
  void Store(const Entry& entry, T value) {
    CRegistry r{*store};
    r.SetRoot(RegRoot::LocalMachine);
    ASSERT_TRUE(r.OpenKey(kKey, true));
    cat::WriteSetting(r, entry, value);
  }
  // Flags have no type of their own in the store: they are integers, 1 for set and 0 for clear.
  void StoreFlag(const cat::IntSpec& entry, bool set) { Store(entry, set ? 1 : 0); }
  // A session that has been set up before: no first-run messages.
  void NotFirstRun() { Store(cat::kRegInit, 0); }

  // What is stored now (through a registry of our own).
  bool KeyExists() const {
    CRegistry r{*store};
    r.SetRoot(RegRoot::LocalMachine);
    return r.KeyExists(kKey);
  }
  std::size_t ValueCount() const {
    CRegistry r{*store};
    r.SetRoot(RegRoot::LocalMachine);
    return r.Values(kKey).size();
  }
  CRegistry Reader() const {
    CRegistry r{*store};
    r.SetRoot(RegRoot::LocalMachine);
    // Opened with false, so that looking never creates the key. If the key is missing, the failed
    // open leaves the new registry on its bare root, where reads give their defaults.
    r.OpenKey(kKey, false);
    return r;
  }
  // The defaults -999 and "?" are values no test stores, so a missing setting cannot pass for a
  // stored one. An empty text that was really stored still reads as "".
  std::int32_t StoredInt(std::string_view name) const { return Reader().ReadInt(name, -999); }
  double StoredDouble(std::string_view name) const { return Reader().ReadDouble(name, -999.0); }
  std::string StoredText(std::string_view name) const { return Reader().ReadString(name, "?"); }
  bool Stored(std::string_view name) const { return Reader().ValueType(name) != RegType::None; }

  // Performs the opening steps and returns, leaving the test to act as the trader. Several tests
  // call it again on the same dialog object, which then has to reload its controls from the store.
  void Open() {
    dialog.BeginModal(nullptr);
    dialog.OnInitDialog();
  }
  void Type(int id, std::string_view text) { ASSERT_TRUE(dialog.controls().Type(id, text)); }
  void Click(int id) { ASSERT_TRUE(dialog.controls().Act({id, ControlAction::Click})); }
  std::string Shown(int id) const { return std::string(dialog.controls().Text(id)); }
  // Find's result is dereferenced unchecked, so id must belong to a control of the settings
  // dialog.
  const Control& Ctl(int id) const { return *dialog.controls().Find(id); }
  void Close() { Click(S::kIdClose); }

  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  CRegistry registry{*store};
  testing::ScriptedPrompter prompter;
  testing::ScriptedWindowHost host;
  testing::RecordingBrowser browser;
  testing::FakeClock clock;
  bool in_position = false;
  Texts notices;
  // Declared last because it is built from the members above and its callbacks use in_position and
  // notices. They capture this, so a test can change in_position after construction and the next
  // click sees it.
  CDlgSettings dialog{
      registry,
      prompter,
      host,
      browser,
      clock,
      S::Seams{.in_position = [this] { return in_position; },
               .post_notice = [this](std::string_view t) { notices.emplace_back(t); }}};
};

TEST_F(SettingsDialog, FirstRunShowsDefaultsWarnsAndStoresEverythingOnClose) {
  Open();
  EXPECT_EQ(prompter.Texts(), (Texts{std::string(S::kFirstRunText)}));
  EXPECT_EQ(prompter.shown()[0].caption, "Registry Init for Kestrun");
  EXPECT_EQ(Shown(S::kIdTickerId), "1");
  EXPECT_EQ(Shown(S::kIdSymbol), "ES");
  EXPECT_EQ(Shown(S::kIdType), "FUT");
  EXPECT_EQ(Shown(S::kIdExpiry), "200603");
  // Today's name of the futures exchange: a console knows no GLOBEX any more.
  EXPECT_EQ(Shown(S::kIdExchange), "CME");
  EXPECT_EQ(Shown(S::kIdOrderSize), "2");
  EXPECT_EQ(Shown(S::kIdStopPoints), "2.00");
  EXPECT_EQ(Shown(S::kIdLimitPoints), "2.00");
  EXPECT_EQ(Shown(S::kIdPeakVolume), "2500");
  EXPECT_EQ(Shown(S::kIdTimeServer), "time.nist.gov");
  // Nothing stored: the box proposes reducing the partner, not cancelling it.
  EXPECT_EQ(Shown(S::kIdOcaType), "Reduce on Fill w/ Block");
  // The control holds minutes since midnight, here 16 * 60 + 10 = 970. Close splits them again
  // into EODh 16 and EODm 10.
  EXPECT_EQ(Ctl(S::kIdEodTime).value, 16 * 60 + 10);
  EXPECT_TRUE(Ctl(S::kIdTransmit).checked);
  EXPECT_TRUE(Ctl(S::kIdAutoStop).checked);
  EXPECT_FALSE(Ctl(S::kIdUseFractExits).checked);
  EXPECT_FALSE(Ctl(S::kIdSetFractExits).visible);
  EXPECT_FALSE(Ctl(S::kIdUpdateFractExits).visible);
  // Each exit is shown as contracts/points. With no split stored, the first exit takes the whole
  // default size of 2 and the others are 0.
  EXPECT_EQ(Shown(S::kIdFractSummary), "Exit1:2/2.00; Exit2:0/0.00; Exit3:0/0.00");
  EXPECT_FALSE(KeyExists());  // opening reads, it never creates

  // Prompts accumulate, so the opening warning is cleared to leave only what Close shows.
  prompter.Clear();
  // The default expiry lies before the clock's year and would make Close refuse.
  Type(S::kIdExpiry, "202703");
  Close();
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_EQ(dialog.Result(), DialogResult::Ok);
  EXPECT_EQ(prompter.Texts(), (Texts{std::string(S::kFirstRunSavedText)}));
  EXPECT_EQ(prompter.shown()[0].caption, "One-off Registry Init for Kestrun");

  // The 0 marks the set-up as done; this is what keeps the second opening below quiet.
  EXPECT_EQ(StoredInt("RegInit"), 0);
  EXPECT_EQ(StoredInt("TickerId"), 1);
  EXPECT_EQ(StoredText("Symbol"), "ES");
  EXPECT_EQ(StoredText("Type"), "FUT");
  EXPECT_EQ(StoredText("Expiry"), "202703");
  EXPECT_EQ(StoredText("Exchange"), "CME");
  EXPECT_EQ(StoredText("PrimExch"), "");
  EXPECT_EQ(StoredInt("Qty"), 2);
  EXPECT_EQ(StoredText("Multiplier"), "");
  EXPECT_EQ(StoredText("OrdType"), "MKT");
  EXPECT_EQ(StoredInt("Transmit"), 1);
  EXPECT_EQ(StoredText("ITS"), "time.nist.gov");
  EXPECT_EQ(StoredDouble("StopPoints"), 2.0);
  EXPECT_EQ(StoredDouble("LimitPoints"), 2.0);
  EXPECT_EQ(StoredDouble("LimitPoints2"), 0.0);  // a single exit
  EXPECT_EQ(StoredDouble("LimitPoints3"), 0.0);
  EXPECT_EQ(StoredInt("LimitCts"), 2);
  EXPECT_EQ(StoredInt("LimitCts2"), 0);
  EXPECT_EQ(StoredInt("LimitCts3"), 0);
  EXPECT_EQ(StoredInt("AutoStop"), 1);
  EXPECT_EQ(StoredInt("AutoLimit"), 1);
  EXPECT_EQ(StoredInt("AutoTrail"), 1);
  EXPECT_EQ(StoredInt("PopupStatus"), 0);
  EXPECT_EQ(StoredInt("VolAlerts"), 1);
  EXPECT_EQ(StoredInt("LowVol"), 0);
  EXPECT_EQ(StoredInt("PeakVol"), 2500);
  EXPECT_EQ(StoredInt("PaperTrade"), 0);
  EXPECT_EQ(StoredInt("AutoClose"), 1);
  EXPECT_EQ(StoredInt("FractExits"), 0);
  EXPECT_EQ(StoredInt("HeldExits"), 0);
  EXPECT_EQ(StoredInt("Verbose"), 0);
  EXPECT_EQ(StoredInt("Debug"), 0);
  EXPECT_EQ(StoredInt("EODh"), 16);
  EXPECT_EQ(StoredInt("EODm"), 10);
  EXPECT_EQ(StoredInt("OCAType"), 2);  // closing without touching the box stores 2
  EXPECT_EQ(StoredInt("TimeOffset"), 0);
  // The exact count also catches a value written under an unexpected name, which the reads above
  // would not notice.
  EXPECT_EQ(ValueCount(), 36u);  // the 35 settings and RegInit, nothing else

  // The next opening has nothing to warn about.
  prompter.Clear();
  Open();
  EXPECT_TRUE(prompter.shown().empty());
  EXPECT_EQ(Shown(S::kIdExpiry), "202703");
}

TEST_F(SettingsDialog, OpensOnTheStoredValues) {
  NotFirstRun();
  Store(cat::kSymbol, "NQ");
  Store(cat::kType, "STK");
  Store(cat::kExchange, "SMART");
  Store(cat::kQty, 5);
  Store(cat::kStopPoints, 3.5);
  Store(cat::kTimeOffset, -3);
  Store(cat::kEODh, 15);
  Store(cat::kEODm, 45);
  StoreFlag(cat::kAutoClose, false);
  StoreFlag(cat::kVolAlerts, false);
  StoreFlag(cat::kAutoStop, false);
  // The log path is not a stored setting: it is handed to the dialog before opening and only
  // displayed.
  dialog.SetLogFilePath("/jts/KESTRUN_Log/IB_Log_1_181226.txt");
  Open();
  EXPECT_TRUE(prompter.shown().empty());
  EXPECT_EQ(Shown(S::kIdSymbol), "NQ");
  EXPECT_EQ(Shown(S::kIdType), "STK");
  EXPECT_EQ(Shown(S::kIdExchange), "SMART");
  EXPECT_EQ(Shown(S::kIdOrderSize), "5");
  EXPECT_EQ(Shown(S::kIdStopPoints), "3.50");
  EXPECT_EQ(Shown(S::kIdTimeOffset), "-3");
  // The offset is held by two controls, the text field and the spin button, and opening has to set
  // both from the same stored value.
  EXPECT_EQ(Ctl(S::kIdTimeOffsetSpin).value, -3);
  // The two stored numbers are joined into minutes: 15 * 60 + 45 = 945.
  EXPECT_EQ(Ctl(S::kIdEodTime).value, 15 * 60 + 45);
  EXPECT_EQ(Shown(S::kIdLogFile), "/jts/KESTRUN_Log/IB_Log_1_181226.txt");
  // Fields follow their switches.
  EXPECT_FALSE(Ctl(S::kIdEodTime).enabled);
  EXPECT_FALSE(Ctl(S::kIdStopPoints).enabled);
  EXPECT_FALSE(Ctl(S::kIdLowVolume).visible);
  EXPECT_FALSE(Ctl(S::kIdPeakVolume).visible);
  // LimitCts is missing: a single exit of the whole order size.
  EXPECT_EQ(dialog.values().limitContracts[0], 5);
}

TEST_F(SettingsDialog, OffersTodaysExchangesAndKeepsAStoredOne) {
  // Checked before Open: the list of choices is there from construction and does not depend on the
  // store.
  EXPECT_EQ(Ctl(S::kIdExchange).items,
            (Texts{"CME", "CBOT", "NYMEX", "COMEX", "GLOBEX", "ACE", "SMART"}));
  NotFirstRun();
  // A futures expiry must not be past, or each Close below would be refused and the exchange never
  // written.
  Store(cat::kExpiry, "202703");
  // The rounds share one dialog, so each opening must replace the exchange left by the round
  // before. Closing untouched must store the same text again, even for a name that is no longer
  // the default.
  for (const char* stored : {"GLOBEX", "NYMEX", "ACE"}) {
    Store(cat::kExchange, stored);
    Open();
    EXPECT_EQ(Shown(S::kIdExchange), stored);
    Close();
    EXPECT_EQ(StoredText("Exchange"), stored);
  }
  Open();
  ASSERT_TRUE(dialog.controls().Pick(S::kIdExchange, "COMEX"));
  Close();
  EXPECT_EQ(StoredText("Exchange"), "COMEX");
  // Close updates the dialog's own values as well as the store.
  EXPECT_EQ(dialog.values().contract.exchange, "COMEX");
}

// A stock has no expiry: the field is not asked for, and whatever it holds
// is kept for a return to futures.
TEST_F(SettingsDialog, StockNeedsNoExpiry) {
  NotFirstRun();
  Store(cat::kType, "FUT");
  Store(cat::kExpiry, "200603");
  Open();
  EXPECT_TRUE(Ctl(S::kIdExpiry).enabled);
  // Pick also runs the handler of the type box, which switches the expiry field at once, before
  // any Close.
  ASSERT_TRUE(dialog.controls().Pick(S::kIdType, "STK"));
  EXPECT_FALSE(Ctl(S::kIdExpiry).enabled);
  Close();
  EXPECT_TRUE(dialog.HasEnded());
  EXPECT_TRUE(prompter.shown().empty());
  EXPECT_EQ(StoredText("Type"), "STK");
  // The past month is neither checked nor erased while the type is a stock.
  EXPECT_EQ(StoredText("Expiry"), "200603");

  Open();
  EXPECT_FALSE(Ctl(S::kIdExpiry).enabled);
  ASSERT_TRUE(dialog.controls().Pick(S::kIdType, "FUT"));
  EXPECT_TRUE(Ctl(S::kIdExpiry).enabled);
  Close();  // a future's past month is still refused
  // The stock part showed no prompt, so this single text comes from the last Close.
  EXPECT_EQ(prompter.Texts(), (Texts{"Expiry year... expired!"}));
}

TEST_F(SettingsDialog, UnknownExchangeBecomesSmartAndUnknownTypeAStock) {
  NotFirstRun();
  // Neither name is among the dialog's choices. Opening replaces them only on screen; Close then
  // writes the replacements over the stored names. As the type has become a stock, Close succeeds
  // although no expiry was given.
  Store(cat::kExchange, "ISLAND");
  Store(cat::kType, "OPT");
  Open();
  EXPECT_EQ(Shown(S::kIdExchange), "SMART");
  EXPECT_EQ(Shown(S::kIdType), "STK");
  Close();
  EXPECT_EQ(StoredText("Exchange"), "SMART");
  EXPECT_EQ(StoredText("Type"), "STK");
}

// The box opens on the stored choice, so that closing keeps it.
TEST_F(SettingsDialog, OcaTypeOpensOnTheStoredChoice) {
  NotFirstRun();
  Store(cat::kOCAType, 3);
  Store(cat::kExpiry, "202703");
  Open();
  EXPECT_EQ(Shown(S::kIdOcaType), "Reduce on Fill w/o Block");
  Close();
  EXPECT_EQ(StoredInt("OCAType"), 3);
  EXPECT_EQ(dialog.values().orderTicket.extended.ocaType, 3);

  // Types are stored counting from 1, while the list counts from 0. A stored 9 matches no entry
  // and falls back to index 0; picking index 1 below therefore stores 2.
  Store(cat::kOCAType, 9);  // out of range: the first type
  Open();
  EXPECT_EQ(Ctl(S::kIdOcaType).selected, 0);
  ASSERT_TRUE(dialog.controls().Pick(S::kIdOcaType, 1));
  Close();
  EXPECT_EQ(StoredInt("OCAType"), 2);
}

// One refusal: text is typed into field, and message is the single prompt Close must show.
struct RefusedCase {
  const char* name;
  int field;
  const char* text;
  const char* message;
};

// Deriving from the fixture gives each case a fresh store and dialog, so a refused entry cannot
// influence the next case.
class SettingsRefused : public SettingsDialog, public ::testing::WithParamInterface<RefusedCase> {};

// A refused "Close" keeps the dialog open and writes nothing at all.
TEST_P(SettingsRefused, KeepsTheDialogOpenAndTheStoreUntouched) {
  const RefusedCase& c = GetParam();
  Open();  // first run: the key does not exist yet
  prompter.Clear();
  // A valid expiry goes in first, so that nothing but the field under test can be refused. The
  // expiry cases type over it in the next step.
  Type(S::kIdExpiry, "202703");
  Type(c.field, c.text);
  Close();
  EXPECT_EQ(prompter.Texts(), (Texts{c.message}));
  // As a string_view, == compares the characters; with two plain char pointers it would compare
  // addresses.
  const std::string_view message = c.message;
  if (message == kPromptInteger || message == kPromptNumber) {
    // The refused field is where the keyboard goes.
    EXPECT_EQ(dialog.controls().focus_request().id, c.field);
  }
  // The key was missing before Close, so its absence now proves that the checks run before the
  // first write. A partly stored set of settings would otherwise be left behind.
  EXPECT_FALSE(dialog.HasEnded());
  EXPECT_FALSE(KeyExists());
  EXPECT_TRUE(dialog.values().firstRun);
}

// The clock stands in December. An expiry in the year before fails on the year, one in November of
// the same year on the month, and an empty expiry gets the year message. The lambda turns the name
// field into the test name, so names must be unique and contain only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsRefused,
    ::testing::Values(
        RefusedCase{"ZeroSize", S::kIdOrderSize, "0", "Incorrect order size!"},
        RefusedCase{"NegativeSize", S::kIdOrderSize, "-2", "Incorrect order size!"},
        RefusedCase{"SizeText", S::kIdOrderSize, "two", "Please enter an integer."},
        RefusedCase{"TickerIdText", S::kIdTickerId, "1.5", "Please enter an integer."},
        RefusedCase{"StopText", S::kIdStopPoints, "abc", "Please enter a number."},
        // Two signs make no number, though "-2" alone would parse.
        RefusedCase{"SizeTwoSigns", S::kIdOrderSize, "+-2", "Please enter an integer."},
        RefusedCase{"StopTwoSigns", S::kIdStopPoints, "+-1", "Please enter a number."},
        RefusedCase{"LimitEmpty", S::kIdLimitPoints, "", "Please enter a number."},
        RefusedCase{"PeakText", S::kIdPeakVolume, "lots", "Please enter an integer."},
        RefusedCase{"OffsetRange", S::kIdTimeOffset, "13",
                    "Please enter an integer between -12 and 12."},
        // What the broker refuses in a request never gets that far.
        RefusedCase{"AccentInSymbol", S::kIdSymbol, "SOCI\xc3\x89T\xc3\x89",
                    "Symbol: please use plain letters, digits and signs only (ASCII); "
                    "the broker refuses any other character."},
        RefusedCase{"TabInPrimExchange", S::kIdPrimExchange, "NAS\tDAQ",
                    "Prim. Exchange: please use plain letters, digits and signs only "
                    "(ASCII); the broker refuses any other character."},
        RefusedCase{"PastYear", S::kIdExpiry, "202512", "Expiry year... expired!"},
        RefusedCase{"PastMonth", S::kIdExpiry, "202611", "Expiry month... expired!"},
        RefusedCase{"EmptyExpiry", S::kIdExpiry, "", "Expiry year... expired!"}),
    [](const auto& info) { return std::string(info.param.name); });

// The year and month set the clock; the expiry is what the trader types on that day.
struct ExpiryCase {
  int year;
  int month;
  const char* expiry;
  const char* message;  // empty: accepted
};

class SettingsExpiry : public SettingsDialog, public ::testing::WithParamInterface<ExpiryCase> {};

TEST_P(SettingsExpiry, AroundTheTurnOfTheYear) {
  const ExpiryCase& c = GetParam();
  // Replaces the time from SetUp before the dialog opens, so that opening and Close both see the
  // case's month.
  clock.Set(c.year, c.month, 15, 12, 0);
  NotFirstRun();
  Open();
  Type(S::kIdExpiry, c.expiry);
  Close();
  if (std::string(c.message).empty()) {
    EXPECT_TRUE(prompter.shown().empty());
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(StoredText("Expiry"), c.expiry);
  } else {
    EXPECT_EQ(prompter.Texts(), (Texts{c.message}));
    EXPECT_FALSE(dialog.HasEnded());
    // The key exists here because NotFirstRun created it, so the test looks for the single value
    // and not for the key.
    EXPECT_FALSE(Stored("Expiry"));
  }
}

// The year is compared before the month, and the current month still counts as valid. In January,
// December of the year before is refused for its year although 12 is greater than 1. An expiry of
// eight digits, with a day, is accepted and stored as typed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsExpiry,
    ::testing::Values(ExpiryCase{2026, 12, "202703", ""}, ExpiryCase{2026, 12, "202612", ""},
                      ExpiryCase{2026, 12, "202611", "Expiry month... expired!"},
                      ExpiryCase{2026, 12, "202601", "Expiry month... expired!"},
                      ExpiryCase{2026, 12, "202512", "Expiry year... expired!"},
                      ExpiryCase{2027, 1, "202701", ""},
                      ExpiryCase{2027, 1, "202612", "Expiry year... expired!"},
                      ExpiryCase{2027, 1, "20270319", ""}));

TEST_F(SettingsDialog, ZeroDistanceSwitchesThatExitOff) {
  NotFirstRun();
  Store(cat::kExpiry, "202703");
  Open();
  // Zero and a negative distance are both accepted as "no such exit": Close clears the switch
  // instead of showing a prompt. An empty field is different and is refused.
  Type(S::kIdStopPoints, "0");
  Type(S::kIdLimitPoints, "-1");
  Close();
  EXPECT_TRUE(prompter.shown().empty());
  EXPECT_EQ(StoredInt("AutoStop"), 0);
  EXPECT_EQ(StoredInt("AutoLimit"), 0);
  EXPECT_FALSE(dialog.values().useStopExit);
  // The box on the dialog follows, so the screen agrees with what was stored.
  EXPECT_FALSE(Ctl(S::kIdAutoStop).checked);
}

// Without fractional exits the one target always takes the whole order.
TEST_F(SettingsDialog, NewOrderSizeResizesTheSingleExit) {
  NotFirstRun();
  Store(cat::kExpiry, "202703");
  Store(cat::kLimitCts2, 1);  // left from an earlier split
  Open();
  Type(S::kIdOrderSize, "3");
  Close();
  // No split is in force, so Close derives the contract counts from the new size, 3 and 0, and
  // overwrites the leftover 1 of the second exit.
  EXPECT_EQ(StoredInt("Qty"), 3);
  EXPECT_EQ(StoredInt("LimitCts"), 3);
  EXPECT_EQ(StoredInt("LimitCts2"), 0);
}

TEST_F(SettingsDialog, ChangingTheSymbolEmptiesTheDistances) {
  NotFirstRun();
  Store(cat::kExpiry, "202703");
  Open();
  EXPECT_EQ(Shown(S::kIdStopPoints), "2.00");
  // Typing runs the change handler at once. Distances in points belong to the old instrument, so
  // they are emptied together with the summary built from them.
  Type(S::kIdSymbol, "NQ");
  EXPECT_EQ(Shown(S::kIdStopPoints), "");
  EXPECT_EQ(Shown(S::kIdLimitPoints), "");
  EXPECT_EQ(Shown(S::kIdFractSummary), "");
  Close();  // the trader must enter them for the new instrument
  // An empty distance does not count as 0, so the exit is not silently switched off. Close stops
  // at the first empty field with a single prompt.
  EXPECT_EQ(prompter.Texts(), (Texts{"Please enter a number."}));
  Type(S::kIdStopPoints, "10");
  Type(S::kIdLimitPoints, "20");
  prompter.Clear();
  Close();
  EXPECT_TRUE(prompter.shown().empty());
  EXPECT_EQ(StoredText("Symbol"), "NQ");
  EXPECT_EQ(StoredDouble("StopPoints"), 10.0);
  EXPECT_EQ(StoredDouble("LimitPoints"), 20.0);
}

TEST_F(SettingsDialog, HandlersOfTheSwitches) {
  NotFirstRun();
  Open();
  // Click toggles, and the stored defaults have this box, the volume alerts and the automatic
  // close switched on, so one click turns each of them off.
  Click(S::kIdAutoLimit);  // off
  EXPECT_FALSE(Ctl(S::kIdLimitPoints).enabled);
  // Fractional exits split the limit target, so they cannot be chosen while that target is off.
  EXPECT_FALSE(Ctl(S::kIdUseFractExits).enabled);
  Click(S::kIdVolumeAlerts);  // off
  EXPECT_FALSE(Ctl(S::kIdLowVolume).visible);
  Click(S::kIdAutoClose);  // off
  EXPECT_FALSE(Ctl(S::kIdEodTime).enabled);
  Click(S::kIdDebug);  // takes effect at once
  // Read without a Close: this switch changes the dialog's values on the click itself.
  EXPECT_TRUE(dialog.values().debug);
  ASSERT_TRUE(dialog.controls().Pick(S::kIdType, "STK"));
  EXPECT_EQ(dialog.values().contract.securityType, "STK");
  ASSERT_TRUE(dialog.controls().Pick(S::kIdExchange, "ACE"));
  EXPECT_EQ(dialog.values().contract.exchange, "ACE");
  // SetValue only moves the spin button. The ValueChanged action below is what runs the handler
  // that copies the number into the text field.
  dialog.controls().SetValue(S::kIdTimeOffsetSpin, 4);
  ASSERT_TRUE(dialog.controls().Act({S::kIdTimeOffsetSpin, ControlAction::ValueChanged}));
  EXPECT_EQ(Shown(S::kIdTimeOffset), "4");

  // Trailing is on by default, so this click turns it off and the later one, made in a position,
  // turns it on again. The caution goes out through post_notice and does not undo the click.
  Click(S::kIdTrail);  // flat: no caution
  EXPECT_TRUE(notices.empty());
  in_position = true;
  Click(S::kIdTrail);
  EXPECT_EQ(notices, (Texts{std::string(S::kTrailInPosition)}));
  EXPECT_TRUE(Ctl(S::kIdTrail).checked);  // the box keeps its new state
}

TEST_F(SettingsDialog, EscapeOpensTheExtendedAttributesNotAWayOut) {
  NotFirstRun();
  Open();
  // Escape is sent to an ordinary field, to show that it opens the other dialog from there and
  // does not end this one.
  ASSERT_TRUE(dialog.controls().Act({S::kIdSymbol, ControlAction::KeyEscape}));
  EXPECT_EQ(host.modal_runs(), (Texts{"CDlgExtAttributes"}));
  EXPECT_FALSE(dialog.HasEnded());
}

// ---- Fractional exits -------------------------------------------------------------

TEST_F(SettingsDialog, UntickingFractionalExitsMakesOneExitOfTheWholeSize) {
  NotFirstRun();
  StoreFlag(cat::kFractExits, true);
  Store(cat::kQty, 4);
  Store(cat::kLimitPoints, 3.0);
  Store(cat::kLimitCts, 2);
  Store(cat::kLimitCts2, 2);
  Store(cat::kLimitPoints2, 5.0);
  Open();
  EXPECT_EQ(Ctl(S::kIdSetFractExits).caption, "Reset Fractional Exits");
  EXPECT_TRUE(Ctl(S::kIdUpdateFractExits).visible);
  // The stored counts 2 + 2 match the order size of 4. The third distance was not stored and shows
  // its default of 2.00, though no contracts belong to it.
  EXPECT_EQ(Shown(S::kIdFractSummary), "Exit1:2/3.00; Exit2:2/5.00; Exit3:0/2.00");
  Click(S::kIdUseFractExits);
  EXPECT_FALSE(Ctl(S::kIdSetFractExits).visible);
  EXPECT_FALSE(Ctl(S::kIdUpdateFractExits).visible);
  // The first exit keeps its own distance of 3.00 and takes over all 4 contracts; the other two
  // lose contracts and points.
  EXPECT_EQ(Shown(S::kIdFractSummary), "Exit1:4/3.00; Exit2:0/0.00; Exit3:0/0.00");
  // Ticking again brings the buttons back, but the test does not expect the old split to return.
  Click(S::kIdUseFractExits);
  EXPECT_TRUE(Ctl(S::kIdSetFractExits).visible);
  EXPECT_TRUE(Ctl(S::kIdUpdateFractExits).visible);
}

TEST_F(SettingsDialog, SetButtonAlternatesBetweenOneExitAndTheSplitDialog) {
  NotFirstRun();
  Store(cat::kQty, 3);
  Store(cat::kExpiry, "202703");
  Open();
  // This click only shows the buttons. The split itself is made with the set button, in the two
  // steps that follow.
  Click(S::kIdUseFractExits);  // ticked: the buttons appear
  ASSERT_TRUE(Ctl(S::kIdSetFractExits).visible);

  // The flag was clear: one exit of the whole size at the default points, no dialog.
  Type(S::kIdLimitPoints, "2.5");
  Click(S::kIdSetFractExits);
  // The first click has to take the distance just typed, 2.5, and the full size of 3, without
  // opening a dialog.
  EXPECT_TRUE(host.modal_runs().empty());
  EXPECT_EQ(Shown(S::kIdFractSummary), "Exit1:3/2.50; Exit2:0/0.00; Exit3:0/0.00");
  EXPECT_EQ(Ctl(S::kIdSetFractExits).caption, "Set Fractional Exits");

  // The next click opens the dialog to split it.
  CDlgFractExits::Values seen;
  // The script must be registered before the click, because the dialog opens and ends within that
  // click. It copies the starting values into seen, so they can be checked after the dialog is
  // gone.
  host.OnModal("CDlgFractExits", [&](Window& w) {
    // A cast to a reference throws if another kind of window was opened, so the script cannot run
    // on the wrong dialog.
    auto& d = dynamic_cast<CDlgFractExits&>(w);
    seen = d.values();
    // Only the first count is typed. The remaining 3 - 2 = 1 contract shows up in the second exit
    // without being entered, as the summary below confirms.
    ASSERT_TRUE(d.controls().Type(CDlgFractExits::kIdContracts1, "2"));
    ASSERT_TRUE(d.controls().Type(CDlgFractExits::kIdPoints2, "4"));
    d.OnOK();
  });
  Click(S::kIdSetFractExits);
  EXPECT_EQ(host.modal_runs(), (Texts{"CDlgFractExits"}));
  // The order is total size, contracts of the three exits, then their points: the split dialog
  // starts from the single exit made by the first click.
  EXPECT_EQ(seen, (CDlgFractExits::Values{3, {3, 0, 0}, {2.5, 0, 0}}));
  EXPECT_EQ(Ctl(S::kIdSetFractExits).caption, "Reset Fractional Exits");
  EXPECT_TRUE(Ctl(S::kIdUpdateFractExits).visible);
  EXPECT_EQ(Shown(S::kIdFractSummary), "Exit1:2/2.50; Exit2:1/4.00; Exit3:0/0.00");

  Close();
  EXPECT_TRUE(prompter.shown().empty());
  // The split is accepted by its own dialog, but reaches the store with this Close. The counts 2 +
  // 1 add up to the order size of 3.
  EXPECT_EQ(StoredInt("FractExits"), 1);
  EXPECT_EQ(StoredInt("LimitCts"), 2);
  EXPECT_EQ(StoredInt("LimitCts2"), 1);
  EXPECT_EQ(StoredDouble("LimitPoints"), 2.5);
  EXPECT_EQ(StoredDouble("LimitPoints2"), 4.0);
}

TEST_F(SettingsDialog, SizeChangedSinceTheSplitOpensAnEmptySplit) {
  NotFirstRun();
  StoreFlag(cat::kFractExits, true);
  Store(cat::kQty, 3);
  Store(cat::kLimitCts, 2);
  Store(cat::kLimitCts2, 1);
  Open();
  // The stored split of 2 + 1 covers 3 contracts and no longer fits a size of 5, so the split
  // dialog must start from zeros with the new total.
  Type(S::kIdOrderSize, "5");
  CDlgFractExits::Values seen;
  host.OnModal("CDlgFractExits", [&](Window& w) {
    seen = dynamic_cast<CDlgFractExits&>(w).values();
  });  // and the trader cancels
  Click(S::kIdSetFractExits);
  EXPECT_EQ(seen, (CDlgFractExits::Values{5, {0, 0, 0}, {0, 0, 0}}));
  // The old split is not brought back by the cancel: the summary stays at zero for all three
  // exits.
  EXPECT_EQ(Shown(S::kIdFractSummary), "Exit1:0/0.00; Exit2:0/0.00; Exit3:0/0.00");
}

TEST_F(SettingsDialog, UpdateButtonCancelledKeepsTheValues) {
  NotFirstRun();
  StoreFlag(cat::kFractExits, true);
  Store(cat::kQty, 3);
  Store(cat::kLimitCts, 2);
  Store(cat::kLimitCts2, 1);
  Store(cat::kLimitPoints, 2.0);
  Store(cat::kLimitPoints2, 4.0);
  // Stored as an explicit 0 because a missing third distance would show its default of 2.00 in the
  // summary.
  Store(cat::kLimitPoints3, 0.0);
  Open();
  const std::string before = Shown(S::kIdFractSummary);
  host.OnModal("CDlgFractExits", [&](Window& w) {
    auto& d = dynamic_cast<CDlgFractExits&>(w);
    // Typed and then cancelled, so the edit must stay inside the split dialog. Taking the summary
    // before the click gives the text it must still match.
    ASSERT_TRUE(d.controls().Type(CDlgFractExits::kIdContracts1, "3"));
    d.OnCancel();
  });
  Click(S::kIdUpdateFractExits);
  EXPECT_EQ(host.modal_runs(), (Texts{"CDlgFractExits"}));
  EXPECT_EQ(Shown(S::kIdFractSummary), before);
  EXPECT_EQ(before, "Exit1:2/2.00; Exit2:1/4.00; Exit3:0/0.00");
}

// ---- Extended attributes and help -----------------------------------------------------

TEST_F(SettingsDialog, ExtendedAttributesFirstUseStoresTheDefaults) {
  NotFirstRun();
  Open();
  Texts shown;
  host.OnModal("CDlgExtAttributes", [&](Window& w) {
    auto& d = dynamic_cast<CDlgExtAttributes&>(w);
    // The texts are copied while the dialog is open; the checks run after it has ended.
    shown = {d.caption(), std::string(d.controls().Text(CDlgExtAttributes::kIdTimeInForce)),
             std::string(d.controls().Text(CDlgExtAttributes::kIdTriggerMethod)),
             std::string(d.controls().Text(CDlgExtAttributes::kIdIgnoreRTH)),
             std::string(d.controls().Text(CDlgExtAttributes::kIdRTHonly))};
    d.OnOK();
  });
  Click(S::kIdExtAttributes);
  EXPECT_EQ(shown, (Texts{"Ext.Attributes: Defaults", "DAY", "0", "0", "0"}));
  // Accepting the extended attributes stores them at once: the settings dialog itself has not been
  // closed here.
  EXPECT_EQ(StoredText("TIF"), "DAY");
  EXPECT_EQ(StoredText("OpenClose"), "O");
  EXPECT_EQ(StoredInt("Transmit"), 1);
  for (const char* flag :
       {"BlockOrder", "SweepToFill", "IgnoreRTH", "RTHonly", "Hidden", "TriggerMethod", "Origin"}) {
    EXPECT_EQ(StoredInt(flag), 0) << flag;
  }
  // ParentID is read but not written by this dialog, so accepting the defaults must not create it.
  EXPECT_FALSE(Stored("ParentID"));
}

TEST_F(SettingsDialog, ExtendedAttributesReachTheOrderTicket) {
  NotFirstRun();
  // These three are not typed in the dialog below. They have to travel from the store to the
  // ticket, while the time in force, trigger method and IgnoreRTH come from the trader's input.
  Store(cat::kAccount, "DU12345");
  Store(cat::kParentID, 77);
  Store(cat::kOCAType, 2);
  Open();
  host.OnModal("CDlgExtAttributes", [&](Window& w) {
    auto& d = dynamic_cast<CDlgExtAttributes&>(w);
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTimeInForce, "GTC"));
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTriggerMethod, "2"));
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdIgnoreRTH, "1"));
    d.OnOK();
  });
  Click(S::kIdExtAttributes);
  const OrderTicket& t = dialog.values().orderTicket;
  EXPECT_EQ(t.timeInForce, "GTC");
  EXPECT_EQ(t.extended.account, "DU12345");
  EXPECT_EQ(t.extended.parentId, 77);
  EXPECT_EQ(t.extended.triggerMethod, 2);
  // The field takes the digit 1 as text, the ticket holds it as a bool, and the store holds it as
  // an integer.
  EXPECT_TRUE(t.extended.ignoreRegularTradingHours);
  EXPECT_EQ(t.extended.ocaType, 2);
  EXPECT_EQ(StoredText("TIF"), "GTC");
  EXPECT_EQ(StoredInt("IgnoreRTH"), 1);
  EXPECT_EQ(StoredInt("ParentID"), 77);  // read, never rewritten
}

TEST_F(SettingsDialog, ExtendedAttributesRefusedOrCancelledChangeNothing) {
  NotFirstRun();
  Store(cat::kTIF, "GTC");
  Open();
  host.OnModal("CDlgExtAttributes", [&](Window& w) {
    auto& d = dynamic_cast<CDlgExtAttributes&>(w);
    // This text alone would be acceptable. Typed next to a bad trigger method, it shows that a
    // refusal keeps none of the fields, not even the good ones.
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTimeInForce, "IOC"));
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTriggerMethod, "last"));
    d.OnOK();  // refused: stays open
    EXPECT_FALSE(d.HasEnded());
    // The number is corrected first, so that the second refusal can come only from the accented
    // letter.
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTriggerMethod, "0"));
    ASSERT_TRUE(d.controls().Type(CDlgExtAttributes::kIdTimeInForce, "J\xc3\x9aR"));
    d.OnOK();  // refused: the broker takes no such text
    EXPECT_FALSE(d.HasEnded());
    d.OnCancel();
  });
  Click(S::kIdExtAttributes);
  EXPECT_EQ(
      prompter.Texts(),
      (Texts{"Please enter an integer.",
             "Time in force: please use plain letters, digits and signs only (ASCII); the broker "
             "refuses any other character."}));
  // The stored GTC is not copied into the ticket when the settings dialog opens. With the extended
  // dialog refused and then cancelled, the ticket keeps its default.
  EXPECT_EQ(dialog.values().orderTicket.timeInForce, "DAY");
  EXPECT_EQ(StoredText("TIF"), "GTC");
  EXPECT_FALSE(Stored("TriggerMethod"));
}

TEST_F(SettingsDialog, HelpButtonsOpenTheStoredAddresses) {
  NotFirstRun();
  Open();
  Click(S::kIdOnlineHelp);
  // The script presses the help button inside the extended attributes and leaves without accepting
  // them. The general help was opened first, which fixes the order of the list below.
  host.OnModal("CDlgExtAttributes", [](Window& w) {
    dynamic_cast<CDlgExtAttributes&>(w).controls().Act({CDlgExtAttributes::kIdApiWebHelp});
  });
  Click(S::kIdExtAttributes);
  EXPECT_EQ(browser.opened,
            (Texts{"https://interactivebrokers.github.io/tws-api/",
                   "https://interactivebrokers.github.io/tws-api/classIBApi_1_1Order.html"}));

  Store(cat::kHelpURL, "file:///opt/ibdocs/index.html");
  Store(cat::kDocURL, "https://desk.example/kestrun.pdf");
  // Opened again so that the addresses just stored are in force. The browser's list is not
  // cleared, so the new entries are at positions 2 and 3.
  Open();
  Click(S::kIdOnlineHelp);
  Click(S::kIdOnlineDoc);
  EXPECT_EQ(browser.opened[2], "file:///opt/ibdocs/index.html");
  EXPECT_EQ(browser.opened[3], "https://desk.example/kestrun.pdf");
}

TEST_F(SettingsDialog, GuideButtonFindsTheGuideShippedWithTheProgram) {
  NotFirstRun();
  // The spaces in the directory name are deliberate: a file address has to carry them as %20,
  // which is checked below.
  const auto root = std::filesystem::path(KESTRUN_TEST_OUTPUT_DIR) / "settings guide tree";
  std::filesystem::create_directories(root / "build" / "app");
  std::filesystem::create_directories(root / "docs");
  std::ofstream(root / "docs" / "user-guide.html") << "<html></html>";
  // The program directory is two levels below the root and docs lies beside build, so the guide is
  // found only by looking upwards from the program.
  dialog.SetProgramDirectory(root / "build" / "app");
  Open();
  Click(S::kIdOnlineDoc);
  // A fatal check, because the lines below index the first entry and would read past the end of an
  // empty list.
  ASSERT_EQ(browser.opened.size(), 1u);
  EXPECT_EQ(browser.opened[0].rfind("file://", 0), 0u);
  EXPECT_NE(browser.opened[0].find("settings%20guide%20tree/docs/user-guide.html"),
            std::string::npos);

  // A desktop without a viewer: the trader is told where the guide is.
  browser.opens = false;
  // The address is still handed to the browser, which reports failure. The prompt then carries
  // that same address, so the trader can open the guide by hand.
  Click(S::kIdOnlineDoc);
  ASSERT_EQ(browser.opened.size(), 2u);
  EXPECT_EQ(prompter.Texts(), (Texts{std::string(S::kGuideNoViewer) + browser.opened[1]}));
  browser.opens = true;

  dialog.SetProgramDirectory("/nonexistent/kestrun/bin");
  Click(S::kIdOnlineDoc);
  // Without a guide the browser is not asked at all, so the count stays at 2. The prompter was not
  // cleared, which is why the earlier message is still first in the list.
  EXPECT_EQ(browser.opened.size(), 2u);
  EXPECT_EQ(prompter.Texts(), (Texts{std::string(S::kGuideNoViewer) + browser.opened[1],
                                     std::string(S::kGuideMissing)}));
}

}  // namespace
}  // namespace kestrun
