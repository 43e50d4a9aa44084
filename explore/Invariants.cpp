#include "explore/Invariants.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include "kit/Format.h"

namespace kestrun::explore {
namespace {

bool IsStopType(const sim::SimOrder& o) {
  const std::string& t = o.request.order_type;
  return t == "STP" || t == "TRAIL" || t == "STP LMT";
}

std::string Order(const sim::SimOrder& o) {
  std::string text = Format("%s %g %s #%i", o.request.action.c_str(), o.Remaining(),
                            o.request.order_type.c_str(), o.request.order_id);
  if (!o.request.oca_group.empty()) text += " in " + o.request.oca_group;
  return text;
}

std::string Orders(const AccountSides& a) {
  std::string out;
  for (const sim::SimOrder* o : a.working) {
    if (!out.empty()) out += ", ";
    out += Order(*o);
  }
  return out.empty() ? "none" : out;
}

std::string Account(const AccountSides& a) {
  return Format("TWS%i (console position %g, working: %s)", a.number, a.console_position,
                Orders(a).c_str());
}

// What the orders of one side can fill at most: an OCA group once, by its
// largest member (its others are cancelled or reduced by that fill).
// `leave_out`: an order id not counted (0: none).
double MostThatCanFill(const AccountSides& a, bool buy, int leave_out = 0) {
  double total = 0.0;
  std::map<std::string, double> groups;
  for (const sim::SimOrder* o : a.working) {
    if (o->IsBuy() != buy || (leave_out != 0 && o->request.order_id == leave_out)) continue;
    if (o->request.oca_group.empty()) {
      total += o->Remaining();
    } else {
      double& g = groups[o->request.oca_group];
      g = std::max(g, o->Remaining());
    }
  }
  for (const auto& [name, most] : groups) total += most;
  return total;
}

}  // namespace

std::string StopsCoverThePosition(const AccountSides& a) {
  const double p = a.console_position;
  double covered = 0.0;
  double wrong_side = 0.0;
  for (const sim::SimOrder* o : a.working) {
    if (!IsStopType(*o)) continue;
    const bool closing = p > 0 ? !o->IsBuy() : o->IsBuy();
    (closing && p != 0.0 ? covered : wrong_side) += o->Remaining();
  }
  if (covered == std::abs(p) && wrong_side == 0.0) return {};
  return Format("%s: stops cover %g of %g", Account(a).c_str(), covered, std::abs(p)) +
         (wrong_side > 0.0 ? Format(" and %g stand on the wrong side", wrong_side) : "");
}

double StopsShortOfThePosition(const AccountSides& a) {
  const double p = a.console_position;
  double covered = 0.0;
  for (const sim::SimOrder* o : a.working) {
    if (!IsStopType(*o)) continue;
    if (p == 0.0 || (p > 0 ? o->IsBuy() : !o->IsBuy())) return -1.0;
    covered += o->Remaining();
  }
  return covered <= std::abs(p) ? std::abs(p) - covered : -1.0;
}

std::string ABarePositionIsTold(const AccountSides& a, bool alarmed) {
  const double p = a.console_position;
  if (p == 0.0 || alarmed) return {};
  double covered = 0.0;
  for (const sim::SimOrder* o : a.working) {
    if (IsStopType(*o) && (p > 0 ? !o->IsBuy() : o->IsBuy())) covered += o->Remaining();
  }
  if (covered >= std::abs(p)) return {};
  return Format("%s: stops cover %g of %g and the trader was not told", Account(a).c_str(), covered,
                std::abs(p));
}

std::string AnOverCloseIsTold(const AccountSides& a, bool alarmed) {
  const double p = a.console_position;
  if (p == 0.0 || alarmed) return {};
  const int entry = a.slot != nullptr ? a.slot->entryOrderId : 0;
  const double total = MostThatCanFill(a, p < 0, entry);
  if (total <= std::abs(p)) return {};
  return Format("%s: could close %g of %g and the trader was not told", Account(a).c_str(), total,
                std::abs(p));
}

std::string NothingButEntriesOnAFlatAccount(const AccountSides& a) {
  if (a.console_position != 0.0) return {};
  for (const sim::SimOrder* o : a.working) {
    const bool exit = IsStopType(*o) || o->request.oca_group.starts_with("SL");
    if (exit) return Format("%s: flat with %s working", Account(a).c_str(), Order(*o).c_str());
  }
  return {};
}

std::string NoOrderAddsBeyondIntent(const AccountSides& a) {
  const double longest = a.console_position + MostThatCanFill(a, true);
  const double shortest = a.console_position - MostThatCanFill(a, false);
  if (longest > std::max(0, a.long_intent))
    return Format("%s: could end long %g, the trader asked for at most %i", Account(a).c_str(),
                  longest, a.long_intent);
  if (-shortest > std::max(0, a.short_intent))
    return Format("%s: could end short %g, the trader asked for at most %i", Account(a).c_str(),
                  -shortest, a.short_intent);
  return {};
}

std::string BookAgreesWithTheConsole(const AccountSides& a) {
  if (a.slot == nullptr || a.slot->position == a.console_position) return {};
  return Format("%s: the program holds %i", Account(a).c_str(), a.slot->position);
}

std::string EveryKeptIdIsHeld(const AccountSides& a) {
  if (a.slot == nullptr) return {};
  const auto held = [&](int id) {
    return std::any_of(a.working.begin(), a.working.end(),
                       [id](const sim::SimOrder* o) { return o->request.order_id == id; });
  };
  const auto check = [&](int id, std::string_view what) -> std::string {
    if (id == 0 || held(id)) return {};
    return Format("%s: keeps %s id %i the console does not work", Account(a).c_str(),
                  std::string(what).c_str(), id);
  };
  for (int k = 1; k <= 3; ++k) {
    const auto i = static_cast<std::size_t>(k);
    if (std::string s = check(a.slot->stopOrderId[i], Format("stop %i", k)); !s.empty()) return s;
    if (std::string s = check(a.slot->limitOrderId[i], Format("target %i", k)); !s.empty())
      return s;
  }
  if (std::string s = check(a.slot->closingOrderId, "closing"); !s.empty()) return s;
  const int entry = a.slot->entryOrderId;
  if (entry != 0 && a.entry == nullptr)
    return Format("%s: keeps entry id %i the console never took", Account(a).c_str(), entry);
  if (entry != 0 && a.entry->status == sim::OrderStatus::Cancelled && a.entry->filled == 0.0)
    return Format("%s: keeps entry id %i the console cancelled unfilled", Account(a).c_str(),
                  entry);
  return {};
}

}  // namespace kestrun::explore
