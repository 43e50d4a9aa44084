#include "explore/Explorer.h"

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "broker/ConnectionManager.h"
#include "config/OrderTicket.h"
#include "config/RegistryStore.h"
#include "explore/Invariants.h"
#include "explore/ProgramView.h"
#include "kit/Format.h"
#include "kit/MainWindowIds.h"
#include "marketdata/CDoM.h"
#include "marketdata/DepthWindows.h"
#include "platform/testing/FakeTime.h"
#include "platform/testing/InMemoryNetwork.h"
#include "platform/testing/Scripted.h"
#include "sim/SimulatedConsoles.h"
#include "trading/CDlgSLEntry.h"
#include "trading/CDlgSLExits.h"
#include "trading/PriceAdjustment.h"
#include "ui/CKestrunDlg.h"
#include "ui/Services.h"

namespace kestrun::explore {
namespace {

namespace mw = main_window;

constexpr int kFirstPort = 7496;
constexpr int kSliceMs = 50;
constexpr int kStepMs = 250;  // a trader's or console's step is followed by this much time
constexpr int kOtherClient = 99;
constexpr const char* kExpiry = "202703";
// The protection check confirms what it finds on two runs 250 ms apart, a
// moment after the console's report: its alarm comes within this.
constexpr int kAlarmMs = 1000;

// The trader's answers: ids stored before a kill are kept, everything else
// is confirmed. Nothing is recorded, so a long day stays small.
class TraderAnswers final : public Prompter {
 public:
  PromptAnswer Ask(std::string_view text, std::string_view caption, PromptButtons buttons,
                   PromptIcon) override {
    // The restore asks its question in the caption ("TWS1: Clear all order
    // ids stored in Registry?") under the text "TWS1 Orders Ids found in
    // Registry": both are read, or the ids would be cleared.
    constexpr std::string_view kClear = "Clear all order ids";
    if (text.find(kClear) != std::string_view::npos ||
        caption.find(kClear) != std::string_view::npos)
      return PromptAnswer::No;
    return buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::Yes;
  }
};

// A rule failing for one account since a moment of simulated time.
struct Failing {
  std::int64_t since_ms = 0;
  std::string detail;
};

// A stop cancelled at the console (by hand, or its own risk check) is the
// trader's act there: the program tells of the bare position and leaves the
// mend to the trader. Until the trader places the missing stops, or the
// position grows, turns or closes, the cover rule holds it as told, once the
// alarm came within kAlarmMs.
struct Bared {
  bool active = false;
  std::int64_t since_ms = 0;  // restarts while the program cannot act
  double position = 0.0;
  bool alarmed = false;
  double bare = 0.0;  // contracts the console's acts left without a stop
};

// Adds one act of the console's that left `bare` contracts without a stop.
void Bare(Bared& bared, std::int64_t now_ms, double position, double bare) {
  if (!bared.active) bared = Bared{true, now_ms, position, false, 0.0};
  bared.bare = std::min(std::abs(position), bared.bare + bare);
}

// A line that told the trader an exit was updated, while the console may
// still refuse the change.
struct Told {
  int account = 0;
  int order_id = 0;
  int quantity = 0;  // what the program asks of the order as it tells the line
  // The prices the console works it at then: a growth keeps them, so a
  // refusal at other prices is of a move, not of the growth told.
  double limit_price = 0.0;
  double aux_price = 0.0;
  std::int64_t at_ms = 0;
  std::string text;
  double move_to = 0.0;  // a move's price; 0 for a growth
};

class Day {
 public:
  Day(const Story& story, const Bounds& bounds)
      : story_(story),
        bounds_(bounds),
        clock_(LocalTime{2027, 3, 5, 9, 5, 7, 0, 5}),
        timers_(clock_),
        store_(RegistryStore::InMemory()),
        services_{
            clock_,   timers_,
            answers_, speaker_,
            browser_, windows_,
            *store_,  [this]() -> std::unique_ptr<Transport> { return network_.MakeTransport(); },
            {},       [this](std::string_view text, StatusKind) { OnLine(text); },
            {}},
        consoles_(Config(story), clock_, timers_),
        scheduler_(story.seed ^ 0x5DEECE66Dull) {
    for (int i = 0; i < consoles_.count(); ++i)
      network_.Listen(consoles_.console(i).config().port, consoles_.console(i));
    sim::ContractQuery query;
    query.symbol = "ES";
    query.sec_type = "FUT";
    query.expiry = kExpiry;
    query.exchange = "CME";
    es_ = consoles_.catalogue().FindUnique(query);
    query.expiry = "202706";
    es_next_ = consoles_.catalogue().FindUnique(query);
    query = sim::ContractQuery{};
    query.symbol = "AAPL";
    query.sec_type = "STK";
    aapl_ = consoles_.catalogue().FindUnique(query);
    consoles_.Start();
  }

