// The value catalogue: names, name patterns, defaults and the typed readers.
#include <gtest/gtest.h>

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

TEST_F(Catalogue, EmptyStoreReadsEveryDefault) {
  for (const cat::ValueSpec& entry : cat::kAllValues) {
    SCOPED_TRACE(entry.name);
    const std::string name = cat::ValueName(entry.name, entry.form, TwsIndex::Tws2, 3);
    switch (entry.kind) {
      case cat::Kind::Text:
        EXPECT_EQ(reg.ReadString(name, "?"), "?");
        break;
      case cat::Kind::Integer:
        EXPECT_EQ(reg.ReadInt(name, -99), -99);
        break;
      case cat::Kind::Double:
        EXPECT_EQ(reg.ReadDouble(name, -99.0), -99.0);
        break;
    }
  }
  EXPECT_EQ(cat::ReadSetting(reg, cat::kSymbol), "ES");
  EXPECT_EQ(cat::ReadSetting(reg, cat::kExpiry), "200603");
  EXPECT_EQ(cat::ReadSetting(reg, cat::kITS), "time.nist.gov");
  EXPECT_EQ(cat::ReadSetting(reg, cat::kMultiplier), "");
  EXPECT_EQ(cat::ReadSetting(reg, cat::kQty), 2);
  EXPECT_EQ(cat::ReadSetting(reg, cat::kPeakVol), 2500);
  EXPECT_EQ(cat::ReadSetting(reg, cat::kEODh), 16);
  EXPECT_EQ(cat::ReadSetting(reg, cat::kActivThres), 4000);
  EXPECT_EQ(cat::ReadSetting(reg, cat::kLimitPoints3), 2.0);
  EXPECT_TRUE(cat::ReadFlag(reg, cat::kRegInit));
  EXPECT_FALSE(cat::ReadFlag(reg, cat::kPaperTrade));
  EXPECT_EQ(cat::ReadSetting(reg, cat::kPort, cat::ConnectName(cat::kPort.name, 2)), 7496);
  EXPECT_TRUE(cat::ReadFlag(reg, cat::kEntrySig));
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
