/*
 * Turns one typed line into calls on the simulated consoles and a sentence to print. The words are
 * consumed from the left: first the verb and its own arguments, then an optional port that picks
 * the consoles, then whatever is left. All of that is checked before the first console is touched,
 * so a line refused for its wording has no effect. Failures are told only by the text of the
 * answer.
 */
#include "sim/FaultCommands.h"

#include <charconv>
#include <optional>
#include <vector>

#include "sim/SimulatedConsoles.h"

namespace kestrun::sim {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Splits off the first word.
std::string_view NextWord(std::string_view& rest) {
  // A used-up line gives an empty word on every further call, so callers test for an empty word
  // instead of an end. The word is a view into the caller's line and lives no longer than it.
  rest = Trim(rest);
  const std::size_t end = rest.find_first_of(" \t");
  const std::string_view word = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : Trim(rest.substr(end));
  return word;
}

// Also reads order ids and error codes. The whole word must be a decimal int: "7496x", "+5" and a
// number too big for int give nullopt, while a leading minus is accepted.
std::optional<int> AsPort(std::string_view word) {
  int port = 0;
  const auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), port);
  if (word.empty() || ec != std::errc() || ptr != word.data() + word.size()) return std::nullopt;
  return port;
}

// The consoles a command names: the one on the port that leads `rest` (taken
// off it), or all of them. Empty when the port is served by none.
std::vector<Console*> Targets(SimulatedConsoles& consoles, std::string_view& rest,
                              std::string& error) {
  // Looks ahead on a copy, so a first word that is no number stays in `rest`. "reject 7496 too
  // big" leaves "too big" for one console; "reject too big" keeps both words and goes to all of
  // them.
  std::string_view peek = rest;
  const std::string_view word = NextWord(peek);
  if (const std::optional<int> port = AsPort(word)) {
    rest = peek;
    if (Console* c = consoles.ConsoleOnPort(*port)) return {c};
    error = "no console on port " + std::string(word);
    return {};
  }
  // With no console running this list is empty and `error` stays empty too, which is how the
  // caller tells that case from a port nobody serves.
  std::vector<Console*> all;
  for (int i = 0; i < consoles.count(); ++i) all.push_back(&consoles.console(i));
  return all;
}

// Needs at least one target, because it reads the first; RunFaultCommand has returned by then if
// there is none. A lone console is named by its port even when the command was meant for all.
std::string Where(const std::vector<Console*>& targets, int total) {
  if (static_cast<int>(targets.size()) == total && total != 1) return "every console";
  return "port " + std::to_string(targets.front()->config().port);
}

// "cancel [PORT] ID": the trader cancels a working order in the console's
// own window; the client that placed it hears of it as of any cancellation.
std::string CancelByHand(const std::vector<Console*>& targets, std::string_view rest,
                         const std::string& where) {
  std::string_view words = rest;
  const std::optional<int> id = AsPort(NextWord(words));
  if (!id || !words.empty()) return "cancel needs the id of a working order";
  int cancelled = 0;
  for (Console* c : targets) {
    for (const SimOrder* o : c->engine().WorkingOrders(std::nullopt)) {
      // The key for Cancel needs the client id as well as the order id, so it is taken from the
      // order found. The loop then leaves at once: one order at most is cancelled per console, and
      // the list is not walked on after the engine has changed.
      if (o->request.order_id != *id) continue;
      c->engine().Cancel(OrderKey{o->request.client_id, *id});
      ++cancelled;
      break;
    }
  }
  if (cancelled == 0) return "no working order " + std::to_string(*id) + " on " + where;
  return "cancelled order " + std::to_string(*id) + " on " + where;
}

}  // namespace

