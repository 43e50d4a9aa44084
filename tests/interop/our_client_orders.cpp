// Our console link over loopback TCP sends the same requests as
// third_party_client.mjs: contract details and market data for ES, a LMT BUY
// (then cancelled) and a MKT BUY, with the order window's defaults (DAY,
// openClose "O", origin 0, transmit). Used by compare.sh to set what our
// client writes beside what the third-party client writes; not part of the
// build (docs/interop.md shows how to compile it).
//
//   our_client_orders PORT CLIENT_ID EXPIRY LIMIT_PRICE ACCOUNT
//
// Exits 0 once the limit order is Cancelled and the market order Filled,
// 1 when that does not happen within 10 s or the link closes.

#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "broker/CTws.h"
#include "platform/Clock.h"
#include "qt/net/QtTimers.h"
#include "qt/net/TcpTransport.h"

namespace {

using kestrun::TwsIndex;

constexpr int kStepTimeout_ms = 10000;
constexpr int kTickerId = 201;

struct Plan {
  int port = 0;
  int client_id = 0;
  std::string expiry;
  double limit_price = 0.0;
  std::string account;
};

class Driver final : public kestrun::TwsEvents {
 public:
  explicit Driver(Plan plan) : plan_(std::move(plan)) {}
  void set_link(kestrun::CTws* link) { link_ = link; }

  void nextValidId(TwsIndex, int order_id) override {
    if (limit_id_ != 0) return;
    limit_id_ = order_id;
    market_id_ = order_id + 1;
    link_->set_account(plan_.account);
    link_->set_timeInForce("DAY");
    link_->set_openClose("O");
    link_->set_origin(0);
    link_->set_transmit(true);
    link_->requestContractDetails("ES", "FUT", "", 0.0, "", "", "CME", "USD");
    link_->requestMarketData(kTickerId, "ES", "FUT", plan_.expiry, 0.0, "", "", "CME", "", "USD");
    link_->placeOrder(limit_id_, "BUY", 1, "ES", "FUT", plan_.expiry, 0.0, "", "", "CME", "", "USD",
                      "LMT", plan_.limit_price, 0.0);
  }
  void orderStatus(TwsIndex, const kestrun::OrderStatusEvent& e) override {
    std::printf("orderStatus %d %s filled %d remaining %d\n", e.order_id, e.status.c_str(), e.filled,
                e.remaining);
    if (e.order_id == limit_id_ && e.status == "Submitted" && !cancel_sent_) {
      cancel_sent_ = true;
      link_->cancelOrder(limit_id_);
    } else if (e.order_id == limit_id_ && e.status == "Cancelled" && !market_sent_) {
      market_sent_ = true;
      link_->placeOrder(market_id_, "BUY", 1, "ES", "FUT", plan_.expiry, 0.0, "", "", "CME", "", "USD",
                        "MKT", 0.0, 0.0);
    } else if (e.order_id == market_id_ && e.status == "Filled" && e.remaining == 0) {
      link_->cancelMarketData(kTickerId);
      done_ = true;
      // Let the last request reach the socket before hanging up.
      QTimer::singleShot(200, [this] {
        link_->disconnect();
        QCoreApplication::exit(0);
      });
    }
  }
  void errorMessage(TwsIndex, int id, int code, std::string_view text) override {
    std::printf("error %d %d %.*s\n", id, code, static_cast<int>(text.size()), text.data());
  }
  void connectionClosed(TwsIndex) override {
    if (done_) return;
    std::fputs("FAIL: the console closed the link\n", stderr);
    QCoreApplication::exit(1);
  }
  void managedAccounts(TwsIndex, std::string_view accounts) override {
    std::printf("managedAccounts %.*s\n", static_cast<int>(accounts.size()), accounts.data());
  }

  void tickPrice(TwsIndex, int, int, double, int) override {}
  void tickSize(TwsIndex, int, int, int) override {}
  void portfolioUpdate(TwsIndex, const kestrun::PortfolioEvent&) override {}
  void contractDetails(TwsIndex, const kestrun::ContractDetailsEvent&) override {}
  void executionDetails(TwsIndex, const kestrun::ExecutionEvent&) override {}
  void marketDepth(TwsIndex, int, int, int, int, double, int) override {}
  void newsBulletin(TwsIndex, int, int, std::string_view, std::string_view) override {}
  void openOrder(TwsIndex, const kestrun::OpenOrderEvent&) override {}
  void advisorData(TwsIndex, int, std::string_view) override {}

 private:
  Plan plan_;
  kestrun::CTws* link_ = nullptr;
  int limit_id_ = 0;
  int market_id_ = 0;
  bool cancel_sent_ = false;
  bool market_sent_ = false;
  bool done_ = false;
};

template <typename Number>
bool Parse(std::string_view text, Number& out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  Plan plan;
  if (argc != 6 || !Parse(argv[1], plan.port) || !Parse(argv[2], plan.client_id) ||
      !Parse(argv[4], plan.limit_price)) {
    std::fputs("usage: our_client_orders PORT CLIENT_ID EXPIRY LIMIT_PRICE ACCOUNT\n", stderr);
    return 2;
  }
  plan.expiry = argv[3];
  plan.account = argv[5];

  QCoreApplication app(argc, argv);
  kestrun::SystemClock clock;
  kestrun::QtTimers timers;
  Driver driver(plan);
  kestrun::CTws link(TwsIndex::Tws1, std::make_unique<kestrun::TcpTransport>(), timers, clock, driver);
  driver.set_link(&link);
  link.connect("127.0.0.1", plan.port, plan.client_id);
  QTimer::singleShot(kStepTimeout_ms, &app, [] {
    std::fputs("FAIL: the orders did not complete within 10 s\n", stderr);
    QCoreApplication::exit(1);
  });
  return QCoreApplication::exec();
}
