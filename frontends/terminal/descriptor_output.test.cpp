#include "frontends/terminal/descriptor_output.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tolvex::cli {
namespace {

using Buffering = DescriptorOutput::Buffering;

// What can be read from `fd` within `waitMs` and then at once, without blocking.
std::string Available(int fd, int waitMs = 0) {
  std::string text;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, text.empty() ? waitMs : 0) == 1 && (p.revents & POLLIN)) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(ends), 0); }
  ~Pipe() {
    for (int fd : ends)
      if (fd >= 0) ::close(fd);
  }
  int ends[2] = {-1, -1};
};

TEST(DescriptorOutput, HeldTextGoesOutWholeAtTheFlushAndAtTheEnd) {
  Pipe pipe;
  {
    DescriptorOutput out(pipe.ends[1], Buffering::kHeld);
    out << "drive " << std::string("0") << ':' << " line\n";
    EXPECT_EQ(Available(pipe.ends[0]), "");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(Available(pipe.ends[0]), "drive 0: line\n");
    out << "last";
  }
  EXPECT_EQ(Available(pipe.ends[0]), "last");
}

TEST(DescriptorOutput, ImmediateTextGoesOutAsItComes) {
  Pipe pipe;
  DescriptorOutput err(pipe.ends[1], Buffering::kImmediate);
  err << "tolvex: ";
  EXPECT_EQ(Available(pipe.ends[0]), "tolvex: ");
}

// More than a pipe holds and more than is held back: every byte arrives, in order.
TEST(DescriptorOutput, ALongTextArrivesWhole) {
  Pipe pipe;
  std::string expected;
  for (int i = 0; expected.size() < 1024 * 1024; ++i) expected += "line " + std::to_string(i) + "\n";
  std::string received;
  std::thread reader([&] {
    char buffer[1000];  // small reads: the writer sees the pipe full and writes in parts
    for (ssize_t n; (n = ::read(pipe.ends[0], buffer, sizeof buffer)) > 0;)
      received.append(buffer, static_cast<std::size_t>(n));
  });
  {
    DescriptorOutput out(pipe.ends[1], Buffering::kHeld);
    for (std::size_t at = 0; at < expected.size(); at += 4000) out << std::string_view(expected).substr(at, 4000);
    EXPECT_TRUE(out.flush());
  }
  ::close(pipe.ends[1]);
  pipe.ends[1] = -1;
  reader.join();
  EXPECT_EQ(received, expected);
}

// A full disk: the failure is kept, so that the front end can say the output failed.
TEST(DescriptorOutput, AFailedWriteIsKept) {
  for (Buffering buffering : {Buffering::kHeld, Buffering::kImmediate}) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    {
      DescriptorOutput out(full, buffering);
      out << "text\n";
      EXPECT_FALSE(out.flush());
      out << "more\n";
      EXPECT_FALSE(out.flush());
    }
    ::close(full);
  }
}

// On a terminal, as stdio does, each finished line shows at once.
TEST(DescriptorOutput, OnATerminalEachLineGoesOutWhenItEnds) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  termios mode{};
  ASSERT_EQ(::tcgetattr(terminal, &mode), 0);
  ::cfmakeraw(&mode);
  ASSERT_EQ(::tcsetattr(terminal, TCSANOW, &mode), 0);
  {
    DescriptorOutput out(terminal, Buffering::kHeld);
    out << "first\nsec";
    EXPECT_EQ(Available(master, 2000), "first\n");
    out << "ond\nthi";
    EXPECT_EQ(Available(master, 2000), "second\n");
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(Available(master, 2000), "thi");
  }
  ::close(terminal);
  ::close(master);
}

}  // namespace
}  // namespace tolvex::cli
