// kestrun-reg, run as a function over an in-memory store.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/CRegistry.h"
#include "config/RegistryStore.h"
#include "tools/kestrun-reg/RegTool.h"

namespace kestrun {
namespace {

constexpr const char* kSettings = "Software\\Kestrun1\\DefaultSettings";

class RegTool : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& args) {
    out.str("");
    err.str("");
    store_opened = false;
    return RunRegTool(args, out, err, [this] {
      store_opened = true;
      return store.get();
    });
  }

  CRegistry Settings(RegRoot root = RegRoot::LocalMachine) {
    CRegistry reg(*store);
    reg.SetRoot(root);
    reg.OpenKey(kSettings, true);
    return reg;
  }

  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  std::ostringstream out;
  std::ostringstream err;
  bool store_opened = false;
};

TEST_F(RegTool, SetWritesWhatTheProgramReads) {
  ASSERT_EQ(Run({"set", kSettings, "Qty", "--int", "-5"}), kRegToolOk) << err.str();
  ASSERT_EQ(Run({"set", kSettings, "StopPoints", "--double", "1.75"}), kRegToolOk) << err.str();
  ASSERT_EQ(Run({"set", kSettings, "Symbol", "--string", "NQ"}), kRegToolOk) << err.str();
  ASSERT_EQ(Run({"set", kSettings, "PeakVol", "--dword", "0x10"}), kRegToolOk) << err.str();
  EXPECT_EQ(out.str(), "");

  CRegistry reg = Settings();
  EXPECT_EQ(reg.ValueType("Qty"), RegType::Binary);
  EXPECT_EQ(reg.ReadInt("Qty", 0), -5);
  EXPECT_EQ(reg.ValueType("StopPoints"), RegType::Binary);
  EXPECT_EQ(reg.ReadDouble("StopPoints", 0.0), 1.75);
  EXPECT_EQ(reg.ReadString("Symbol", ""), "NQ");
  EXPECT_EQ(reg.ValueType("PeakVol"), RegType::Dword);
  EXPECT_EQ(reg.ReadInt("PeakVol", 0), 16);

  ASSERT_EQ(Run({"get", "software\\kestrun1\\defaultsettings", "qty"}), kRegToolOk);
  EXPECT_EQ(out.str(), "-5\n");
  ASSERT_EQ(Run({"get", kSettings, "StopPoints"}), kRegToolOk);
  EXPECT_EQ(out.str(), "1.75\n");
  ASSERT_EQ(Run({"get", kSettings, "Symbol"}), kRegToolOk);
  EXPECT_EQ(out.str(), "NQ\n");
}

TEST_F(RegTool, ListAndExportShowTypesAndDecodedValues) {
  CRegistry reg = Settings();
  reg.WriteInt("Qty", 2);
  reg.WriteDouble("StopPoints", 2.0);
  reg.WriteString("Symbol", "E\"S\\");
  reg.WriteDword("Hand", 4000000000u);
  reg.CreateKey("Software\\Kestrun1\\DefaultSettings\\Inner");
  reg.CreateKey("Software\\Kestrun1\\Connect");
  CRegistry user = Settings(RegRoot::CurrentUser);
  user.WriteInt("UserOnly", 1);

  ASSERT_EQ(Run({"list", kSettings}), kRegToolOk) << err.str();
  EXPECT_EQ(out.str(),
            "HKEY_LOCAL_MACHINE\\Software\\Kestrun1\\DefaultSettings\n"
            "  Inner\\\n"
            "  Hand = REG_DWORD 4000000000 (hex 00 28 6b ee)\n"
            "  Qty = REG_BINARY int 2 (hex 02 00 00 00)\n"
            "  StopPoints = REG_BINARY double 2 (hex 00 00 00 00 00 00 00 40)\n"
            "  Symbol = REG_SZ \"E\\\"S\\\\\"\n");

  ASSERT_EQ(Run({"list"}), kRegToolOk);
  EXPECT_EQ(out.str(), "HKEY_LOCAL_MACHINE\n  Software\\\n");

  ASSERT_EQ(Run({"export"}), kRegToolOk);
  const std::string text = out.str();
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Kestrun1\\Connect]\n\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Kestrun1\\DefaultSettings]\n"
                      "Hand = REG_DWORD 4000000000 (hex 00 28 6b ee)\n"
                      "Qty = REG_BINARY int 2 (hex 02 00 00 00)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Kestrun1\\DefaultSettings\\Inner]\n"),
            std::string::npos);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Kestrun1\\DefaultSettings]\n"
                      "UserOnly = REG_BINARY int 1 (hex 01 00 00 00)\n"),
            std::string::npos)
      << text;
  ASSERT_EQ(Run({"--root", "HKCU", "export"}), kRegToolOk);
  EXPECT_EQ(out.str().find("HKEY_LOCAL_MACHINE"), std::string::npos);
}

TEST_F(RegTool, RootOptionAndRootInTheKey) {
  ASSERT_EQ(Run({"--root", "HKEY_CURRENT_USER", "set", kSettings, "Qty", "--int", "3"}),
            kRegToolOk);
  EXPECT_FALSE(Settings().ValueType("Qty") == RegType::Binary);
  EXPECT_EQ(Settings(RegRoot::CurrentUser).ReadInt("Qty", 0), 3);
  ASSERT_EQ(Run({"get", std::string("HKEY_CURRENT_USER\\") + kSettings, "Qty"}), kRegToolOk);
  EXPECT_EQ(out.str(), "3\n");
  EXPECT_EQ(Run({"get", kSettings, "Qty"}), kRegToolNotFound);  // not under HKEY_LOCAL_MACHINE
}

