// The value catalogue: names, name patterns, defaults and the typed readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <set>
#include <string>

#include "config/CRegistry.h"
#include "config/Catalogue.h"
#include "config/RegistryStore.h"

namespace kestrun {
namespace {

namespace cat = catalogue;

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.SetRoot(RegRoot::LocalMachine);
    ASSERT_TRUE(reg.OpenKey(cat::SessionKey("1", cat::Key::DefaultSettings), true));
  }
  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  CRegistry reg{*store};
};

TEST(CatalogueNames, KeyPathsAndValueNames) {
  EXPECT_EQ(cat::SessionKey("1", cat::Key::DefaultSettings), "Software\\Kestrun1\\DefaultSettings");
  EXPECT_EQ(cat::SessionKey(12, cat::Key::Connect), "Software\\Kestrun12\\Connect");
  EXPECT_EQ(cat::SessionKey(-3, cat::Key::LastOrders), "Software\\Kestrun-3\\LastOrders");
  EXPECT_EQ(cat::SessionRoot("2"), "Software\\Kestrun2");

  EXPECT_EQ(cat::ConnectName("Port", 1), "Port1");
  EXPECT_EQ(cat::ConnectName(cat::kIP.name, TwsIndex::Tws1), "IP0");
  EXPECT_EQ(cat::ValueName(cat::kNumShares, TwsIndex::Tws3), "NumShares2");
  EXPECT_EQ(cat::LastOrderId(TwsIndex::Tws2), "LastOrderId_tws2");
  EXPECT_EQ(cat::LastStopOrderId(2, TwsIndex::Tws3), "LastStopOrderId2_tws3");
  EXPECT_EQ(cat::LastLimitOrderId(1, TwsIndex::Tws1), "LastLimitOrderId1_tws1");
  EXPECT_EQ(cat::LastEntryOCATws(TwsIndex::Tws2), "LastEntryOCATws2");
  EXPECT_EQ(cat::LastOCA(3, TwsIndex::Tws1), "LastOCA3_tws1");
  EXPECT_EQ(cat::OrigStopPrice1(TwsIndex::Tws3), "OrigStopPrice1_tws3");
  EXPECT_EQ(cat::OrigStopPrice(TwsIndex::Tws3), "OrigStopPrice_tws3");
  EXPECT_EQ(cat::ValueName(cat::kQty, TwsIndex::Tws3, 2), "Qty");
}

// Two entries that fold to one stored name would share a value.
TEST(CatalogueNames, NamesAreUniqueWithinTheirKey) {
  std::set<std::pair<cat::Key, std::string>> seen;
  for (const cat::ValueSpec& entry : cat::kAllValues) {
    EXPECT_TRUE(seen.insert({entry.key, FoldCase(entry.name)}).second) << entry.name;
  }
  EXPECT_EQ(cat::Find(cat::Key::DefaultSettings, "limitcts")->default_from, &cat::kQty);
  EXPECT_EQ(cat::Find(cat::Key::Connect, "Qty"), nullptr);
  EXPECT_EQ(cat::Find(cat::Key::Connect, "port")->int_default, 7496);
}

