#pragma once

#include <memory>
#include <string>

namespace kestrun {

// One session of one settings store run by one Kestrun at a time: a lock on
// a file beside the store, named for the session, held for as long as this
// object lives. The system drops it when the program ends, however it ends,
// so a crashed run never leaves a session locked.
class SessionLock {
 public:
  ~SessionLock();
  SessionLock(const SessionLock&) = delete;
  SessionLock& operator=(const SessionLock&) = delete;

  // The lock file of session `session` beside the store file `store_path`
  // ("" when the store has no file: nothing is kept, nothing to guard).
  static std::string PathFor(const std::string& store_path, int session);

  // Takes the lock at `path`, creating the file; nothing when another
  // program (or another lock in this one) holds it (`why` empty) or the
  // file cannot be made or locked (`why` says why).
  static std::unique_ptr<SessionLock> TryAcquire(const std::string& path, std::string& why);

  const std::string& path() const { return path_; }

 private:
  SessionLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
};

}  // namespace kestrun