  std::optional<Breach> Run(PlayStats* stats) {
    start_ms_ = Now();
    Open();
    for (std::size_t i = 0; i < story_.steps.size() && !breach_; ++i) {
      step_ = static_cast<int>(i);
      if (bounds_.trace)
        std::fprintf(stderr, "%8lld  == %s\n", static_cast<long long>(Now() - start_ms_),
                     Describe(story_.steps[i]).c_str());
      Do(story_.steps[i]);
      if (stats != nullptr) ++stats->steps;
      Settle(story_.steps[i].act == Act::Wait ? story_.steps[i].a : kStepMs);
    }
    // The day's end: every fault is over, the trader has the links up, and
    // the rules get the time to show what stayed wrong.
    step_ = static_cast<int>(story_.steps.size());
    if (!breach_) {
      for (int n = 1; n <= accounts(); ++n) {
        Console(n).SetStalled(false);
        Console(n).SetMarketDataFarm(true);
      }
      resumes_.clear();
      if (dlg_ == nullptr) Open();
      Press(mw::kOn);
      Settle(2 * bounds_.answer_ms + 2000);
    }
    if (stats != nullptr) stats->events += events_;
    if (bounds_.trace) {
      for (int n = 1; n <= accounts(); ++n) std::fprintf(stderr, "%s\n", History(n).c_str());
    }
    return breach_;
  }

 private:
  static sim::SimConfig Config(const Story& story) {
    sim::SimConfig config;
    config.seed = story.seed;
    config.bulletin_period_ms = 0;
    config.partial_fills = story.opening.partial_fills;
    config.ports.resize(static_cast<std::size_t>(std::clamp(story.opening.accounts, 1, 3)));
    return config;
  }
  int accounts() const { return consoles_.count(); }
  sim::Console& Console(int n) { return consoles_.console(n - 1); }
  int Size(int n) const {
    return n == 3 && story_.opening.tws3_size > 0 ? story_.opening.tws3_size : 2;
  }

  // The window as a trader opens it in the morning, and again after a kill:
  // on the same store and the same consoles, which kept working.
  void Open() {
    const Opening& o = story_.opening;
    dlg_ = std::make_unique<CKestrunDlg>(services_, 1, accounts());
    if (dlg_->OnInitDialog() != CKestrunDlg::InitOutcome::Ready) {
      Fail(kBusy, "the main window did not start");
      return;
    }
    AppliedSettings& s = dlg_->applied_settings();
    s.contract = ContractDescription{};
    s.contract.expiry = kExpiry;
    s.trailingStop = o.trailing;
    s.fractionalExits = o.fractional;
    if (o.fractional) {
      s.limitContracts[0] = 1;
      s.limitContracts[1] = 1;
      s.limitContracts[2] = 0;
    }
    dlg_->controls().SetText(mw::kOrderSize, "2");
    for (TwsIndex t : kAllTws) {
      dlg_->connection_manager()->SetParameters(
          t, ConnectionParameters{"", kFirstPort - 1 + Number(t), 0,
                                  t == TwsIndex::Tws3 ? o.tws3_size : 0});
      if (CTws* link = dlg_->tws(t)) link->set_ocaType(o.oca_type);
    }
    Press(mw::kOn);
    details_asked_ = true;  // not before the trader has had the second to close it
    Settle(1000);
    if (dlg_ == nullptr) return;
    details_asked_ = false;
    AskContractDetails();
    Settle(1000);
  }

  // The trader closes the settings dialog once TWS1 has connected, and its
  // close asks for the contract's details (tick size, point value): a
  // console that answers the connect late gets the question late.
  void AskContractDetails() {
    if (details_asked_ || dlg_ == nullptr) return;
    CTws* link = dlg_->tws(TwsIndex::Tws1);
    if (link == nullptr || !link->IsConnected()) return;
    details_asked_ = true;
    const ContractDescription& c = dlg_->applied_settings().contract;
    link->requestContractDetails(c.symbol, c.securityType, c.expiry, c.strike, c.right,
                                 c.multiplier, c.exchange, c.currency);
  }

  void Press(int id) {
    if (dlg_ != nullptr) dlg_->controls().Act({id, ControlAction::Click});
  }

  // The trader's intent: each click that may open or add raises how far
  // the account may go that way.
  void Intend(int button) {
    intended_ms_ = Now();
    for (int n = 1; n <= accounts(); ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      if (button == mw::kLongEntry || button == mw::kReverseLong || button == 0)
        long_intent_[i] += Size(n);
      if (button == mw::kShortEntry || button == mw::kReverseShort || button == 0)
        short_intent_[i] += Size(n);
    }
  }