TEST_F(RegTool, Delete) {
  CRegistry reg = Settings();
  reg.WriteInt("Qty", 2);
  reg.WriteInt("Keep", 1);
  ASSERT_EQ(Run({"delete", kSettings, "qty"}), kRegToolOk);
  EXPECT_EQ(reg.ValueType("Qty"), RegType::None);
  EXPECT_EQ(reg.ReadInt("Keep", 0), 1);
  EXPECT_EQ(Run({"delete", kSettings, "Qty"}), kRegToolNotFound);
  EXPECT_NE(err.str().find("no such value: Qty"), std::string::npos) << err.str();
  ASSERT_EQ(Run({"delete", "Software\\Kestrun1"}), kRegToolOk);
  EXPECT_FALSE(reg.KeyExists("Software\\Kestrun1"));
  EXPECT_EQ(Run({"delete", "Software\\Kestrun1"}), kRegToolNotFound);
  EXPECT_NE(err.str().find("no such key: HKEY_LOCAL_MACHINE\\Software\\Kestrun1"),
            std::string::npos);
}

TEST_F(RegTool, BadArgumentsAndMissingThings) {
  Settings().WriteInt("Qty", 2);
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string message;
  };
  const std::string key = kSettings;
  const Case cases[] = {
      {{}, kRegToolUsage, "no command"},
      {{"frobnicate"}, kRegToolUsage, "unknown command frobnicate"},
      {{"list", "--verbose"}, kRegToolUsage, "unknown option --verbose"},
      {{"--root", "HKEY_NOWHERE", "list"}, kRegToolUsage, "unknown root HKEY_NOWHERE"},
      {{"--root"}, kRegToolUsage, "needs a value"},
      {{"get", key}, kRegToolUsage, "wrong number of arguments"},
      {{"export", "extra"}, kRegToolUsage, "wrong number of arguments"},
      {{"set", key, "Qty"}, kRegToolUsage, "set needs one of"},
      {{"set", key, "Qty", "--int", "12x"}, kRegToolUsage, "not a 32-bit integer: 12x"},
      {{"set", key, "Qty", "--int", ""}, kRegToolUsage, "not a 32-bit integer"},
      {{"set", key, "Qty", "--int", "2147483648"}, kRegToolUsage, "not a 32-bit integer"},
      {{"set", key, "Qty", "--int", "+3"}, kRegToolUsage, "not a 32-bit integer"},
      {{"set", key, "Qty", "--int", "1", "--dword", "1"}, kRegToolUsage, "only one of"},
      {{"set", key, "X", "--double", "1,5"}, kRegToolUsage, "not a number: 1,5"},
      {{"set", key, "X", "--double", "nan"}, kRegToolUsage, "not a number"},
      {{"set", key, "X", "--double", "1e400"}, kRegToolUsage, "not a number"},
      {{"set", key, "X", "--dword", "-1"}, kRegToolUsage, "not an unsigned 32-bit number"},
      {{"set", key, "X", "--string", std::string(255, 'a')}, kRegToolUsage, "longer than 254"},
      {{"set", "", "X", "--int", "1"}, kRegToolUsage, "give a key"},
      {{"get", key, "Qty", "--int", "1"}, kRegToolUsage, "set only"},
      {{"get", "Software\\Nope", "Qty"},
       kRegToolNotFound,
       "no such key: HKEY_LOCAL_MACHINE\\Software\\Nope"},
      {{"get", key, "Nope"}, kRegToolNotFound, "no such value: Nope in HKEY_LOCAL_MACHINE\\" + key},
      {{"list", "Software\\Nope"}, kRegToolNotFound, "no such key"},
      {{"delete", "Software\\Nope", "Qty"}, kRegToolNotFound, "no such key"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& arg : c.args) joined += "[" + arg.substr(0, 20) + "]";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Run(c.args), c.exit_code);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  // Nothing was written by any of them.
  EXPECT_EQ(Settings().Values(kSettings).size(), 1u);
  EXPECT_EQ(Settings().ReadInt("Qty", 0), 2);
}

TEST_F(RegTool, HelpNeedsNoStore) {
  EXPECT_EQ(Run({"--help"}), kRegToolOk);
  EXPECT_NE(out.str().find("Usage: kestrun-reg"), std::string::npos);
  EXPECT_FALSE(store_opened);
  EXPECT_EQ(Run({"get", "K"}), kRegToolUsage);
  EXPECT_FALSE(store_opened);
}

TEST_F(RegTool, RefusesAStoreThatFellBack) {
  std::ostringstream ignored;
  store = RegistryStore::OpenFile("", ignored);  // no location: runs in memory
  EXPECT_EQ(Run({"set", kSettings, "Qty", "--int", "3"}), kRegToolNotFound);
  EXPECT_NE(err.str().find("cannot be used"), std::string::npos);
}

TEST_F(RegTool, OptionValuesMayLookLikeOptions) {
  ASSERT_EQ(Run({"set", kSettings, "OrderRef", "--string", "--int"}), kRegToolOk) << err.str();
  EXPECT_EQ(Settings().ReadString("OrderRef", ""), "--int");
  ASSERT_EQ(Run({"set", "--string=a=b", "--", kSettings, "-odd"}), kRegToolOk) << err.str();
  EXPECT_EQ(Settings().ReadString("-odd", ""), "a=b");
}

}  // namespace
}  // namespace kestrun
