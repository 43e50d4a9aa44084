#include "trading/TradingState.h"

namespace kestrun {

std::string EntryGroupName(int entry_order_id) { return "Ord" + std::to_string(entry_order_id); }

std::string ExitPairGroupName(int entry_order_id, int pair) {
  return std::string(kExitPairGroupPrefix) + std::to_string(entry_order_id) + "_" +
         std::to_string(pair);
}

}  // namespace kestrun