  void Do(const Step& s) {
    const bool console_ok = s.console >= 1 && s.console <= accounts();
    switch (s.act) {
      case Act::Press:
        if (!Sensible(s.a)) break;
        Intend(s.a);
        Press(s.a);
        break;
      case Act::Hotkey:
        if (dlg_ != nullptr && Sensible(s.a)) {
          const std::string key(dlg_->hotkeys().KeyOf(s.a));
          if (!key.empty()) {
            Intend(s.a);
            dlg_->OnHotkey(key, HotkeyFocus::Elsewhere);
          }
        }
        break;
      case Act::DoubleClick:
        if (dlg_ != nullptr && Sensible(s.a)) {
          Intend(s.a);
          dlg_->controls().Act({s.a, ControlAction::DoubleClick});
        }
        break;
      case Act::OrderType:
        if (dlg_ != nullptr) {
          static constexpr std::array<const char*, 6> kTypes{"MKT", "Bid/Ask LMT", "1 Tick LMT",
                                                             "LMT", "LIT",         "MIT"};
          dlg_->controls().Pick(mw::kOrderType, kTypes[static_cast<std::size_t>(s.a % 6)]);
        }
        break;
      case Act::EntryWindow:
        EntryWindow(s);
        break;
      case Act::ExitStop:
        ExitStop(s.a);
        break;
      case Act::CancelTarget:
        CancelTarget(s.a);
        break;
      case Act::Ladder:
        Ladder(s.a);
        break;
      case Act::Mend:
        // The mend sizes from what the program sees: for an account it
        // cannot reach now it places nothing, and what the console left
        // bare stays its act.
        for (int n = 1; n <= 3 && s.a == 0; ++n) {
          if (Controllable(n)) bared_[static_cast<std::size_t>(n - 1)] = {};
        }
        if (dlg_ != nullptr)
          dlg_->system_menu().Invoke(s.a == 0 ? mw::menu::kPlaceMissingStops
                                              : mw::menu::kCancelUntracked);
        break;
      case Act::EndOfDay: {
        // The settings' end of day, 16:10; the clock only goes forward.
        const LocalTime now = clock_.Local();
        const int now_s = now.hour * 3600 + now.minute * 60 + now.second;
        const int to_s = 16 * 3600 + 10 * 60 - std::clamp(s.a, 0, 3600);
        if (to_s > now_s) clock_.Set(2027, 3, 5, to_s / 3600, to_s / 60 % 60, to_s % 60);
        break;
      }
      case Act::Kill:
        // No orderly shutdown: the objects go as the process would.
        dlg_.reset();
        Settle(kStepMs);
        Open();
        break;
      case Act::Wait:
        break;
      case Act::Market:
        MarketMoves(s.a);
        break;
      case Act::Spike: {
        const sim::InstrumentState& st = consoles_.market().state(es_);
        const sim::Instrument& in = consoles_.catalogue().at(es_);
        const std::int64_t bid = st.BidTicks();
        consoles_.market().SetQuote(es_, in.PriceOf(bid + s.a), in.PriceOf(bid + s.a + 1));
        consoles_.market().SetQuote(es_, in.PriceOf(bid), in.PriceOf(bid + 1));
        break;
      }
      case Act::PartialFills:
        if (console_ok) Console(s.console).engine().set_partial_fills(s.a == 1);
        break;
      case Act::Refuse:
        if (console_ok) {
          static constexpr std::array<sim::RefusedRequest, 3> kKinds{sim::RefusedRequest::NewOrder,
                                                                     sim::RefusedRequest::Modify,
                                                                     sim::RefusedRequest::Cancel};
          Console(s.console).engine().RefuseNext(kKinds[static_cast<std::size_t>(s.a % 3)], s.b);
        }
        break;
      case Act::ConsoleCancel:
        if (console_ok) {
          const std::vector<const sim::SimOrder*> working = Working(s.console);
          if (!working.empty()) {
            const sim::SimOrder* o = working[static_cast<std::size_t>(s.a) % working.size()];
            const std::string& type = o->request.order_type;
            const bool stop = type == "STP" || type == "TRAIL" || type == "STP LMT";
            Console(s.console).engine().Cancel(
                sim::OrderKey{o->request.client_id, o->request.order_id});
            // A cancel the console itself refused (the day asked it to
            // refuse the next one) leaves the stop working: nothing is bare.
            if (stop && !o->IsWorking() && Position(s.console) != 0.0)
              Bare(bared_[static_cast<std::size_t>(s.console - 1)], Now(), Position(s.console),
                   o->Remaining());
          }
        }
        break;
      case Act::Drop:
        if (console_ok) Console(s.console).DropConnections();
        break;
      case Act::Stall:
        if (console_ok) {
          Console(s.console).SetStalled(true);
          resumes_[s.console] = Now() + std::clamp(s.a, 0, 60'000);
        }
        break;
      case Act::Farm:
        if (console_ok) Console(s.console).SetMarketDataFarm(s.a == 1);
        break;
      case Act::DataLoss:
        if (console_ok) Console(s.console).LoseMarketData();
        break;
      case Act::OtherContract:
        if (console_ok) OtherContract(s.console, s.a);
        break;
      case Act::OffGrid:
        if (console_ok) Console(s.console).engine().FillNextOffGrid();
        break;
      case Act::BadValue:
        if (console_ok) Console(s.console).SendBadValue(static_cast<sim::BadValue>(s.a % 5));
        break;
    }
  }

  // Whether a careful trader would press the button now: an exit or a
  // reverse only for the side the first account holds.
  bool Sensible(int button) {
    if (!story_.opening.careful) return true;
    const double p = Position(1);
    if (button == mw::kLongExit || button == mw::kReverseShort) return p > 0;
    if (button == mw::kShortExit || button == mw::kReverseLong) return p < 0;
    return true;
  }

  void EntryWindow(const Step& s) {
    if (dlg_ == nullptr) return;
    if (PriceWindows(*dlg_) == nullptr) return;
    if (PriceWindows(*dlg_)->entry_window() == nullptr) Press(mw::kEntryPrices);
    CDlgSLEntry* w = PriceWindows(*dlg_)->entry_window();
    if (w == nullptr) return;
    w->controls().SetValue(CDlgSLEntry::kLimitTrackbar, std::clamp(s.b, 0, 100));
    w->controls().Act({CDlgSLEntry::kLimitTrackbar, ControlAction::ValueChanged});
    static constexpr std::array<int, 4> kButtons{CDlgSLEntry::kJustClose, CDlgSLEntry::kAdjust,
                                                 CDlgSLEntry::kAdjustAndClose,
                                                 CDlgSLEntry::kCancelOrder};
    w->controls().Act({kButtons[static_cast<std::size_t>(s.a % 4)], ControlAction::Click});
  }

  CDlgSLExits* ExitWindow() {
    if (dlg_ == nullptr || PriceWindows(*dlg_) == nullptr) return nullptr;
    if (PriceWindows(*dlg_)->exit_window() == nullptr) Press(mw::kExitPrices);
    return PriceWindows(*dlg_)->exit_window();
  }

  void ExitStop(int ticks) {
    CDlgSLExits* w = ExitWindow();
    if (w == nullptr) return;
    const sim::InstrumentState& st = consoles_.market().state(es_);
    const double price = consoles_.catalogue().at(es_).PriceOf(st.BidTicks() + ticks);
    w->controls().Type(CDlgSLExits::kEdit[0], Format("%.3f", price));
    w->controls().Act({CDlgSLExits::kApply[0], ControlAction::Click});
    if ((w = dlg_ != nullptr ? PriceWindows(*dlg_)->exit_window() : nullptr) != nullptr)
      w->controls().Act({CDlgSLExits::kClose, ControlAction::Click});
  }

  void CancelTarget(int pair) {
    CDlgSLExits* w = ExitWindow();
    if (w == nullptr) return;
    const auto row = static_cast<std::size_t>(std::clamp(pair, 1, 3));
    w->controls().Act({CDlgSLExits::kCancel[row], ControlAction::Click});
    if ((w = dlg_ != nullptr ? PriceWindows(*dlg_)->exit_window() : nullptr) != nullptr)
      w->controls().Act({CDlgSLExits::kClose, ControlAction::Click});
  }

  void Ladder(int row) {
    if (dlg_ == nullptr || dlg_->depth_windows() == nullptr) return;
    if (dlg_->depth_windows()->ladder() == nullptr) Press(mw::kMarketDepth);
    CDoM* ladder = dlg_->depth_windows()->ladder();
    if (ladder == nullptr) return;
    Intend(0);
    ladder->controls().Act(ControlEvent{CDoM::kListId, ControlAction::CellDoubleClick,
                                        std::abs(row) % CDoM::kRowCount, CDoM::kColPrice});
  }

  void MarketMoves(int ticks) {
    const sim::InstrumentState& st = consoles_.market().state(es_);
    const sim::Instrument& in = consoles_.catalogue().at(es_);
    const std::int64_t bid = st.BidTicks() + ticks;
    consoles_.market().SetQuote(es_, in.PriceOf(bid), in.PriceOf(bid + 1));
    consoles_.market().Trade(es_, in.PriceOf(ticks >= 0 ? bid + 1 : bid), 5);
  }

  void OtherContract(int n, int which) {
    sim::MatchingEngine& engine = Console(n).engine();
    sim::OrderRequest r;
    r.client_id = kOtherClient;
    r.order_id = engine.NextValidId(kOtherClient);
    r.instrument = which == 0 ? aapl_ : es_next_;
    r.action = "BUY";
    r.quantity = which == 0 ? 100.0 : 1.0;
    r.order_type = "MKT";
    r.tif = "DAY";
    r.account = engine.account();
    if (r.instrument >= 0) engine.Place(r);
  }

  std::vector<const sim::SimOrder*> Working(int n) {
    std::vector<const sim::SimOrder*> out;
    for (const sim::SimOrder* o : Console(n).engine().WorkingOrders(std::nullopt)) {
      if (o->request.client_id != kOtherClient && o->request.instrument == es_) out.push_back(o);
    }
    return out;
  }
  double Position(int n) {
    const auto& positions = Console(n).engine().positions();
    const auto it = positions.find(es_);
    return it == positions.end() ? 0.0 : it->second.quantity;
  }

  std::int64_t Now() const { return clock_.MonotonicMs(); }

  // Time passes in slices; every event the network delivers in between is
  // followed by the rules.
  void Settle(int ms) {
    Deliver();
    for (int done = 0; done < ms && !breach_; done += kSliceMs) {
      for (auto it = resumes_.begin(); it != resumes_.end();) {
        if (it->second <= Now()) {
          Console(it->first).SetStalled(false);
          it = resumes_.erase(it);
        } else {
          ++it;
        }
      }
      timers_.AdvanceMs(kSliceMs);
      ++events_;
      Check();
      if (!details_asked_) AskContractDetails();
      Deliver();
    }
  }

  void Deliver() {
    std::size_t delivered = 0;
    while (!breach_ && network_.DeliverOne(scheduler_())) {
      ++events_;
      Check();
      if (++delivered > bounds_.events_per_slice) {
        Fail(kBusy, Format("%zu events without the network going quiet", delivered));
        return;
      }
    }
  }

  void Fail(const char* invariant, std::string detail) {
    if (!breach_) breach_ = Breach{invariant, std::move(detail), step_};
  }

  // Whether the program can act for the account now: it runs, its link is
  // up and the console answers.
  bool Controllable(int n) {
    if (dlg_ == nullptr) return false;
    const TwsIndex t = static_cast<TwsIndex>(n);
    const CTws* link = dlg_->tws(t);
    return link != nullptr && link->IsConnected() && dlg_->LinkRow(t).answering &&
           !Console(n).stalled() && Console(n).ConnectionCount() > 0;
  }

  void Check() {
    if (breach_) return;
    CheckToldLines();
    if ((events_ & 1023u) == 0) {
      const struct mallinfo2 m = mallinfo2();
      if (m.uordblks > bounds_.heap_bytes) Fail(kMemory, Format("%zu bytes in use", m.uordblks));
    }
    using Rule = std::string (*)(const AccountSides&);
    static constexpr std::array<std::pair<const char*, Rule>, 5> kRules{{
        {kCover, &StopsCoverThePosition},
        {kFlat, &NothingButEntriesOnAFlatAccount},
        {kIntent, &NoOrderAddsBeyondIntent},
        {kBook, &BookAgreesWithTheConsole},
        {kIds, &EveryKeptIdIsHeld},
    }};
    for (int n = 1; n <= accounts() && !breach_; ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      AccountSides a;
      a.number = n;
      a.console_position = Position(n);
      a.working = Working(n);
      // Flat and idle for longer than an answer takes: what the trader asked
      // for is done with (a click's order may still be on its way before).
      // A stalled or dropped link holds the click's order back, so the time
      // counts from when the console answers again.
      // An entry the program sent that its console has not taken yet (a
      // reverse's, which waits for its close to fill) is the click's too.
      const bool controllable = Controllable(n);
      if (!controllable) answering_since_ms_[i] = Now();
      const AccountSlot* slot =
          dlg_ != nullptr ? ProgramAccount(*dlg_, static_cast<TwsIndex>(n)) : nullptr;
      const bool entry_on_its_way =
          (dlg_ != nullptr && ReverseWaits(*dlg_, static_cast<TwsIndex>(n))) ||
          (slot != nullptr && slot->entryOrderId != 0 &&
           Console(n).engine().Find(sim::OrderKey{0, slot->entryOrderId}) == nullptr);
      if (a.console_position == 0.0 && a.working.empty() && !entry_on_its_way &&
          Now() - std::max(intended_ms_, answering_since_ms_[i]) > bounds_.answer_ms) {
        long_intent_[i] = 0;
        short_intent_[i] = 0;
      }
      a.long_intent = long_intent_[i];
      a.short_intent = short_intent_[i];
      a.slot = slot;
      if (a.slot != nullptr && a.slot->entryOrderId != 0)
        a.entry = Console(n).engine().Find(sim::OrderKey{0, a.slot->entryOrderId});
      Bared& bared = bared_[i];
      // The part left bare stays the console's act, for no more than the
      // contracts it took the stops of, until the position closes or turns:
      // another pair's exit filling shrinks it, an added entry's contracts
      // are the program's to cover.
      if (bared.active && a.console_position * bared.position <= 0.0) bared = Bared{};
      if (bared.active) {
        bared.position = a.console_position;
        bared.bare = std::min(bared.bare, std::abs(a.console_position));
      }
      if (bared.active && !controllable) bared.since_ms = Now();
      for (const auto& [name, rule] : kRules) {
        const std::string key = std::string(name) + Format("%i", n);
        std::string problem = controllable ? rule(a) : std::string();
        if (!problem.empty() && bared.active && std::string_view(name) == kCover) {
          const double short_by = StopsShortOfThePosition(a);
          if (bared.alarmed && short_by >= 0.0 && short_by <= bared.bare) problem.clear();
          if (!bared.alarmed && Now() - bared.since_ms > kAlarmMs) {
            Fail(name, Format("no alarm %lld ms after the console cancelled a stop: ",
                              static_cast<long long>(Now() - bared.since_ms)) +
                           problem + "\n" + History(n));
            return;
          }
        }
        if (problem.empty()) {
          failing_.erase(key);
          continue;
        }
        auto [it, fresh] = failing_.try_emplace(key, Failing{Now(), {}});
        it->second.detail = std::move(problem);
        if (Now() - it->second.since_ms > bounds_.answer_ms) {
          Fail(name, Format("for %lld ms: ", static_cast<long long>(Now() - it->second.since_ms)) +
                         it->second.detail + "\n" + History(n));
          return;
        }
      }
      // What the protection check must tell within its time: stops short
      // of the position (a console-side cancel is held to it above), and
      // orders that could close more than it. An alarm counts for the
      // finding it was raised on, until that finding is over.
      struct Alarm {
        const char* name;
        std::string (*rule)(const AccountSides&, bool);
        std::array<bool, 3>& told;
      };
      for (const Alarm& alarm : {Alarm{kBareTold, &ABarePositionIsTold, bare_told_},
                                 Alarm{kOverTold, &AnOverCloseIsTold, over_told_}}) {
        if (alarm.rule(a, false).empty()) alarm.told[i] = false;
        const std::string key = std::string(alarm.name) + Format("%i", n);
        const bool excused = alarm.name == kBareTold && bared.active;
        const std::string problem =
            controllable && !excused ? alarm.rule(a, alarm.told[i]) : std::string();
        if (problem.empty()) {
          failing_.erase(key);
          continue;
        }
        auto [it, fresh] = failing_.try_emplace(key, Failing{Now(), {}});
        if (Now() - it->second.since_ms > kAlarmMs) {
          Fail(alarm.name,
               Format("for %lld ms: ", static_cast<long long>(Now() - it->second.since_ms)) +
                   problem + "\n" + History(n));
          return;
        }
      }
    }
  }

  // Every order the program gave the console today, as the console holds it.
  std::string History(int n) {
    std::string out = Format("console %i's orders:", n);
    for (const auto& [key, o] : Console(n).engine().orders()) {
      if (key.client_id == kOtherClient) continue;
      out += Format(" #%i %s %g %s", key.order_id, o.request.action.c_str(), o.request.quantity,
                    o.request.order_type.c_str());
      if (!o.request.oca_group.empty())
        out += Format(" in %s (type %i)", o.request.oca_group.c_str(), o.request.oca_type);
      out += Format(" %s %g;", sim::StatusText(o.status), o.filled);
    }
    return out;
  }

  // "Stop Order1 updated" and the like tell of a change the console has not
  // answered yet; a refusal of that change that follows within the answer
  // time makes the line untrue.
  void OnLine(std::string_view text) {
    if (bounds_.trace)
      std::fprintf(stderr, "%8lld  %.*s\n", static_cast<long long>(Now() - start_ms_),
                   static_cast<int>(text.size()), text.data());
    int n = 0;
    int k = 0;
    char kind[8] = {};
    const std::string line(text);
    int used = 0;
    if (std::sscanf(line.c_str(), "TWS%d: ", &n) == 1 && n >= 1 && n <= accounts() &&
        line.find("not covered") != std::string::npos) {
      bared_[static_cast<std::size_t>(n - 1)].alarmed = true;
      bare_told_[static_cast<std::size_t>(n - 1)] = true;
    }
    if (std::sscanf(line.c_str(), "TWS%d: ", &n) == 1 && n >= 1 && n <= accounts() &&
        line.find("more than the position") != std::string::npos)
      over_told_[static_cast<std::size_t>(n - 1)] = true;
    // "(Tws1) New stop1: 2.00 points from AvgFill (6000.25)" tells of a move.
    bool moved = std::sscanf(line.c_str(), "(Tws%d) New %5[a-z]%d:", &n, kind, &k) == 3;
    if (moved) {
      kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
    } else if (std::sscanf(line.c_str(), "TWS%d: %7s Order%d updated%n", &n, kind, &k, &used) !=
                   3 ||
               used != static_cast<int>(line.size())) {
      return;
    }
    if (dlg_ == nullptr || n < 1 || n > accounts() || k < 1 || k > 3) return;
    const AccountSlot* slot = ProgramAccount(*dlg_, static_cast<TwsIndex>(n));
    if (slot == nullptr) return;
    const AccountSlot& a = *slot;
    const bool stop = std::string_view(kind) == "Stop";
    const int id = stop ? a.stopOrderId[static_cast<std::size_t>(k)]
                        : a.limitOrderId[static_cast<std::size_t>(k)];
    const OrderTicket& t = a.ticket(stop ? StopKind(k) : LimitKind(k));
    Told told{n, id, t.quantity, 0.0, 0.0, Now(), line};
    if (moved) {
      told.move_to = stop ? t.auxPrice : t.limitPrice;
    } else if (const sim::SimOrder* o = Console(n).engine().Find(sim::OrderKey{0, id})) {
      told.limit_price = o->request.limit_price;
      told.aux_price = o->request.aux_price;
    }
    told_.push_back(told);
  }

  // Whether the console refused the change the line told of: a move to its
  // price, or a growth to its quantity at the prices the order worked at.
  static bool RefusesToldChange(const sim::Refusal& refusal, const Told& t) {
    if (t.move_to > 0.0) {
      const double at = refusal.order_type == "TRAIL" ? refusal.trail_stop_price
                        : refusal.order_type == "LMT" ? refusal.limit_price
                                                      : refusal.aux_price;
      // The move keeps the quantity; a growth sent at the moved price after
      // it is another change.
      return at == t.move_to && refusal.quantity == t.quantity;
    }
    return refusal.quantity == t.quantity && refusal.limit_price == t.limit_price &&
           refusal.aux_price == t.aux_price && !MovesATrailingStop(refusal);
  }

  void CheckToldLines() {
    for (int n = 1; n <= accounts(); ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      const std::vector<sim::Refusal>& refusals = Console(n).engine().refusals();
      const std::uint64_t total = Console(n).engine().refusal_count();
      const std::uint64_t fresh =
          std::min<std::uint64_t>(total - refusals_seen_[i], refusals.size());
      refusals_seen_[i] = total;
      for (std::size_t r = refusals.size() - fresh; r < refusals.size(); ++r) {
        NoteStopRefusal(n, refusals[r]);
        // A new order the console cannot take (an id it gave out before, a
        // price off the grid, no size, ...) is the program's own fault.
        if (refusals[r].request == sim::RefusedRequest::NewOrder && !refusals[r].injected) {
          Fail(kSound, Format("console %i refused new order %i with %i\n", n,
                              refusals[r].key.order_id, refusals[r].code) +
                           History(n));
          return;
        }
        // Nor is an order sent again under the id the program asked to cancel.
        if (refusals[r].after_cancel_asked) {
          Fail(kSound, Format("console %i refused order %i, sent again after its cancel, with %i\n",
                              n, refusals[r].key.order_id, refusals[r].code) +
                           History(n));
          return;
        }
        if (refusals[r].request != sim::RefusedRequest::Modify) continue;
        for (const Told& t : told_) {
          // A refusal of a later change (a growth beyond the one told, a
          // move) does not make the line untrue.
          if (t.account == n && t.order_id == refusals[r].key.order_id &&
              RefusesToldChange(refusals[r], t) && Now() - t.at_ms <= bounds_.answer_ms) {
            Fail(kTold, Format("\"%s\", and console %i refused the change with %i", t.text.c_str(),
                               n, refusals[r].code));
            return;
          }
        }
      }
    }
    std::erase_if(told_, [&](const Told& t) { return Now() - t.at_ms > bounds_.answer_ms; });
  }

  // A growth goes out without a trailing stop's stop price (the console
  // keeps where it has trailed to); a change that names one is a move.
  static bool MovesATrailingStop(const sim::Refusal& refusal) {
    return refusal.order_type == "TRAIL" && sim::HasPrice(refusal.trail_stop_price) &&
           refusal.trail_stop_price > 0.0;
  }

  // The console's second refusal of a stop on the same position (the
  // program tries a refused stop once more), or a new stop or modification
  // it answers by cancelling the stop, is the console's act, as a cancel there is:
  // the cover rule then asks for the alarm and holds the under-cover as
  // told until the position closes or the trader places the missing stops.
  void NoteStopRefusal(int n, const sim::Refusal& refusal) {
    const std::string& type = refusal.order_type;
    const double position = Position(n);
    // A refusal the day did not ask for (an id used before, a price off the
    // grid) is the program's own fault and excuses nothing.
    if (!refusal.injected || refusal.request == sim::RefusedRequest::Cancel || position == 0.0 ||
        (type != "STP" && type != "TRAIL" && type != "STP LMT"))
      return;
    const auto i = static_cast<std::size_t>(n - 1);
    StopRefusals& seen = stop_refusals_[i];
    if (seen.position != position) seen = StopRefusals{position, 0};
    // 202: the console took the stop (or its change) and cancelled it.
    const bool cancelled = refusal.code == 202;
    if (++seen.count < 2 && !cancelled) return;
    // What the refusal leaves without a stop: the whole order when it was
    // new or the console cancelled it, else the growth it asked for.
    const sim::SimOrder* held = Console(n).engine().Find(refusal.key);
    const double bare = refusal.request == sim::RefusedRequest::NewOrder || cancelled ||
                                held == nullptr || !held->IsWorking()
                            ? refusal.quantity
                            : std::max(0.0, refusal.quantity - held->Remaining());
    if (!bared_[i].active || bared_[i].bare < bare) Bare(bared_[i], Now(), position, bare);
  }

  const Story& story_;
  Bounds bounds_;
  testing::FakeClock clock_;
  testing::FakeTimers timers_;
  TraderAnswers answers_;
  testing::RecordingSpeaker speaker_;
  testing::RecordingBrowser browser_;
  testing::ScriptedWindowHost windows_;
  testing::InMemoryNetwork network_;
  std::unique_ptr<RegistryStore> store_;
  Services services_;
  sim::SimulatedConsoles consoles_;
  std::unique_ptr<CKestrunDlg> dlg_;
  std::mt19937_64 scheduler_;
  sim::InstrumentIndex es_ = -1;
  sim::InstrumentIndex es_next_ = -1;
  sim::InstrumentIndex aapl_ = -1;
  std::map<int, std::int64_t> resumes_;  // console -> when its stall ends
  bool details_asked_ = true;            // the contract's details asked since the last start
  std::array<Bared, 3> bared_{};
  struct StopRefusals {
    double position = 0.0;
    int count = 0;
  };
  std::array<StopRefusals, 3> stop_refusals_{};
  std::array<bool, 3> bare_told_{};  // an alarm came since the stops fell short
  std::array<bool, 3> over_told_{};  // an alarm came since orders could over-close
  std::array<int, 3> long_intent_{};
  std::array<int, 3> short_intent_{};
  std::int64_t intended_ms_ = 0;
  // Per account, the last moment its console could not take orders.
  std::array<std::int64_t, 3> answering_since_ms_{};
  std::array<std::uint64_t, 3> refusals_seen_{};
  std::map<std::string, Failing> failing_;
  std::vector<Told> told_;
  std::optional<Breach> breach_;
  int step_ = -1;
  std::uint64_t events_ = 0;
  std::int64_t start_ms_ = 0;
};

bool StillFails(const Story& story, const Breach& breach, const Bounds& bounds, int* plays) {
  if (plays != nullptr) ++*plays;
  const std::optional<Breach> b = Play(story, nullptr, bounds);
  return b && b->invariant == breach.invariant;
}

}  // namespace

std::optional<Breach> Play(const Story& story, PlayStats* stats, const Bounds& bounds) {
  Day day(story, bounds);
  return day.Run(stats);
}

Story ShrinkWhile(const Story& story, const std::function<bool(const Story&)>& fails,
                  std::size_t keep) {
  Story best = story;
  // Only the steps up to the failure can matter.
  if (keep < best.steps.size()) {
    Story cut = best;
    cut.steps.resize(keep);
    if (fails(cut)) best = cut;
  }
  // Delta debugging: drop chunks of steps, halving the chunk when none can go.
  std::size_t chunks = 2;
  while (!best.steps.empty()) {
    const std::size_t n = best.steps.size();
    chunks = std::min(chunks, n);
    const std::size_t size = (n + chunks - 1) / chunks;
    bool removed = false;
    for (std::size_t start = 0; start < n; start += size) {
      Story candidate = best;
      candidate.steps.erase(
          candidate.steps.begin() + static_cast<std::ptrdiff_t>(start),
          candidate.steps.begin() + static_cast<std::ptrdiff_t>(std::min(n, start + size)));
      if (fails(candidate)) {
        best = candidate;
        chunks = std::max<std::size_t>(chunks - 1, 2);
        removed = true;
        break;
      }
    }
    if (removed) continue;
    if (chunks >= n) break;
    chunks = std::min(n, chunks * 2);
  }
  // A simpler opening, where the day still fails on it.
  const auto try_opening = [&](auto change) {
    Story candidate = best;
    change(candidate.opening);
    if (!(candidate.opening == best.opening) && fails(candidate)) best = candidate;
  };
  try_opening([](Opening& o) { o.accounts = 1; });
  try_opening([](Opening& o) { o.accounts = std::min(o.accounts, 2); });
  try_opening([](Opening& o) { o.partial_fills = false; });
  try_opening([](Opening& o) { o.fractional = false; });
  try_opening([](Opening& o) { o.tws3_size = 0; });
  try_opening([](Opening& o) { o.trailing = false; });
  return best;
}

Story Shrink(const Story& story, const Breach& breach, const Bounds& bounds, int* plays) {
  const std::size_t keep = breach.step < 0 ? 0 : static_cast<std::size_t>(breach.step) + 1;
  return ShrinkWhile(
      story, [&](const Story& s) { return StillFails(s, breach, bounds, plays); }, keep);
}

std::string Report(const Story& story, const Breach& breach) {
  const std::string when = breach.step < 0 ? "while the window opened"
                           : static_cast<std::size_t>(breach.step) >= story.steps.size()
                               ? "at the day's end"
                               : "after step " + std::to_string(breach.step + 1) + " of " +
                                     std::to_string(story.steps.size());
  return "broken: " + breach.invariant + "\n" + breach.detail + "\n" + when + " of this day:\n" +
         Text(story);
}

}  // namespace kestrun::explore
