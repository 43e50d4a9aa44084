// The three programs tell their version the same way, without a display.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/ChildProcess.h"

namespace kestrun::e2e {
namespace {

TEST(Version, EveryProgramPrintsItsNameAndVersionAndExitsAtOnce) {
  struct Program {
    const char* path;
    const char* name;
  };
  for (const Program& p :
       {Program{KESTRUN_APP_PATH, "kestrun"}, Program{KESTRUN_SIM_PATH, "kestrun-sim"},
        Program{KESTRUN_REG_PATH, "kestrun-reg"}}) {
    ChildProcess child;
    std::string error;
    // No display at all: the version must not need one.
    ASSERT_TRUE(
        child.Start({p.path, "--version"}, {{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}, error))
        << error;
    child.Drain(In(std::chrono::seconds(10)));
    const std::optional<int> status = child.Wait(In(std::chrono::seconds(10)));
    ASSERT_TRUE(status.has_value()) << p.name << " still runs";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << p.name;
    EXPECT_EQ(child.transcript(), std::string(p.name) + " " + KESTRUN_PROJECT_VERSION + "\n")
        << p.name;
  }
}

}  // namespace
}  // namespace kestrun::e2e
