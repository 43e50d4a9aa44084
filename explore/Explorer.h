#pragma once

// Plays a story against the real program: the headless main window on a
// fake clock and fake timers, the in-memory network delivering one event at
// a time in an order the story's seed picks, and one simulated console per
// account. After every delivered event the rules of Invariants.h are
// checked for every account; a rule counts once it has failed for longer
// than a console needs to answer (Bounds::answer_ms of simulated time) while
// the program runs and the account's link is up and answering. Kills, OFF,
// dropped and stalled links pause the clock of a rule; the trader's own
// lines are checked against the consoles' refusals at once.
//
//   explore::PlayStats stats;
//   if (auto breach = explore::Play(explore::Generate(seed, 60), &stats))
//     std::cout << explore::Report(story, *breach);

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "explore/Story.h"

namespace kestrun::explore {

struct Bounds {
  // How long a console may take to answer before a rule counts (simulated ms).
  int answer_ms = 3000;
  // Heap in use by the whole run.
  std::size_t heap_bytes = std::size_t{1} << 30;
  // Events delivered within one slice of time without the network going
  // quiet: more is a program that keeps itself busy.
  std::size_t events_per_slice = 100'000;
  // Replays print every status line, each step and, at the end, every order
  // of every console (to standard error).
  bool trace = false;
};

struct Breach {
  std::string invariant;
  std::string detail;
  int step = -1;  // the step after which it was seen; steps.size() for the day's end
};

struct PlayStats {
  std::uint64_t events = 0;  // delivered network events and timer slices
  std::uint64_t steps = 0;   // trader and console steps
};

// The rules' names, as a breach names them.
inline constexpr const char* kCover = "stops cover the position";
inline constexpr const char* kFlat = "nothing but entries on a flat account";
inline constexpr const char* kBareTold = "a bare position is told";
inline constexpr const char* kOverTold = "an order that could over-close is told";
inline constexpr const char* kIntent = "no order adds beyond the trader's intent";
inline constexpr const char* kBook = "the program's book agrees with the console";
inline constexpr const char* kIds = "every kept id is held by its console";
inline constexpr const char* kTold = "no line tells of a success the console refused";
inline constexpr const char* kSound = "the console takes every order the program sends";
inline constexpr const char* kBusy = "the program goes quiet";
inline constexpr const char* kMemory = "the memory bound";
inline constexpr std::array<const char*, 11> kRuleNames{
    kCover, kBareTold, kOverTold, kFlat, kIntent, kBook, kIds, kTold, kSound, kBusy, kMemory};

std::optional<Breach> Play(const Story& story, PlayStats* stats = nullptr,
                           const Bounds& bounds = {});

// The shortest story found that still breaks the same rule: delta debugging
// over the steps, then a simpler opening where one still fails. `plays`
// counts the replays it took.
Story Shrink(const Story& story, const Breach& breach, const Bounds& bounds = {},
             int* plays = nullptr);

// The same for any way of failing (a crash, say): `fails` replays a
// candidate; only the first `keep` steps are tried first.
Story ShrinkWhile(const Story& story, const std::function<bool(const Story&)>& fails,
                  std::size_t keep);

// What a failing seed prints: the rule, where, and the story.
std::string Report(const Story& story, const Breach& breach);

}  // namespace kestrun::explore
