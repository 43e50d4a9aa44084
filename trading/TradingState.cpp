#include "trading/TradingState.h"

namespace kestrun {

std::string EntryGroupName(int entry_order_id) { return "Ord" + std::to_string(entry_order_id); }

std::string ExitPairGroupName(int entry_order_id, int pair) {
  return std::string(kExitPairGroupPrefix) + std::to_string(entry_order_id) + "_" +
         std::to_string(pair);
}

int ExitPairOfGroup(std::string_view group) {
  // "SL" + entry id + "_" + pair, and "_" + a count for a pair placed again.
  if (!group.starts_with(kExitPairGroupPrefix)) return 0;
  const std::size_t underscore = group.find('_');
  if (underscore == std::string_view::npos || underscore + 1 >= group.size()) return 0;
  const char pair = group[underscore + 1];
  const bool ends = underscore + 2 == group.size() || group[underscore + 2] == '_';
  return pair >= '1' && pair <= '3' && ends ? pair - '0' : 0;
}

}  // namespace kestrun