// Every value of the catalogue read from an empty store, through the
// catalogue's own readers, gives the default the settings have always had.
TEST_F(Catalogue, EmptyStoreReadsEveryDefault) {
  struct Expected {
    cat::Key key;
    const char* name;
    const char* value;  // as text: integers in decimal, doubles as %g
  };
  const Expected expected[] = {
      {cat::Key::DefaultSettings, "RegInit", "1"},
      {cat::Key::DefaultSettings, "TickerId", "1"},
      {cat::Key::DefaultSettings, "Symbol", "ES"},
      {cat::Key::DefaultSettings, "Type", "FUT"},
      {cat::Key::DefaultSettings, "Expiry", "200603"},
      {cat::Key::DefaultSettings, "Multiplier", ""},
      {cat::Key::DefaultSettings, "Exchange", "CME"},  // the exchange by its current name
      {cat::Key::DefaultSettings, "PrimExch", ""},
      {cat::Key::DefaultSettings, "Qty", "2"},
      {cat::Key::DefaultSettings, "OrdType", "MKT"},
      {cat::Key::DefaultSettings, "Transmit", "1"},
      {cat::Key::DefaultSettings, "ITS", "time.nist.gov"},
      {cat::Key::DefaultSettings, "AutoStop", "1"},
      {cat::Key::DefaultSettings, "AutoLimit", "1"},
      {cat::Key::DefaultSettings, "AutoTrail", "1"},
      {cat::Key::DefaultSettings, "PopupStatus", "0"},
      {cat::Key::DefaultSettings, "StopPoints", "2"},
      {cat::Key::DefaultSettings, "LimitPoints", "2"},
      {cat::Key::DefaultSettings, "LimitPoints2", "2"},
      {cat::Key::DefaultSettings, "LimitPoints3", "2"},
      {cat::Key::DefaultSettings, "LimitCts", "2"},  // the value of Qty
      {cat::Key::DefaultSettings, "LimitCts2", "0"},
      {cat::Key::DefaultSettings, "LimitCts3", "0"},
      {cat::Key::DefaultSettings, "FractExits", "0"},
      {cat::Key::DefaultSettings, "HeldExits", "0"},
      {cat::Key::DefaultSettings, "LowVol", "0"},
      {cat::Key::DefaultSettings, "PeakVol", "2500"},
      {cat::Key::DefaultSettings, "VolAlerts", "1"},
      {cat::Key::DefaultSettings, "PaperTrade", "0"},
      {cat::Key::DefaultSettings, "AutoClose", "1"},
      {cat::Key::DefaultSettings, "EODh", "16"},
      {cat::Key::DefaultSettings, "EODm", "10"},
      {cat::Key::DefaultSettings, "TimeOffset", "0"},
      {cat::Key::DefaultSettings, "OCAType", "1"},
      {cat::Key::DefaultSettings, "Verbose", "0"},
      {cat::Key::DefaultSettings, "Debug", "0"},
      {cat::Key::DefaultSettings, "TIF", "DAY"},
      {cat::Key::DefaultSettings, "OCA", ""},
      {cat::Key::DefaultSettings, "Account", ""},
      {cat::Key::DefaultSettings, "OpenClose", "O"},
      {cat::Key::DefaultSettings, "Origin", "0"},
      {cat::Key::DefaultSettings, "OrderRef", ""},
      {cat::Key::DefaultSettings, "ParentID", "0"},
      {cat::Key::DefaultSettings, "BlockOrder", "0"},
      {cat::Key::DefaultSettings, "SweepToFill", "0"},
      {cat::Key::DefaultSettings, "IgnoreRTH", "0"},
      {cat::Key::DefaultSettings, "RTHonly", "0"},
      {cat::Key::DefaultSettings, "Hidden", "0"},
      {cat::Key::DefaultSettings, "TriggerMethod", "0"},
      {cat::Key::DefaultSettings, "NumIBAccs", "0"},
      {cat::Key::DefaultSettings, "ClearAll", "0"},
      {cat::Key::DefaultSettings, "WinOnTop", "0"},
      {cat::Key::DefaultSettings, "AutoRetMKT", "1"},
      {cat::Key::DefaultSettings, "AdvMktDepth", "0"},
      {cat::Key::DefaultSettings, "WLeft", "0"},
      {cat::Key::DefaultSettings, "WTop", "0"},
      {cat::Key::DefaultSettings, "INFOleft", "50"},
      {cat::Key::DefaultSettings, "INFOtop", "50"},
      {cat::Key::DefaultSettings, "DOMleft", "50"},
      {cat::Key::DefaultSettings, "DOMtop", "50"},
      {cat::Key::DefaultSettings, "DOMrec", "1"},
      {cat::Key::DefaultSettings, "ActivThres", "4000"},
      {cat::Key::DefaultSettings, "HelpURL", "https://interactivebrokers.github.io/tws-api/"},
      {cat::Key::DefaultSettings, "ApiWebHelpURL",
       "https://interactivebrokers.github.io/tws-api/classIBApi_1_1Order.html"},
      {cat::Key::DefaultSettings, "DocURL", ""},
      {cat::Key::DefaultSettings, "KeyLongEntry", "F2"},
      {cat::Key::DefaultSettings, "KeyShortEntry", "F3"},
      {cat::Key::DefaultSettings, "KeyLongExit", "F4"},
      {cat::Key::DefaultSettings, "KeyShortExit", "F5"},
      {cat::Key::DefaultSettings, "KeyReverseLong", "F6"},
      {cat::Key::DefaultSettings, "KeyReverseShort", "F7"},
      {cat::Key::DefaultSettings, "KeyCancel", "F8"},
      {cat::Key::DefaultSettings, "KeyRefresh", "F9"},
      {cat::Key::DefaultSettings, "KeyFlattenAll", "F12"},
      {cat::Key::DefaultSettings, "NotifyFills", "0"},
      {cat::Key::DefaultSettings, "NotifyStopOuts", "0"},
      {cat::Key::DefaultSettings, "NotifyRefusals", "1"},
      {cat::Key::DefaultSettings, "NotifyLostLinks", "1"},
      {cat::Key::DefaultSettings, "RecordMarketData", "0"},
      {cat::Key::DefaultSettings, "SizePreset1", "1"},
      {cat::Key::DefaultSettings, "SizePreset2", "2"},
      {cat::Key::DefaultSettings, "SizePreset3", "5"},
      {cat::Key::Connect, "IP", ""},
      {cat::Key::Connect, "Port", "7496"},
      {cat::Key::Connect, "ClientID", "0"},
      {cat::Key::Connect, "NumShares", "0"},
      {cat::Key::LastOrders, "LastAction", ""},
      {cat::Key::LastOrders, "EntrySig", "1"},
      {cat::Key::LastOrders, "AccountEntrySig", "1"},  // the shared flag's default
      {cat::Key::LastOrders, "LastOrderId", "0"},
      {cat::Key::LastOrders, "LastStopOrderId", "0"},
      {cat::Key::LastOrders, "LastLimitOrderId", "0"},
      {cat::Key::LastOrders, "LastCloseOrderId", "0"},
      {cat::Key::LastOrders, "LastEntryOCA", ""},
      {cat::Key::LastOrders, "LastOCA", ""},
      {cat::Key::LastOrders, "OrigStopPrice1", "0"},
      {cat::Key::LastOrders, "OrigStopPrice", "0"},
      {cat::Key::LastOrders, "LastEntryPrice", "0"},
      {cat::Key::LastOrders, "NumFilled", "0"},
  };
  for (const cat::ValueSpec& entry : cat::kAllValues) {
    SCOPED_TRACE(entry.name);
    const Expected* want = nullptr;
    for (const Expected& e : expected) {
      if (e.key == entry.key && entry.name == e.name) want = &e;
    }
    ASSERT_NE(want, nullptr) << "no default written down for this value";
    ASSERT_TRUE(reg.OpenKey(cat::SessionKey("1", entry.key), true));
    const std::string name = cat::ValueName(entry.name, entry.form, TwsIndex::Tws2, 3);
    std::string read;
    switch (entry.kind) {
      case cat::Kind::Text:
        read = cat::ReadSetting(
            reg, cat::TextSpec{entry.name, entry.key, entry.form, entry.text_default}, name);
        break;
      case cat::Kind::Integer:
        read = std::to_string(
            cat::ReadSetting(reg,
                             cat::IntSpec{entry.name, entry.key, entry.form, entry.int_default,
                                          entry.flag, entry.default_from},
                             name));
        break;
      case cat::Kind::Double: {
        char text[32];
        std::snprintf(
            text, sizeof text, "%g",
            cat::ReadSetting(
                reg, cat::DoubleSpec{entry.name, entry.key, entry.form, entry.double_default},
                name));
        read = text;
        break;
      }
    }
    EXPECT_EQ(read, want->value);
  }
  EXPECT_EQ(std::size(expected), cat::kAllValues.size());  // none written down twice or left over
  ASSERT_TRUE(reg.OpenKey(cat::SessionKey("1", cat::Key::DefaultSettings), false));
  EXPECT_TRUE(cat::ReadFlag(reg, cat::kRegInit));
  EXPECT_FALSE(cat::ReadFlag(reg, cat::kPaperTrade));
}

