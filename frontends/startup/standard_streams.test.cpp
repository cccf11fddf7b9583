// A program started with standard input, output or error closed: its next open must not land on
// one of them.
#include "frontends/startup/standard_streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tolvex::startup {
namespace {

// Runs `child` in a forked process with `closed` (a bit per descriptor 0..2) closed; its return
// value is the child's status.
int InChild(int closed, int (*child)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    for (int fd = 0; fd <= 2; ++fd)
      if (closed & (1 << fd)) ::close(fd);
    ::_exit(child());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

bool IsDevNull(int fd) {
  struct stat info {}, null {};
  return ::fstat(fd, &info) == 0 && ::stat("/dev/null", &null) == 0 && info.st_rdev == null.st_rdev &&
         S_ISCHR(info.st_mode);
}

TEST(StandardStreams, AFileOpenedAfterStartNeverBecomesStandardOutput) {
  for (int closed : {1 << 0, 1 << 1, 1 << 2, 0b111, 0b101}) {
    SCOPED_TRACE(closed);
    const int status = InChild(closed, [] {
      if (!OpenClosedStandardStreams()) return 10;
      // The drive or capture file the program opens next.
      const int file = ::open("/proc/self/exe", O_RDONLY);
      if (file < 3) return 11;
      for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1) return 12;
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
  // Without the call, the open takes the closed descriptor: what the call is there to prevent.
  EXPECT_EQ(InChild(1 << 1, [] { return ::open("/proc/self/exe", O_RDONLY) == 1 ? 0 : 1; }), 0);
}

TEST(StandardStreams, OpenOnesAreLeftAlone) {
  const int status = InChild(1 << 0, [] {
    const struct stat before = [] {
      struct stat info {};
      ::fstat(2, &info);
      return info;
    }();
    if (!OpenClosedStandardStreams()) return 10;
    if (!IsDevNull(0)) return 11;
    struct stat after {};
    ::fstat(2, &after);
    return before.st_ino == after.st_ino && before.st_dev == after.st_dev ? 0 : 12;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace tolvex::startup
