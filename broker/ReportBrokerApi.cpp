#include "broker/CTws.h"
#include "broker/TwsErrors.h"

namespace kestrun {

// The link is built in: always there, speaking the 10.19 release's protocol.
BrokerApiReport ReportBrokerApi() {
  BrokerApiReport report;
  report.available = true;
  report.major = kBrokerApiMajor;
  report.minor = kBrokerApiMinor;
  return report;
}

}  // namespace kestrun