TEST_F(Catalogue, LimitCtsFollowsQty) {
  EXPECT_EQ(cat::ReadSetting(reg, cat::kLimitCts), 2);
  ASSERT_TRUE(cat::WriteSetting(reg, cat::kQty, 5));
  EXPECT_EQ(cat::ReadSetting(reg, cat::kLimitCts), 5);
  ASSERT_TRUE(cat::WriteSetting(reg, cat::kLimitCts, 3));
  EXPECT_EQ(cat::ReadSetting(reg, cat::kLimitCts), 3);
  EXPECT_EQ(cat::ReadSetting(reg, cat::kLimitCts2), 0);  // the others do not follow
}

TEST_F(Catalogue, TypedWritesUseTheStoredEncodings) {
  ASSERT_TRUE(cat::WriteSetting(reg, cat::kStopPoints, 1.5));
  ASSERT_TRUE(cat::WriteFlag(reg, cat::kAutoTrail, false));
  ASSERT_TRUE(cat::WriteSetting(reg, cat::kSymbol, "NQ"));
  EXPECT_EQ(reg.ValueType("StopPoints"), RegType::Binary);
  EXPECT_EQ(reg.ValueType("AutoTrail"), RegType::Binary);
  EXPECT_EQ(reg.ValueType("Symbol"), RegType::String);
  EXPECT_EQ(cat::ReadSetting(reg, cat::kStopPoints), 1.5);
  EXPECT_FALSE(cat::ReadFlag(reg, cat::kAutoTrail));
  // Any non-zero value counts as set.
  ASSERT_TRUE(reg.WriteDword("AutoTrail", 7));
  EXPECT_TRUE(cat::ReadFlag(reg, cat::kAutoTrail));

  ASSERT_TRUE(reg.OpenKey(cat::SessionKey("1", cat::Key::LastOrders), true));
  const std::string name = cat::LastStopOrderId(2, TwsIndex::Tws3);
  ASSERT_TRUE(cat::WriteSetting(reg, cat::kLastStopOrderId, name, 1234));
  EXPECT_EQ(cat::ReadSetting(reg, cat::kLastStopOrderId, "laststoporderid2_TWS3"), 1234);
}

}  // namespace
}  // namespace kestrun
