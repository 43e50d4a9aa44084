#include "ui/TradingDesk.h"

#include <utility>

#include "broker/CTws.h"
#include "kit/Format.h"

namespace kestrun {

TradingDesk::TradingDesk(TradingContext& context, ReportList& panel_list, WindowHost& windows,
                         Setup setup)
    : c_(context),
      windows_(windows),
      panel_(context, panel_list, std::move(setup.order_size)),
      file_(context.clock, setup.jts_folder, setup.session_text, JournalCsvHeader()),
      journal_([this] { return c_.market.pointValue; },
               [this](const RoundTrip& trip) { OnTrip(trip); }) {}

TradingDesk::~TradingDesk() { DestroyJournal(); }

namespace {
int ClientIdOf(CTws* link) { return link != nullptr ? link->clientId() : -1; }
}  // namespace

void TradingDesk::BeforeOrderStatus(TwsIndex tws) {
  journal_.RememberOrders(tws, c_.account(tws), ClientIdOf(c_.link(tws)));
}

void TradingDesk::OnExecution(TwsIndex tws, const ExecutionEvent& event) {
  journal_.RememberOrders(tws, c_.account(tws), ClientIdOf(c_.link(tws)));
  // An answer to an executions request repeats the day's fills, those of
  // an earlier run included, whose trips that run already wrote to the
  // day's file: the journal takes from it only what it missed.
  if (event.request_id != -1) {
    journal_.OnReportedExecution(tws, event);
  } else {
    journal_.OnExecution(tws, event);
  }
}

void TradingDesk::OnLinkUp(TwsIndex tws) {
  // Fills made while the link was down never came live: the console's
  // record closes the trip they belong to.
  if (journal_.OpenPosition(tws) == 0) return;
  if (CTws* link = c_.link(tws)) link->requestExecutions();
}

void TradingDesk::OnPortfolioUpdate(TwsIndex tws, const PortfolioEvent& event) {
  panel_.OnPortfolioUpdate(tws, event);
  const AccountPanel::Figures& f = panel_.figures(tws);
  if (f.reported) journal_.OnConsolePosition(tws, f.account, f.position, f.average_price, "");
}

void TradingDesk::OnAccountCode(TwsIndex tws, std::string_view accounts) {
  // managedAccounts lists the codes separated by commas; ours is the first.
  const std::size_t comma = accounts.find(',');
  panel_.OnAccountCode(tws, accounts.substr(0, comma));
}

void TradingDesk::OnTrip(const RoundTrip& trip) {
  if (file_.Append(JournalCsvLine(trip))) return;
  if (file_.Path().empty() || write_failure_told_) return;
  // Once per run: the trader learns the file is not being kept.
  write_failure_told_ = true;
  c_.status.AddStatusLine(std::string(kJournalWriteFailed) + file_.Path(), StatusKind::Notice);
}

void TradingDesk::ShowJournal() {
  if (!window_) {
    window_ = std::make_unique<CDlgJournal>(journal_);
    window_->on_hide = [this] {
      if (window_) windows_.Hide(*window_);
    };
    windows_.Create(*window_);
  }
  windows_.Show(*window_);
  windows_.Raise(*window_);
}

void TradingDesk::DestroyJournal() {
  if (!window_) return;
  windows_.Destroy(*window_);
  window_.reset();
}

}  // namespace kestrun
