// What the store holds at the moment each order's bytes leave for the
// console: a program killed right then must find the order's id on restart
// (entries and exits), and a closing order must already have cleared the
// entry it replaces. The store is a settings file, read at that moment
// through a connection of its own: what it sees is committed.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "broker/wire/Frame.h"
#include "broker/wire/ServerDecode.h"
#include "tests/trading/TradingWorld.h"

namespace kestrun {
namespace {

using testing::TradingWorld;
namespace cat = catalogue;
namespace mw = main_window;

// What the store said about one account when an order left.
struct Snapshot {
  TwsIndex tws = TwsIndex::Tws1;
  int order_id = 0;
  int entry_id = 0;                       // LastOrderId_twsN
  int entry_sig = -1;                     // EntrySig
  std::vector<int> exits;                 // LastStopOrderIdK / LastLimitOrderIdK
  std::array<int, 3> entry_ids_of_all{};  // every account's LastOrderId_twsN
};

// Passes every byte on; reads each placeOrder frame on its way out and
// takes a snapshot of the store through a registry of its own.
class StoreWatchingTransport final : public Transport {
 public:
  StoreWatchingTransport(std::unique_ptr<Transport> inner, TwsIndex tws, RegistryStore& store,
                         std::vector<Snapshot>& out)
      : inner_(std::move(inner)), tws_(tws), probe_(store), out_(out) {}

  void SetEvents(TransportEvents* events) override { inner_->SetEvents(events); }
  void Connect(std::string_view host, int port) override { inner_->Connect(host, port); }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  void Send(std::string_view bytes) override {
    std::string_view framed = bytes;
    if (!hello_skipped_ && framed.substr(0, wire::kApiPrefix.size()) == wire::kApiPrefix) {
      framed.remove_prefix(wire::kApiPrefix.size());
      hello_skipped_ = true;
    }
    splitter_.Append(framed);
    for (wire::FrameView f = splitter_.Next(); f.status == wire::FrameStatus::Frame;
         f = splitter_.Next()) {
      wire::PlaceOrderRequest order;
      if (wire::Decode(f.body, order).ok()) out_.push_back(Take(order.order_id));
    }
    inner_->Send(bytes);
  }

 private:
  Snapshot Take(int order_id) {
    Snapshot s;
    s.tws = tws_;
    s.order_id = order_id;
    probe_.SetRoot(RegRoot::LocalMachine);
    if (!probe_.OpenKey(cat::SessionKey(1, cat::Key::LastOrders), false)) return s;
    s.entry_id = probe_.ReadInt(cat::LastOrderId(tws_), 0);
    s.entry_sig = probe_.ReadInt("EntrySig", -1);
    for (TwsIndex t : kAllTws)
      s.entry_ids_of_all[static_cast<std::size_t>(Slot(t))] =
          probe_.ReadInt(cat::LastOrderId(t), 0);
    for (int k = 1; k <= 3; ++k) {
      s.exits.push_back(probe_.ReadInt(cat::LastStopOrderId(k, tws_), 0));
      s.exits.push_back(probe_.ReadInt(cat::LastLimitOrderId(k, tws_), 0));
    }
    return s;
  }

