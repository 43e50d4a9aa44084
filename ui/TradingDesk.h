#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "broker/TwsEvents.h"
#include "kit/ReportList.h"
#include "platform/WindowHost.h"
#include "status/JournalFile.h"
#include "trading/AccountPanel.h"
#include "trading/TradeJournal.h"
#include "trading/TradeLoop.h"
#include "trading/TradingContext.h"
#include "ui/CDlgJournal.h"

namespace kestrun {

// What the trader reads at a glance beside the main window's own lists: the
// account panel and the trade journal (its daily CSV file and its window).
// The main window owns one for the run; the trade loop feeds it the reports
// in its order, the main window the rest.
class TradingDesk final : public TradeLoopWitness {
 public:
  struct Setup {
    std::string jts_folder;    // empty: no journal file
    std::string session_text;  // "1"
    std::function<int()> order_size;
  };

  TradingDesk(TradingContext& context, ReportList& panel_list, WindowHost& windows, Setup setup);
  ~TradingDesk() override;
  TradingDesk(const TradingDesk&) = delete;
  TradingDesk& operator=(const TradingDesk&) = delete;

  AccountPanel& panel() { return panel_; }
  TradeJournal& journal() { return journal_; }
  CDlgJournal* journal_window() { return window_.get(); }
  const JournalFile& journal_file() const { return file_; }

  // TradeLoopWitness: before order status handles the same report, the
  // journal learns the order ids while the slots still hold them.
  void BeforeOrderStatus(TwsIndex tws) override;
  void OnExecution(TwsIndex tws, const ExecutionEvent& event) override;
  void OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& event) override;
  void OnAccountCode(TwsIndex tws, std::string_view accounts);
  void OnCommission(TwsIndex tws, const CommissionEvent& event) {
    journal_.OnCommission(tws, event.execution_id, event.commission);
  }
  void OnLinksChanged() { panel_.Refresh(); }
  // A link has connected again (its next valid id).
  void OnLinkUp(TwsIndex tws);

  // The system menu's "Journal": creates the window on first use, then
  // shows and raises it.
  void ShowJournal();
  // Window destruction.
  void DestroyJournal();

  static constexpr std::string_view kJournalWriteFailed =
      "Trade journal: the trip could not be written to ";

 private:
  void OnTrip(const RoundTrip& trip);

  TradingContext& c_;
  WindowHost& windows_;
  AccountPanel panel_;
  JournalFile file_;
  TradeJournal journal_;
  std::unique_ptr<CDlgJournal> window_;
  bool write_failure_told_ = false;
};

}  // namespace kestrun
