// CRegistry over an in-memory store: encodings, key and value matching,
// key operations and roots.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "config/CRegistry.h"
#include "config/RegistryStore.h"

namespace kestrun {
namespace {

// The store's own calls take a root as a plain 32-bit number, so the enum is converted here for
// the reads and writes that bypass CRegistry.
constexpr auto kHKLM = static_cast<std::uint32_t>(RegRoot::LocalMachine);
constexpr const char* kSettings = "Software\\Kestrun1\\DefaultSettings";

// gtest builds a new fixture for each test, so each one starts with an empty store of its own.
// Tests write through reg and look at the result with Stored, or plant bytes with PutRaw and read
// them through reg; a matching mistake in encoder and decoder would otherwise cancel out.
class RegistryValues : public ::testing::Test {
 protected:
  void SetUp() override {
    // The root comes first because the key path is resolved under it. A failed ASSERT here makes
    // gtest skip the test body, so no test runs against the wrong key.
    ASSERT_TRUE(reg.SetRoot(RegRoot::LocalMachine));
    // A new store has no such key, and without true the open would fail with kFileNotFound.
    ASSERT_TRUE(reg.OpenKey(kSettings, true));
  }

  // The bytes and type as stored, straight from the store.
  StoredValue Stored(const std::string& name) const {
    auto value = store->ReadValue(kHKLM, kSettings, name);
    // A missing value becomes a default StoredValue, so the caller's comparison fails with a
    // readable message instead of dereferencing an empty result.
    return value ? *value : StoredValue{};
  }
  // A value as another tool might have left it.
  void PutRaw(const std::string& name, RegType type, const std::string& bytes) {
    // ASSERT in a helper returns from the helper only: the failure is recorded, but the calling
    // test goes on.
    ASSERT_EQ(store->WriteValue(kHKLM, kSettings, name, static_cast<std::uint32_t>(type), bytes),
              reg_error::kSuccess);
  }

