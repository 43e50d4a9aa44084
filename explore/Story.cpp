#include "explore/Story.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>
#include <utility>

#include "kit/MainWindowIds.h"

namespace kestrun::explore {
namespace {

namespace mw = main_window;

constexpr std::array<std::pair<int, std::string_view>, 10> kButtons{{
    {mw::kLongEntry, "Long Entry"},
    {mw::kShortEntry, "Short Entry"},
    {mw::kLongExit, "Long Exit"},
    {mw::kShortExit, "Short Exit"},
    {mw::kReverseLong, "Reverse Long"},
    {mw::kReverseShort, "Reverse Short"},
    {mw::kCancel, "Cancel"},
    {mw::kRefresh, "Refresh"},
    {mw::kOff, "OFF"},
    {mw::kOn, "ON"},
}};
// Longest first where one name starts another ("Cancel" is not a prefix of
// another button, but order types are: "LMT" / "LIT").
constexpr std::array<std::string_view, 6> kOrderTypes{"MKT", "Bid/Ask LMT", "1 Tick LMT",
                                                      "LMT", "LIT",         "MIT"};
constexpr std::array<std::string_view, 4> kEntryWindow{"closes", "adjusts", "adjusts and closes",
                                                       "cancels the order from"};
constexpr std::array<std::string_view, 2> kMends{"place the missing stops",
                                                 "cancel the untracked orders"};
constexpr std::array<std::string_view, 3> kRequests{"new order", "modify", "cancel"};
constexpr std::array<std::string_view, 2> kOnOff{"whole", "in parts"};
constexpr std::array<std::string_view, 2> kUpDown{"breaks", "is back"};
constexpr std::array<std::string_view, 2> kOthers{"100 AAPL", "1 ES of the next expiry"};
constexpr std::array<std::string_view, 5> kBadValues{
    "a next valid id of -2147483648", "a next valid id of 2147483646", "an infinite quote",
    "a quote of 1e308", "a position of 2147483647"};

// One line per act. {c} is the console, {a} and {b} numbers, the other
// names stand for a chosen from their list.
struct Template {
  Act act;
  std::string_view text;
};
constexpr std::array<Template, 24> kTemplates{{
    {Act::Press, "the trader presses {button}"},
    {Act::DoubleClick, "the trader double-clicks {button}"},
    {Act::Hotkey, "the trader presses the key of {button}"},
    {Act::OrderType, "the trader picks the order type {type}"},
    {Act::EntryWindow, "the trader sets the entry price bar to {b} and {entry} the entry window"},
    {Act::ExitStop, "the trader moves the stop to {a} ticks from the market"},
    {Act::CancelTarget, "the trader cancels target {a}"},
    {Act::Ladder, "the trader double-clicks ladder row {a}"},
    {Act::Mend, "the trader mends: {mend}"},
    {Act::EndOfDay, "the clock jumps to {a} s before the end of day"},
    {Act::Kill, "the program is killed and started again"},
    {Act::Wait, "wait {a} ms"},
    {Act::Market, "the market moves {a} ticks"},
    {Act::Spike, "the quote jumps {a} ticks and back"},
    {Act::PartialFills, "console {c} fills {onoff}"},
    {Act::Refuse, "console {c} refuses the next {req} with {b}"},
    {Act::ConsoleCancel, "console {c} cancels its working order {a}"},
    {Act::Drop, "console {c} drops the link"},
    {Act::Stall, "console {c} stalls for {a} ms"},
    {Act::Farm, "console {c}: the market-data farm {updown}"},
    {Act::DataLoss, "console {c} loses the market data"},
    {Act::OtherContract, "console {c}: the account buys {other}"},
    {Act::OffGrid, "console {c} fills the next order off the grid"},
    {Act::BadValue, "console {c} sends {bad}"},
}};

template <std::size_t N>
std::string_view NameAt(const std::array<std::string_view, N>& names, int i) {
  return i >= 0 && static_cast<std::size_t>(i) < N ? names[static_cast<std::size_t>(i)] : "?";
}

std::string Fill(const Template& t, const Step& s) {
  std::string out;
  std::string_view rest = t.text;
  while (!rest.empty()) {
    const std::size_t open = rest.find('{');
    out += rest.substr(0, open);
    if (open == std::string_view::npos) break;
    const std::size_t close = rest.find('}', open);
    const std::string_view token = rest.substr(open + 1, close - open - 1);
    if (token == "c") out += std::to_string(s.console);
    if (token == "a") out += std::to_string(s.a);
    if (token == "b") out += std::to_string(s.b);
    if (token == "button") out += ButtonName(s.a);
    if (token == "type") out += NameAt(kOrderTypes, s.a);
    if (token == "entry") out += NameAt(kEntryWindow, s.a);
    if (token == "mend") out += NameAt(kMends, s.a);
    if (token == "req") out += NameAt(kRequests, s.a);
    if (token == "onoff") out += NameAt(kOnOff, s.a);
    if (token == "updown") out += NameAt(kUpDown, s.a);
    if (token == "other") out += NameAt(kOthers, s.a);
    if (token == "bad") out += NameAt(kBadValues, s.a);
    rest = rest.substr(close + 1);
  }
  return out;
}

bool ReadInt(std::string_view& line, int& out) {
  const char* end = line.data() + line.size();
  const auto r = std::from_chars(line.data(), end, out);
  if (r.ec != std::errc{}) return false;
  line.remove_prefix(static_cast<std::size_t>(r.ptr - line.data()));
  return true;
}

// The longest name of the list that starts the line.
template <std::size_t N>
bool ReadName(std::string_view& line, const std::array<std::string_view, N>& names, int& out) {
  std::size_t best = 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (line.starts_with(names[i]) && names[i].size() > best) {
      best = names[i].size();
      out = static_cast<int>(i);
    }
  }
  line.remove_prefix(best);
  return best > 0;
}

bool Match(const Template& t, std::string_view line, Step& s) {
  s = Step{t.act};
  std::string_view rest = t.text;
  while (!rest.empty()) {
    const std::size_t open = rest.find('{');
    const std::string_view literal = rest.substr(0, open);
    if (!line.starts_with(literal)) return false;
    line.remove_prefix(literal.size());
    if (open == std::string_view::npos) break;
    const std::size_t close = rest.find('}', open);
    const std::string_view token = rest.substr(open + 1, close - open - 1);
    rest = rest.substr(close + 1);
    bool ok = false;
    if (token == "c") ok = ReadInt(line, s.console);
    if (token == "a") ok = ReadInt(line, s.a);
    if (token == "b") ok = ReadInt(line, s.b);
    if (token == "button") {
      for (const auto& [id, name] : kButtons) {
        if (line.starts_with(name) && (line.size() == name.size() || line[name.size()] == ' ')) {
          s.a = id;
          line.remove_prefix(name.size());
          ok = true;
          break;
        }
      }
    }
    if (token == "type") ok = ReadName(line, kOrderTypes, s.a);
    if (token == "entry") ok = ReadName(line, kEntryWindow, s.a);
    if (token == "mend") ok = ReadName(line, kMends, s.a);
    if (token == "req") ok = ReadName(line, kRequests, s.a);
    if (token == "onoff") ok = ReadName(line, kOnOff, s.a);
    if (token == "updown") ok = ReadName(line, kUpDown, s.a);
    if (token == "other") ok = ReadName(line, kOthers, s.a);
    if (token == "bad") ok = ReadName(line, kBadValues, s.a);
    if (!ok) return false;
  }
  return line.empty();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

constexpr std::array<std::pair<Act, std::string_view>, 24> kActNames{{
    {Act::Press, "press"},
    {Act::DoubleClick, "double-click"},
    {Act::Hotkey, "hotkey"},
    {Act::OrderType, "order-type"},
    {Act::EntryWindow, "entry-window"},
    {Act::ExitStop, "exit-stop"},
    {Act::CancelTarget, "cancel-target"},
    {Act::Ladder, "ladder"},
    {Act::Mend, "mend"},
    {Act::EndOfDay, "end-of-day"},
    {Act::Kill, "kill"},
    {Act::Wait, "wait"},
    {Act::Market, "market"},
    {Act::Spike, "spike"},
    {Act::PartialFills, "partial-fills"},
    {Act::Refuse, "refuse"},
    {Act::ConsoleCancel, "console-cancel"},
    {Act::Drop, "drop"},
    {Act::Stall, "stall"},
    {Act::Farm, "farm"},
    {Act::DataLoss, "data-loss"},
    {Act::OtherContract, "other-contract"},
    {Act::OffGrid, "off-grid"},
    {Act::BadValue, "bad-value"},
}};

constexpr std::string_view kOpeningForm =
    "open {a} accounts, TWS3 size {b}, {trail} stops, {fract} exits, OCA type {c}, {fill} fills";

}  // namespace

std::string_view ButtonName(int id) {
  for (const auto& [button, name] : kButtons) {
    if (button == id) return name;
  }
  return {};
}

std::string Describe(const Step& step) {
  for (const Template& t : kTemplates) {
    if (t.act == step.act) return Fill(t, step);
  }
  return "?";
}

std::string Describe(const Opening& o) {
  return "open " + std::to_string(o.accounts) + " accounts, TWS3 size " +
         std::to_string(o.tws3_size) + ", " + (o.trailing ? "trailing" : "fixed") + " stops, " +
         (o.fractional ? "fractional" : "whole") + " exits, OCA type " +
         std::to_string(o.oca_type) + ", " + (o.partial_fills ? "partial" : "whole") + " fills" +
         (o.careful ? ", a careful trader" : "");
}

std::string Text(const Story& story) {
  std::string out = "seed " + std::to_string(story.seed) + "\n" + Describe(story.opening) + "\n";
  for (const Step& s : story.steps) (out += Describe(s)) += "\n";
  return out;
}

std::optional<Story> Parse(std::string_view text, std::string* error) {
  Story story;
  int line_number = 0;
  bool seen_seed = false;
  bool seen_opening = false;
  auto fail = [&](std::string why) -> std::optional<Story> {
    if (error != nullptr) *error = "line " + std::to_string(line_number) + ": " + why;
    return std::nullopt;
  };
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#') continue;
    if (!seen_seed) {
      std::string_view rest = line;
      if (!rest.starts_with("seed ")) return fail("the story starts with its seed");
      rest.remove_prefix(5);
      const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), story.seed);
      if (r.ec != std::errc{} || r.ptr != rest.data() + rest.size())
        return fail("a seed is a number");
      seen_seed = true;
      continue;
    }
    if (!seen_opening) {
      Opening o;
      bool matched = false;
      for (int trail = 0; trail < 2 && !matched; ++trail) {
        for (int fract = 0; fract < 2 && !matched; ++fract) {
          for (int fill = 0; fill < 2 && !matched; ++fill) {
            o.trailing = trail == 1;
            o.fractional = fract == 1;
            o.partial_fills = fill == 1;
            std::string_view rest = line;
            const std::string head = "open ";
            if (!rest.starts_with(head)) continue;
            rest.remove_prefix(head.size());
            if (!ReadInt(rest, o.accounts)) continue;
            const std::string mid = " accounts, TWS3 size ";
            if (!rest.starts_with(mid)) continue;
            rest.remove_prefix(mid.size());
            if (!ReadInt(rest, o.tws3_size)) continue;
            const std::string tail = std::string(", ") + (o.trailing ? "trailing" : "fixed") +
                                     " stops, " + (o.fractional ? "fractional" : "whole") +
                                     " exits, OCA type ";
            if (!rest.starts_with(tail)) continue;
            rest.remove_prefix(tail.size());
            if (!ReadInt(rest, o.oca_type)) continue;
            const std::string fills =
                std::string(", ") + (o.partial_fills ? "partial" : "whole") + " fills";
            o.careful = rest == fills + ", a careful trader";
            matched = rest == fills || o.careful;
          }
        }
      }
      if (!matched) return fail(std::string("the opening reads: ") + std::string(kOpeningForm));
      story.opening = o;
      seen_opening = true;
      continue;
    }
    Step s;
    bool matched = false;
    for (const Template& t : kTemplates) {
      if (Match(t, line, s)) {
        matched = true;
        break;
      }
    }
    if (!matched) return fail("not a step: " + std::string(line));
    story.steps.push_back(s);
  }
  if (!seen_opening) return fail("the story needs its seed and its opening");
  return story;
}

