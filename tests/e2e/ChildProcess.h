#pragma once

// A program started from a test: its standard output and error come back
// through one pipe, read line by line with a deadline. The destructor kills
// and reaps whatever is still running, so no failure path leaves a process
// behind.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace kestrun::e2e {

using Deadline = std::chrono::steady_clock::time_point;
inline Deadline In(std::chrono::milliseconds span) {
  return std::chrono::steady_clock::now() + span;
}

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    Kill(SIGKILL);
    Wait(In(std::chrono::seconds(5)));
    if (out_fd_ >= 0) close(out_fd_);
  }

  // Starts `argv[0]` with the process's environment plus `env_overrides`.
  // False (with `error` set) when it could not be started.
  bool Start(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& env_overrides, std::string& error) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (env_overrides.count(name) == 0) env_text.push_back(entry);
    }
    for (const auto& [name, value] : env_overrides) env_text.push_back(name + "=" + value);
    std::vector<char*> env_ptrs;
    for (std::string& e : env_text) env_ptrs.push_back(e.data());
    env_ptrs.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> arg_ptrs;
    for (std::string& a : args) arg_ptrs.push_back(a.data());
    arg_ptrs.push_back(nullptr);

    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0) {
      error = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = -1;
    const int rc =
        posix_spawn(&pid, arg_ptrs[0], &actions, nullptr, arg_ptrs.data(), env_ptrs.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      error = "cannot start " + argv[0] + ": " + std::strerror(rc);
      return false;
    }
    pid_ = pid;
    out_fd_ = fds[0];
    return true;
  }

  // Reads lines until one satisfies `want` (returned), the output ends or
  // the deadline passes (nullopt). Every line read is kept in transcript().
  std::optional<std::string> ReadUntil(const std::function<bool(const std::string&)>& want,
                                       Deadline deadline) {
    for (;;) {
      while (scan_pos_ < pending_.size()) {
        const std::size_t eol = pending_.find('\n', scan_pos_);
        if (eol == std::string::npos) break;
        std::string line = pending_.substr(scan_pos_, eol - scan_pos_);
        scan_pos_ = eol + 1;
        transcript_ += line + '\n';
        if (want(line)) return line;
      }
      pending_.erase(0, scan_pos_);
      scan_pos_ = 0;
      if (out_fd_ < 0) return std::nullopt;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{out_fd_, POLLIN, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      char buffer[4096];
      const ssize_t n = read(out_fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The output ended: what is left without a newline is a last line.
        if (!pending_.empty()) pending_ += '\n';
        close(out_fd_);
        out_fd_ = -1;
        continue;
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // Reads to the end of the output (or the deadline).
  void Drain(Deadline deadline) {
    ReadUntil([](const std::string&) { return false; }, deadline);
  }

  void Kill(int signal_number) {
    if (pid_ > 0) ::kill(pid_, signal_number);
  }
  // The exit status (as waitpid reports it) once the process ended, nullopt
  // when it still runs at the deadline. Polls in short steps.
  std::optional<int> Wait(Deadline deadline) {
    if (pid_ <= 0) return status_;
    for (;;) {
      int status = 0;
      const pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) {
        pid_ = -1;
        status_ = status;
        return status_;
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      usleep(5000);
    }
  }
  bool running() const { return pid_ > 0; }
  const std::string& transcript() const { return transcript_; }

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::optional<int> status_;
  std::string pending_;
  std::size_t scan_pos_ = 0;
  std::string transcript_;
};

}  // namespace kestrun::e2e
