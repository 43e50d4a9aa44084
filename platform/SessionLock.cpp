/*
 * Guards a session with an exclusive flock on its lock file, held through an open descriptor;
 * closing that releases the lock, and the file itself stays behind.
 */
#include "platform/SessionLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kestrun {

SessionLock::~SessionLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::string SessionLock::PathFor(const std::string& store_path, int session) {
  if (store_path.empty()) return {};
  const std::filesystem::path beside = std::filesystem::path(store_path).parent_path();
  return (beside / ("session-" + std::to_string(session) + ".lock")).string();
}

std::unique_ptr<SessionLock> SessionLock::TryAcquire(const std::string& path, std::string& why) {
  why.clear();
  // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the lock
  // on.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno.
    why = errno == EWOULDBLOCK ? std::string() : std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SessionLock>(new SessionLock(fd, path));
}

}  // namespace kestrun
