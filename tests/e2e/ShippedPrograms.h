#pragma once

// The three programs the project ships, as built, and a short run of one
// (--help, --version) that must end at once without a display.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

namespace kestrun::e2e {

struct ShippedProgram {
  const char* path;
  const char* name;
};
inline constexpr ShippedProgram kShippedPrograms[] = {{KESTRUN_APP_PATH, "kestrun"},
                                                      {KESTRUN_SIM_PATH, "kestrun-sim"},
                                                      {KESTRUN_REG_PATH, "kestrun-reg"}};

struct ShortRun {
  std::optional<int> status;  // empty: it still ran after the wait, or never started
  std::string output;
};

// Runs a program that should answer and end at once (--help, --version) with
// no display at all: such answers must not need one.
inline ShortRun RunWithoutDisplay(const std::vector<std::string>& argv) {
  ChildProcess child;
  std::string error;
  if (!child.Start(argv, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, error)) return {{}, error};
  child.Drain(In(std::chrono::seconds(10)));
  ShortRun run;
  run.status = child.Wait(In(std::chrono::seconds(10)));
  run.output = child.transcript();
  return run;
}

}  // namespace kestrun::e2e