  // Must stay above reg, which is built from *store: members are initialised in order of
  // declaration and destroyed in reverse.
  std::unique_ptr<RegistryStore> store = RegistryStore::InMemory();
  CRegistry reg{*store};
};

TEST_F(RegistryValues, IntegersAreFourByteLittleEndianBinary) {
  // Four different bytes make a swapped order visible: the low byte 04 has to come first.
  ASSERT_TRUE(reg.WriteInt("Qty", 0x01020304));
  EXPECT_EQ(Stored("Qty").type, static_cast<std::uint32_t>(RegType::Binary));
  EXPECT_EQ(Stored("Qty").bytes, std::string("\x04\x03\x02\x01", 4));
  EXPECT_EQ(reg.ReadInt("Qty", 0), 0x01020304);

  // In two's complement -2 is 0xfffffffe, stored low byte first as fe ff ff ff; reading it back
  // must restore the sign.
  ASSERT_TRUE(reg.WriteInt("TimeOffset", -2));
  EXPECT_EQ(Stored("TimeOffset").bytes, std::string("\xfe\xff\xff\xff", 4));
  EXPECT_EQ(reg.ReadInt("TimeOffset", 0), -2);
  EXPECT_EQ(reg.ValueType("TimeOffset"), RegType::Binary);
}

TEST_F(RegistryValues, DoublesAreEightByteLittleEndianIeee) {
  ASSERT_TRUE(reg.WriteDouble("StopPoints", 2.5));
  EXPECT_EQ(Stored("StopPoints").type, static_cast<std::uint32_t>(RegType::Binary));
  // 2.5 is 0x4004000000000000, so six zero bytes come first, then 04 and 40. The explicit length
  // is needed because a string built from the literal alone would end at its first zero byte.
  EXPECT_EQ(Stored("StopPoints").bytes, std::string("\0\0\0\0\0\0\x04\x40", 8));
  EXPECT_EQ(reg.ReadDouble("StopPoints", 0.0), 2.5);

  // -0.1 has no exact binary form, so exact equality shows that the eight bytes come back
  // unrounded.
  ASSERT_TRUE(reg.WriteDouble("Negative", -0.1));
  EXPECT_EQ(reg.ReadDouble("Negative", 0.0), -0.1);
}

TEST_F(RegistryValues, HandSetDwordReadsAsInteger) {
  ASSERT_TRUE(reg.WriteDword("Qty", 7));
  EXPECT_EQ(Stored("Qty").type, static_cast<std::uint32_t>(RegType::Dword));
  EXPECT_EQ(Stored("Qty").bytes, std::string("\x07\0\0\0", 4));
  EXPECT_EQ(reg.ReadInt("Qty", 2), 7);
  EXPECT_EQ(reg.ReadDouble("Qty", 1.5), 1.5);  // not 8 bytes
  EXPECT_EQ(reg.ReadString("Qty", "dflt"), "dflt");
}

// Numbers go by size alone, whatever the stored type; texts by type and size.
TEST_F(RegistryValues, ReadsFollowSizeForNumbersAndTypeForTexts) {
  // One row gives the three reads of the same stored bytes. The loop passes -1, -1.0 and "dflt" as
  // defaults, so those results mean that the read refused the value.
  struct Case {
    const char* what;
    RegType type;
    std::string bytes;
    std::int32_t as_int;
    double as_double;
    std::string as_text;
  };
  // The bytes 61 62 63 00 of "abc" read low byte first as the integer 0x00636261. Likewise
  // "1234567" and its zero fill eight bytes and read as a double, while f0 3f at the end of eight
  // bytes is 1.0.
  const Case cases[] = {
      {"3-char text is 4 bytes", RegType::String, std::string("abc\0", 4), 0x00636261, -1.0, "abc"},
      {"binary of 2 bytes", RegType::Binary, std::string("\x01\x02", 2), -1, -1.0, "dflt"},
      {"binary of 5 bytes", RegType::Binary, std::string("\x01\x02\x03\x04\x05", 5), -1, -1.0,
       "dflt"},
      {"binary of 8 bytes", RegType::Binary, std::string("\0\0\0\0\0\0\xf0\x3f", 8), -1, 1.0,
       "dflt"},
      {"expand string", RegType::ExpandString, std::string("%HOME%\0", 7), -1, -1.0, "%HOME%"},
      {"text without its zero", RegType::String, "plain", -1, -1.0, "plain"},
      {"empty binary", RegType::Binary, "", -1, -1.0, "dflt"},
      {"7-char text is 8 bytes", RegType::String, std::string("1234567\0", 8), -1,
       std::bit_cast<double>(0x0037363534333231ULL), "1234567"},
  };
  for (const Case& c : cases) {
    // All rows reuse the value name V, so the row's description is added to any failure message to
    // tell them apart.
    SCOPED_TRACE(c.what);
    PutRaw("V", c.type, c.bytes);
    EXPECT_EQ(reg.ReadInt("V", -1), c.as_int);
    EXPECT_EQ(reg.ReadDouble("V", -1.0), c.as_double);
    EXPECT_EQ(reg.ReadString("V", "dflt"), c.as_text);
    EXPECT_EQ(reg.ValueType("V"), c.type);
  }
}

TEST_F(RegistryValues, TextsUpTo254CharactersOnly) {
  const std::string longest(254, 'x');
  ASSERT_TRUE(reg.WriteString("OrderRef", longest));
  // The terminating zero is stored too: 254 characters take 255 bytes.
  EXPECT_EQ(Stored("OrderRef").bytes, longest + '\0');
  EXPECT_EQ(reg.ReadString("OrderRef", ""), longest);
  EXPECT_EQ(reg.LastError(), reg_error::kSuccess);

  ASSERT_TRUE(reg.WriteString("OrderRef", "kept"));
  EXPECT_FALSE(reg.WriteString("OrderRef", std::string(255, 'y')));
  EXPECT_NE(reg.LastError(), reg_error::kSuccess);
  // The refused write must not truncate, empty or replace the text stored before it.
  EXPECT_EQ(reg.ReadString("OrderRef", ""), "kept");

  // A longer text set by another tool is not read.
  PutRaw("Hand", RegType::String, std::string(255, 'z') + '\0');
  EXPECT_EQ(reg.ReadString("Hand", "dflt"), "dflt");
  PutRaw("Hand", RegType::String, std::string(254, 'z') + '\0');
  EXPECT_EQ(reg.ReadString("Hand", "dflt"), std::string(254, 'z'));
}

TEST_F(RegistryValues, MissingValuesAndKeysGiveDefaults) {
  EXPECT_EQ(reg.ReadInt("Qty", 2), 2);
  EXPECT_EQ(reg.ReadDouble("StopPoints", 2.0), 2.0);
  EXPECT_EQ(reg.ReadString("Symbol", "ES"), "ES");
  EXPECT_EQ(reg.ValueType("Symbol"), RegType::None);

  ASSERT_TRUE(reg.WriteInt("Qty", 9));
  // Deletes the key that reg still has open, so the calls below run with a current path whose key
  // no longer exists.
  ASSERT_TRUE(reg.DeleteKey(kSettings));
  EXPECT_EQ(reg.ReadInt("Qty", 2), 2);
  EXPECT_EQ(reg.ValueType("Qty"), RegType::None);
  // The current key is gone: writes fail instead of landing somewhere else.
  EXPECT_FALSE(reg.WriteInt("Qty", 3));
  EXPECT_EQ(reg.LastError(), reg_error::kFileNotFound);
  EXPECT_FALSE(reg.KeyExists(kSettings));
}

TEST_F(RegistryValues, KeyPathsAndValueNamesIgnoreLetterCase) {
  ASSERT_TRUE(reg.WriteInt("Qty", 5));
  // Opened with false, so success proves that the differently spelled path matched the existing
  // key and did not create a second one.
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\kestrun1\\defaultSETTINGS", false));
  EXPECT_EQ(reg.ReadInt("qTY", 0), 5);
  ASSERT_TRUE(reg.WriteInt("QTY", 6));  // the same value, keeping its first spelling
  const auto values = reg.Values(kSettings);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Qty");
  EXPECT_EQ(reg.ReadInt("Qty", 0), 6);
  EXPECT_TRUE(reg.KeyExists("software\\KESTRUN1"));
  // Only ASCII letters fold.
  ASSERT_TRUE(reg.WriteString("Ä", "upper"));
  EXPECT_EQ(reg.ReadString("ä", "none"), "none");
}

TEST_F(RegistryValues, NamesReachTheStoreOnlyAsData) {
  // If a name were pasted into an SQL statement, its quote and semicolon would end that statement
  // and start another. It must come back as an ordinary value name.
  const std::string name = "x'); DELETE FROM vals; --";
  const std::string key = "Software\\It's \"quoted\"; DROP TABLE keys";
  ASSERT_TRUE(reg.WriteInt("Qty", 4));
  ASSERT_TRUE(reg.WriteString(name, "safe"));
  EXPECT_EQ(reg.ReadString(name, ""), "safe");
  ASSERT_TRUE(reg.CreateKey(key));
  EXPECT_TRUE(reg.KeyExists(key));
  // CreateKey made the quoted key the current one, so the settings key has to be reopened before
  // Qty can be found.
  ASSERT_TRUE(reg.OpenKey(kSettings, false));
  EXPECT_EQ(reg.ReadInt("Qty", 0), 4);
}

TEST_F(RegistryValues, KeysExistWithoutValues) {
  ASSERT_TRUE(reg.CreateKey("Software\\Kestrun2\\Connect"));
  EXPECT_EQ(reg.CurrentKeyPath(), "Software\\Kestrun2\\Connect");
  EXPECT_TRUE(reg.KeyExists("Software\\Kestrun2\\Connect"));
  EXPECT_TRUE(reg.KeyExists("Software\\Kestrun2"));  // the keys above come with it
  EXPECT_TRUE(reg.Values("Software\\Kestrun2\\Connect").empty());
  // SubKeys gives the names of direct children without their path. Kestrun1 is there because SetUp
  // created the settings key.
  EXPECT_EQ(reg.SubKeys("Software"), (std::vector<std::string>{"Kestrun1", "Kestrun2"}));
  EXPECT_EQ(reg.SubKeys("Software\\Kestrun2"), (std::vector<std::string>{"Connect"}));
  ASSERT_TRUE(reg.OpenKey("Software\\Kestrun2\\Connect", false));  // still opens
}

TEST_F(RegistryValues, OpenKeyRules) {
  EXPECT_FALSE(reg.OpenKey("Software\\Kestrun7\\DefaultSettings", false));
  EXPECT_EQ(reg.LastError(), reg_error::kFileNotFound);
  EXPECT_EQ(reg.CurrentKeyPath(), kSettings);  // a failed open leaves the current key
  EXPECT_FALSE(reg.KeyExists("Software\\Kestrun7\\DefaultSettings"));  // and creates nothing

  ASSERT_TRUE(reg.OpenKey("Software\\Kestrun7\\DefaultSettings", true));
  EXPECT_EQ(reg.LastError(), reg_error::kSuccess);
  EXPECT_EQ(reg.CurrentKeyPath(), "Software\\Kestrun7\\DefaultSettings");

  // The limit applies to one name between backslashes, not to the path: the path accepted below is
  // 9 + 255 = 264 characters long.
  EXPECT_FALSE(reg.CreateKey("Software\\" + std::string(256, 'k')));  // a key name is at most 255
  EXPECT_EQ(reg.LastError(), reg_error::kInvalidParameter);
  EXPECT_TRUE(reg.CreateKey("Software\\" + std::string(255, 'k')));

  // An empty path stands for the root itself, which always opens.
  EXPECT_TRUE(reg.OpenKey("", false));
  EXPECT_EQ(reg.CurrentKeyPath(), "");
  EXPECT_FALSE(reg.WriteInt("OnTheRoot", 1));  // values live in keys, not on a root
  EXPECT_EQ(reg.ReadInt("OnTheRoot", 3), 3);
}

TEST_F(RegistryValues, DeleteKeyTakesSubkeysAndValuesOnly) {
  ASSERT_TRUE(reg.WriteInt("Qty", 5));
  ASSERT_TRUE(reg.CreateKey("Software\\Kestrun1\\LastOrders\\Deeper\\Deepest"));
  // Writes go to the key created last, so Deep lands in Deepest and the next Qty in Kestrun10, not
  // in the settings key.
  ASSERT_TRUE(reg.WriteInt("Deep", 1));
  ASSERT_TRUE(reg.CreateKey("Software\\Kestrun10\\DefaultSettings"));  // shares a prefix
  ASSERT_TRUE(reg.WriteInt("Qty", 10));
  ASSERT_TRUE(reg.CreateKey("Software\\Kestrun1-copy"));

  // Matching has to stop at a whole key name. Kestrun10 and Kestrun1-copy begin with the same
  // letters, and a plain prefix test would delete them as well.
  EXPECT_TRUE(reg.DeleteKey("software\\KESTRUN1"));
  EXPECT_EQ(reg.LastError(), reg_error::kSuccess);
  EXPECT_FALSE(reg.KeyExists("Software\\Kestrun1"));
  EXPECT_FALSE(reg.KeyExists(kSettings));
  EXPECT_FALSE(reg.KeyExists("Software\\Kestrun1\\LastOrders\\Deeper\\Deepest"));
  EXPECT_TRUE(reg.KeyExists("Software\\Kestrun1-copy"));
  ASSERT_TRUE(reg.OpenKey("Software\\Kestrun10\\DefaultSettings", false));
  EXPECT_EQ(reg.ReadInt("Qty", 0), 10);

  // A value does not come back with a new key of the same name.
  ASSERT_TRUE(reg.CreateKey(kSettings));
  EXPECT_EQ(reg.ReadInt("Qty", 2), 2);

  EXPECT_TRUE(reg.DeleteKey("Software\\NeverThere"));  // missing counts as deleted
  EXPECT_FALSE(reg.DeleteKey(""));                     // never a whole root
}

TEST_F(RegistryValues, DeleteValue) {
  ASSERT_TRUE(reg.WriteInt("Qty", 5));
  EXPECT_TRUE(reg.DeleteValue("QTY"));
  EXPECT_EQ(reg.ValueType("Qty"), RegType::None);
  // Unlike DeleteKey, deleting a value that is already gone is reported as a failure.
  EXPECT_FALSE(reg.DeleteValue("Qty"));
  EXPECT_EQ(reg.LastError(), reg_error::kFileNotFound);
}

TEST_F(RegistryValues, SetRootAcceptsOnlyPredefinedRoots) {
  CRegistry fresh(*store);
  EXPECT_EQ(fresh.Root(), RegRoot::CurrentUser);
  EXPECT_EQ(fresh.CurrentKeyPath(), "");
  for (const std::uint32_t refused : {0u, 0x80000004u, 0x80000005u, 0x7fffffffu, 1u}) {
    EXPECT_FALSE(fresh.SetRoot(refused)) << refused;
    EXPECT_EQ(fresh.Root(), RegRoot::CurrentUser);
  }
  // CurrentUser comes last because it is the starting root; only after another root does setting
  // it prove a change.
  for (const RegRoot root :
       {RegRoot::ClassesRoot, RegRoot::LocalMachine, RegRoot::Users, RegRoot::CurrentUser}) {
    EXPECT_TRUE(fresh.SetRoot(static_cast<std::uint32_t>(root)));
    EXPECT_EQ(fresh.Root(), root);
  }
}

TEST_F(RegistryValues, RootsAreSeparate) {
  ASSERT_TRUE(reg.WriteInt("Qty", 5));
  CRegistry user(*store);  // HKEY_CURRENT_USER
  EXPECT_FALSE(user.KeyExists(kSettings));
  // The optional root argument looks under another root and leaves the object's own root as it
  // was.
  EXPECT_TRUE(user.KeyExists(kSettings, RegRoot::LocalMachine));
  EXPECT_FALSE(reg.KeyExists(kSettings, RegRoot::Users));
  ASSERT_TRUE(user.OpenKey(kSettings, true));
  // The same path now exists under both roots, and the default 2 shows that the 5 under
  // LocalMachine does not leak through.
  EXPECT_EQ(user.ReadInt("Qty", 2), 2);
  ASSERT_TRUE(user.WriteInt("Qty", 8));
  EXPECT_EQ(reg.ReadInt("Qty", 0), 5);
  ASSERT_TRUE(user.DeleteKey("Software"));
  EXPECT_EQ(reg.ReadInt("Qty", 0), 5);
}

TEST_F(RegistryValues, PathsToleratesStrayBackslashes) {
  ASSERT_TRUE(reg.WriteInt("Qty", 5));
  ASSERT_TRUE(reg.OpenKey("\\Software\\\\Kestrun1\\DefaultSettings\\", false));
  // Leading, doubled and trailing backslashes are dropped, so the current path reads as if it had
  // been given cleanly.
  EXPECT_EQ(reg.CurrentKeyPath(), kSettings);
  EXPECT_EQ(reg.ReadInt("Qty", 0), 5);
}

}  // namespace
}  // namespace kestrun
