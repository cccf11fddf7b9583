// The shapes of a stranger's capture that cost the most for their size, and a piece of a test run
// in a child process whose address space may grow by a given amount only, so that a capture that
// costs more than its size fails there the way it would on a machine without the memory: an
// allocation fails.
#pragma once

#include <cstdint>

#include "backends/capture/capture.h"

namespace tolvex::capture {

// One open of `path`, then `requests` geometry requests on its handle that differ only in their
// output length, each answered: every one is an answer of its own in a replay's tables.
inline Capture OnePathManyRequests(const Text& path, int requests, bool wide = false) {
  Capture capture = NewCapture("tolvex", "1");
  capture.calls.push_back(OpenCall{wide, path, 0, 3, 3, 0, 64, 0});
  for (int i = 0; i < requests; ++i) {
    const auto outLength = static_cast<std::uint32_t>(24 + i);
    capture.calls.push_back(IoCall{64, IOCTL_DISK_GET_DRIVE_GEOMETRY, std::nullopt, 0, outLength, true,
                                   Bytes{static_cast<std::uint8_t>(i)}, 1, 0});
  }
  capture.calls.push_back(CloseCall{64, true, 0});
  return capture;
}

}  // namespace tolvex::capture

#if !defined(_WIN32)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define TOLVEX_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVEX_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace tolvex::capture {

// Not under AddressSanitizer, whose shadow memory takes terabytes of address space.
inline constexpr bool kAddressLimitWorks =
#if defined(TOLVEX_TEST_ADDRESS_SANITIZER)
    false;
#else
    true;
#endif

// Runs `body` in a new run of this test program (only the current test, and in it only the part
// called `part`), whose address space may grow by `moreBytes` past what it holds when the part
// starts; `body` returns the process's exit status. A new program rather than a forked copy of
// this one: memory earlier tests freed would still be this one's, and let the part use it without
// the limit ever being reached. Says how the run ended: "exit N", or "signal N" (SIGABRT, 6, for
// an exception nobody caught).
inline constexpr const char* kLimitedPart = "TOLVEX_TEST_LIMITED_PART";

// True in the run RunWithAddressSpaceLimit starts, where the test's preparations are left out:
// they ran before it, and would leave freed memory behind.
inline bool InLimitedRun() { return std::getenv(kLimitedPart) != nullptr; }

inline std::string RunWithAddressSpaceLimit(const std::string& part, std::size_t moreBytes,
                                            const std::function<int()>& body) {
  if (const char* running = std::getenv(kLimitedPart)) {
    if (part != running) return "not this part";
    // The address space the program holds, from the first field of /proc/self/statm (pages).
    unsigned long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    rlimit limit{};
    if (pages == 0 || ::getrlimit(RLIMIT_AS, &limit) != 0) ::_exit(125);
    limit.rlim_cur = static_cast<rlim_t>(pages * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) + moreBytes);
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    ::_exit(body());
  }
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(kLimitedPart, part.c_str(), 1);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    // An exception nobody catches ends it as it would end the program: SIGABRT.
    ::execl("/proc/self/exe", "limited", filter.c_str(), "--gtest_catch_exceptions=0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status)) : "stopped";
}

}  // namespace tolvex::capture

#endif
