// The window's side of the launcher's address pipe.
#include "frontends/startup/address_pipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace tolvex::startup {
namespace {

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

TEST(AddressPipe, SendsOneLineAnAddress) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const auto pipe = AddressPipe::Adopt(ends[1]);
  ASSERT_TRUE(pipe.has_value());
  EXPECT_TRUE(pipe->Send("https://example.invalid/a"));
  EXPECT_TRUE(pipe->Send("file:///usr/share/doc/tolvex/index.html"));
  ::close(ends[1]);
  EXPECT_EQ(ReadAll(ends[0]), "https://example.invalid/a\nfile:///usr/share/doc/tolvex/index.html\n");
  ::close(ends[0]);
}

// Only a pipe reaches the launcher: a terminal, a file or /dev/null would carry the address to
// no one, and the window must not write it into a file its caller named.
TEST(AddressPipe, OnlyAPipeIsAdopted) {
  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  EXPECT_FALSE(AddressPipe::Adopt(null).has_value());
  ::close(null);
  const int file = ::open("/proc/self/exe", O_RDONLY);
  EXPECT_FALSE(AddressPipe::Adopt(file).has_value());
  ::close(file);
  EXPECT_FALSE(AddressPipe::Adopt(-1).has_value());
}

// A launcher that stopped reading: the window neither waits nor dies (SIGPIPE).
TEST(AddressPipe, AFullOrAbandonedPipeFailsAtOnce) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const auto pipe = AddressPipe::Adopt(ends[1]);
  ASSERT_TRUE(pipe.has_value());
  int sent = 0;
  while (pipe->Send(std::string(1000, 'a')) && sent < 10000) ++sent;
  EXPECT_LT(sent, 10000);  // the pipe filled up and the next send returned at once
  ::close(ends[0]);
  EXPECT_FALSE(pipe->Send("https://example.invalid/"));
  ::close(ends[1]);
  EXPECT_FALSE(pipe->Send(std::string(PIPE_BUF + 1, 'a')));
}

}  // namespace
}  // namespace tolvex::startup