std::string RunFaultCommand(SimulatedConsoles& consoles, std::string_view line) {
  std::string_view rest = line;
  const std::string_view verb = NextWord(rest);
  if (verb.empty()) return std::string(kFaultCommandHelp);
  if (verb == "help") return std::string(kFaultCommandHelp);

  // At most one of these is set, by the branch of its verb, and the later blocks test them in
  // place of the verb. A word that is not recognised leaves its optional empty, which the branch
  // reports.
  std::optional<MalformedFrame> frame;
  std::optional<bool> farm_ok;
  std::optional<RefusedRequest> refused;
  int refusal_code = 0;
  std::optional<BadValue> bad;
  if (verb == "refuse") {
    const std::string_view kind = NextWord(rest);
    if (kind == "new") refused = RefusedRequest::NewOrder;
    if (kind == "modify") refused = RefusedRequest::Modify;
    if (kind == "cancel") refused = RefusedRequest::Cancel;
    // The code has to be taken off before the port is looked for, or Targets would read it as the
    // port. In "refuse new 201 7496" the 201 goes here and the 7496 there.
    const std::optional<int> code = AsPort(NextWord(rest));
    if (!refused || !code) return "refuse needs new, modify or cancel and an error code";
    refusal_code = *code;
  } else if (verb == "bad") {
    const std::string_view kind = NextWord(rest);
    if (kind == "lowid") bad = BadValue::LowestOrderId;
    if (kind == "topid") bad = BadValue::OrderIdNearTheTop;
    if (kind == "inf") bad = BadValue::InfiniteQuote;
    if (kind == "huge") bad = BadValue::HugeQuote;
    if (kind == "position") bad = BadValue::AbsurdPosition;
    if (!bad) return "bad needs lowid, topid, inf, huge or position";
  } else if (verb == "malformed") {
    const std::string_view kind = NextWord(rest);
    if (kind == "zero") frame = MalformedFrame::ZeroLength;
    if (kind == "oversized") frame = MalformedFrame::Oversized;
    if (kind == "garbled") frame = MalformedFrame::Garbled;
    if (!frame) return "malformed needs zero, oversized or garbled";
  } else if (verb == "farm") {
    const std::string_view state = NextWord(rest);
    if (state == "down") farm_ok = false;
    if (state == "up") farm_ok = true;
    if (!farm_ok) return "farm needs down or up";
  } else if (verb != "drop" && verb != "stall" && verb != "resume" && verb != "reject" &&
             verb != "cancel" && verb != "dataloss" && verb != "offgrid") {
    return "unknown command: " + std::string(verb) + "\n" + std::string(kFaultCommandHelp);
  }

  std::string error;
  const std::vector<Console*> targets = Targets(consoles, rest, error);
  if (targets.empty()) return error.empty() ? "no console is running" : error;
  const std::string where = Where(targets, consoles.count());
  if (verb == "cancel") return CancelByHand(targets, rest, where);
  // Only reject takes free text. "drop 7496 now" stops here because of "now", with every
  // connection still open.
  if (verb != "reject" && !rest.empty())
    return "unexpected text after the command: " + std::string(rest);

  if (verb == "drop") {
    int dropped = 0;
    for (Console* c : targets) {
      // Counted before the drop, which takes these connections away.
      dropped += c->ConnectionCount();
      c->DropConnections(std::nullopt);
    }
    return "dropped " + std::to_string(dropped) + " connection(s) on " + where;
  }
  if (verb == "stall" || verb == "resume") {
    for (Console* c : targets) c->SetStalled(verb == "stall");
    return verb == "stall" ? "stalled " + where + ": nothing is read or sent until resume"
                           : "resumed " + where;
  }
  // Tests whether a farm state was given, not which: "farm down" holds false and still has to
  // enter.
  if (farm_ok) {
    for (Console* c : targets) c->SetMarketDataFarm(*farm_ok);
    return *farm_ok ? "market data farm back on " + where + " (2104)"
                    : "market data farm broken on " + where + " (2103): no ticks until farm up";
  }
  if (verb == "dataloss") {
    for (Console* c : targets) c->LoseMarketData();
    return "connectivity lost and restored with the data lost on " + where +
           " (1100, 1101): every market data subscription is gone";
  }
  if (refused) {
    // Each console is armed separately, so with two targets one request on each is refused, not
    // one in total.
    for (Console* c : targets) c->engine().RefuseNext(*refused, refusal_code);
    const char* what = *refused == RefusedRequest::NewOrder ? "new order"
                       : *refused == RefusedRequest::Modify ? "modification"
                                                            : "cancel";
    return "the next " + std::string(what) + " on " + where + " is refused with " +
           std::to_string(refusal_code);
  }
  if (bad) {
    for (Console* c : targets) c->SendBadValue(*bad);
    return "sent a value no console should send on " + where;
  }
  if (verb == "offgrid") {
    for (Console* c : targets) c->engine().FillNextOffGrid();
    return "the next fill on " + where + " is half a tick off the price grid";
  }
  if (verb == "reject") {
    // The port is already off `rest`, so "reject 7496" alone gets the default reason.
    const std::string reason =
        rest.empty() ? "Rejected by the simulated console" : std::string(rest);
    for (Console* c : targets) c->RejectNextOrder(reason);
    return "the next order on " + where + " is rejected: " + reason;
  }
  // Only malformed gets this far, and its branch has set `frame`, so reading it is valid. Any verb
  // added later must return before this line.
  for (Console* c : targets) c->SendMalformedFrame(*frame, std::nullopt);
  return "sent a malformed frame on " + where;
}

}  // namespace kestrun::sim