  std::unique_ptr<Transport> inner_;
  TwsIndex tws_;
  CRegistry probe_;
  std::vector<Snapshot>& out_;
  wire::FrameSplitter splitter_;
  bool hello_skipped_ = false;
};

void WatchTheStore(TradingWorld& w, RegistryStore& probe, std::vector<Snapshot>& out) {
  for (TwsIndex t : kAllTws) {
    const auto i = static_cast<std::size_t>(Slot(t));
    w.links[i] = std::make_unique<CTws>(
        t, std::make_unique<StoreWatchingTransport>(w.network.MakeTransport(), t, probe, out),
        w.timers, w.clock, w.events);
    w.context.tws[i] = w.links[i].get();
  }
}

void SetExit(OrderTicket& t, const char* type, double limit, double stop) {
  t.action = OrderSide::Sell;
  t.quantity = 1;
  t.orderType = TypeFromText(type).value();
  t.limitPrice = limit;
  t.auxPrice = stop;
}

// A settings file of its own per test, and a second store on it.
struct SettingsFile {
  SettingsFile() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path dir =
        std::filesystem::path(KESTRUN_TEST_OUTPUT_DIR) / "store-before-send" / info->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    path = (dir / "registry.sqlite").string();
  }
  std::unique_ptr<RegistryStore> Open() const {
    std::ostringstream err;
    auto store = RegistryStore::OpenFile(path, err);
    EXPECT_FALSE(store->IsFallback()) << err.str();
    return store;
  }
  std::string path;
};

// Three accounts on a settings file, connected and quoted, every order's
// moment of leaving watched.
struct WatchedWorld {
  WatchedWorld() : w(3, file.Open()), probe(file.Open()) {
    WatchTheStore(w, *probe, sent);
    w.ConnectAll();
    w.Run(1000);
    w.SetQuote(6000.0, 6000.25);
  }
  const SettingsFile file;
  TradingWorld w;
  const std::unique_ptr<RegistryStore> probe;
  std::vector<Snapshot> sent;
};

TEST(StoreBeforeSend, EveryIdIsStoredBeforeItsOrderLeaves) {
  WatchedWorld world;
  TradingWorld& w = world.w;
  std::vector<Snapshot>& sent = world.sent;
  w.settings.trailingStop = false;

  // Entries at market and at a limit, then exits of every pair.
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Run(1000);
  w.shared.entryLimitPriceText = "5900";
  w.entry.SelectOrderType(mw::kTypeLimit);
  w.entry.OnActionButton(ActionButton::LongEntry);
  for (TwsIndex t : kAllTws) {
    for (int k = 1; k <= 3; ++k) {
      SetExit(w.context.account(t).ticket(StopKind(k)), "STP", 0.0, 5800.0 - k);
      SetExit(w.context.account(t).ticket(LimitKind(k)), "LMT", 6200.0 + k, 0.0);
      w.entry.PlaceOrder(t, StopKind(k), true);
      w.entry.PlaceOrder(t, LimitKind(k), true);
    }
  }
  w.network.Pump();
  std::map<std::pair<int, int>, bool> opening;  // (account, id) -> stored before it left
  for (const Snapshot& s : sent) {
    bool stored = s.entry_id == s.order_id;
    for (int id : s.exits) stored = stored || id == s.order_id;
    opening[{Number(s.tws), s.order_id}] = stored;
  }
  ASSERT_EQ(opening.size(), 3u * (2 + 6));
  for (const auto& [key, stored] : opening)
    EXPECT_TRUE(stored) << "TWS" << key.first << " id " << key.second;

  // A closing order: the store says "no entry" before it leaves, so a
  // restart does not take the entry it closes for a working one.
  sent.clear();
  w.entry.SelectOrderType(mw::kTypeMarket);
  w.entry.OnActionButton(ActionButton::LongExit);
  w.network.Pump();
  ASSERT_EQ(sent.size(), 3u);
  for (const Snapshot& s : sent) {
    SCOPED_TRACE(Number(s.tws));
    EXPECT_EQ(s.entry_id, 0);
    EXPECT_EQ(s.entry_sig, 0);
  }
}

// A click on three accounts writes every account's ids in one commit before
// the first order leaves: the click waits for one sync, and a kill after any
// frame still finds all of them. A reverse's new entries leave one by one,
// each after its close, and each is stored before it leaves.
TEST(StoreBeforeSend, AClickStoresEveryAccountsIdBeforeTheFirstOrderLeaves) {
  WatchedWorld world;
  TradingWorld& w = world.w;
  std::vector<Snapshot>& sent = world.sent;
  for (const ActionButton click : {ActionButton::LongEntry, ActionButton::ReverseShort}) {
    SCOPED_TRACE(static_cast<int>(click));
    sent.clear();
    w.entry.OnActionButton(click);
    // A reverse's new entry on each account leaves once its close has filled.
    w.Run(1000);
    ASSERT_FALSE(sent.empty());
    // The ids this click's opening orders took, as the accounts hold them now.
    std::array<int, 3> entries{};
    for (TwsIndex t : kAllTws)
      entries[static_cast<std::size_t>(Slot(t))] = w.context.account(t).entryOrderId;
    for (int id : entries) EXPECT_GT(id, 0);
    for (TwsIndex t : kAllTws) {
      const auto i = static_cast<std::size_t>(Slot(t));
      const auto opening = std::find_if(sent.begin(), sent.end(), [&](const Snapshot& x) {
        return x.tws == t && x.order_id == entries[i];
      });
      ASSERT_NE(opening, sent.end());
      // Entries of one click: all in the commit before the first leaves.
      if (click == ActionButton::LongEntry) {
        EXPECT_EQ(opening->entry_ids_of_all, entries);
      }
      EXPECT_EQ(opening->entry_ids_of_all[i], entries[i]);
    }
  }
}

// Another program holds the store's write lock through a click: every
// account's order still goes out, and each account says which id a
// restart will not find.
TEST(StoreBeforeSend, ALockedStoreHoldsNoOrderBackAndSaysWhatIsNotKept) {
  const SettingsFile file;
  TradingWorld w(2, file.Open());
  w.ConnectAll();
  w.Run(1000);
  w.SetQuote(6000.0, 6000.25);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::array<int, 2> ids{w.slot(1).nextOrderId, w.slot(2).nextOrderId};
  w.entry.OnActionButton(ActionButton::LongEntry);
  w.Run(500);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(w.Position(n), 2.0);
    EXPECT_TRUE(
        w.HasLine(Format("TWS%i: settings store error: order id %i will not survive a restart", n,
                         ids[static_cast<std::size_t>(n - 1)])));
  }
}

}  // namespace
}  // namespace kestrun
