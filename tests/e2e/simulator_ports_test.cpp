// `kestrun --simulator` whose console ports another program holds: the
// trader is told, and the program ends rather than offer to connect to
// whatever listens there (it could be a real console).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/ChildProcess.h"

namespace kestrun::e2e {
namespace {

TEST(SimulatorPorts, TakenPortsEndTheProgramWithAMessage) {
  // Holds the second console's port; when another program holds it already,
  // the case is the same.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(7497);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
    ::listen(holder, 1);

  namespace fs = std::filesystem;
  const fs::path home = fs::path(KESTRUN_TEST_OUTPUT_DIR) / "e2e" / "SimulatorPorts";
  fs::remove_all(home);
  fs::create_directories(home / "jts");
  const fs::path script = home / "quit.kestrun";
  std::ofstream(script) << "quit\n";

  ChildProcess app;
  std::string error;
  ASSERT_TRUE(app.Start({KESTRUN_APP_PATH, "--simulator", "--script", script.string()},
                        {{"QT_QPA_PLATFORM", "offscreen"},
                         {"KESTRUN_HOME", home.string()},
                         {"KESTRUN_JTS_DIR", (home / "jts").string()}},
                        error))
      << error;
  app.Drain(In(std::chrono::seconds(20)));
  const std::optional<int> status = app.Wait(In(std::chrono::seconds(10)));
  ::close(holder);
  ASSERT_TRUE(status.has_value()) << "kestrun still runs:\n" << app.transcript();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << app.transcript();
  EXPECT_NE(app.transcript().find("The built-in simulated console cannot listen on 127.0.0.1:7497"),
            std::string::npos)
      << app.transcript();
  EXPECT_NE(
      app.transcript().find("Kestrun ends now rather than connect to a console you did not choose"),
      std::string::npos);
  // It ended before any window: no session dialog, no connection.
  EXPECT_EQ(app.transcript().find("Connect"), std::string::npos) << app.transcript();
}

}  // namespace
}  // namespace kestrun::e2e