std::optional<Act> ActNamed(std::string_view name) {
  for (const auto& [act, n] : kActNames) {
    if (n == name) return act;
  }
  return std::nullopt;
}

std::string_view NameOf(Act act) {
  for (const auto& [a, n] : kActNames) {
    if (a == act) return n;
  }
  return "?";
}

Story Generate(std::uint64_t seed, int steps, const GenerateOptions& options) {
  std::mt19937_64 rng(seed * 0x9E3779B97F4A7C15ull + 1);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint64_t>(n)); };
  Story story;
  story.seed = seed;
  Opening& o = story.opening;
  o.accounts = 1 + pick(3);
  o.tws3_size = o.accounts == 3 && pick(2) == 0 ? 1 + pick(4) : 0;
  o.trailing = pick(2) == 0;
  o.fractional = pick(3) == 0;
  o.oca_type = 1 + pick(3);
  o.partial_fills = pick(2) == 0;
  o.careful = options.careful;
  static constexpr std::array<int, 8> kTradeButtons{
      mw::kLongEntry,   mw::kShortEntry,   mw::kLongExit, mw::kShortExit,
      mw::kReverseLong, mw::kReverseShort, mw::kCancel,   mw::kRefresh};
  const auto excluded = [&](Act act) {
    return std::find(options.without.begin(), options.without.end(), act) != options.without.end();
  };
  for (int i = 0, tries = 0; i < steps && tries < 100 * steps; ++tries) {
    Step s;
    s.console = 1 + pick(o.accounts);
    const int roll = pick(100);
    if (roll < 22) {
      s.act = Act::Press;
      s.a = kTradeButtons[static_cast<std::size_t>(pick(8))];
    } else if (roll < 26) {
      s.act = pick(4) == 0 ? Act::DoubleClick : Act::Hotkey;
      s.a = s.act == Act::DoubleClick ? mw::kLongEntry
                                      : kTradeButtons[static_cast<std::size_t>(pick(8))];
    } else if (roll < 30) {
      s.act = Act::OrderType;
      s.a = pick(6);
    } else if (roll < 33) {
      s.act = Act::EntryWindow;
      s.a = pick(4);
      s.b = pick(101);
    } else if (roll < 35) {
      s.act = Act::ExitStop;
      s.a = pick(17) - 8;
    } else if (roll < 36) {
      s.act = Act::CancelTarget;
      s.a = 1 + pick(3);
    } else if (roll < 39) {
      s.act = Act::Ladder;
      s.a = pick(23);
    } else if (roll < 41) {
      s.act = Act::Mend;
      s.a = pick(2);
    } else if (roll < 42) {
      s.act = Act::EndOfDay;
      s.a = pick(90);
    } else if (roll < 44) {
      s.act = Act::Press;
      s.a = pick(2) == 0 ? mw::kOff : mw::kOn;
    } else if (roll < 46) {
      s.act = Act::Kill;
    } else if (roll < 62) {
      s.act = Act::Wait;
      s.a = 250 * (1 + pick(12));
    } else if (roll < 74) {
      s.act = pick(4) == 0 ? Act::Spike : Act::Market;
      s.a = pick(25) - 12;
    } else if (roll < 76) {
      s.act = Act::PartialFills;
      s.a = pick(2);
    } else if (roll < 83) {
      static constexpr std::array<int, 6> kCodes{201, 202, 103, 104, 110, 434};
      s.act = Act::Refuse;
      s.a = pick(3);
      s.b = s.a == 2 ? 161 : kCodes[static_cast<std::size_t>(pick(6))];
    } else if (roll < 86) {
      s.act = Act::ConsoleCancel;
      s.a = pick(4);
    } else if (roll < 89) {
      s.act = Act::Drop;
    } else if (roll < 92) {
      s.act = Act::Stall;
      s.a = 100 * (1 + pick(40));
    } else if (roll < 94) {
      s.act = Act::Farm;
      s.a = pick(2);
    } else if (roll < 95) {
      s.act = Act::DataLoss;
    } else if (roll < 97) {
      s.act = Act::OtherContract;
      s.a = pick(2);
    } else if (roll < 99) {
      s.act = Act::OffGrid;
    } else {
      s.act = Act::BadValue;
      s.a = pick(5);
    }
    if (s.act <= Act::Spike) s.console = 1;  // the trader and the market name no console
    if (excluded(s.act)) continue;
    story.steps.push_back(s);
    ++i;
  }
  return story;
}

}  // namespace kestrun::explore
