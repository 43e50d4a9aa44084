#pragma once

#include <string>

namespace kestrun {

// The one instrument traded. Strike, right and currency are never stored:
// always 0, empty and empty. A stock has no expiry: whatever the expiry field
// holds stays in the settings but never goes to a console for "STK".
struct ContractDescription {
  std::string symbol = "ES";
  std::string securityType = "FUT";
  std::string expiry = "200603";
  double strike = 0.0;
  std::string right;
  std::string multiplier;
  std::string exchange = "CME";
  std::string primaryExchange;
  std::string currency;

  bool IsStock() const { return securityType == "STK"; }
};

}  // namespace kestrun
