// The three programs tell their version the same way, without a display.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/E2eSupport.h"
#include "tests/e2e/ShippedPrograms.h"

namespace kestrun::e2e {
namespace {

TEST(Version, EveryProgramPrintsItsNameAndVersionAndExitsAtOnce) {
  for (const ShippedProgram& p : kShippedPrograms) {
    const ShortRun run = RunWithoutDisplay({p.path, "--version"});
    EXPECT_EQ(ExitText(run.status), "exit 0") << p.name << ": " << run.output;
    EXPECT_EQ(run.output, std::string(p.name) + " " + KESTRUN_PROJECT_VERSION + "\n") << p.name;
  }
}

}  // namespace
}  // namespace kestrun::e2e
