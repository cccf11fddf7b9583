// timed-run: runs one or more commands one after another and prints how long they took together,
// on the monotonic clock, in nanoseconds, followed by each command's exit status:
//
//   timed-run CMD [ARG]... [';;' CMD [ARG]...]...   ->   "123456789 0,0,1"
//
// Each command gets /dev/null as its standard input, output and error, and this program's
// environment; it is started with posix_spawn, found through PATH when it has no slash. A command
// that cannot be started has status 127, one killed by a signal 128 + the signal. The clock is read
// right before the first start and right after the last exit, so the time is the commands' own,
// starting and loading included, and none of the caller's. Built static (bench/machine_bench.sh) so
// that it loads nothing itself.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

long long Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

int Run(char* const* argv, const posix_spawn_file_actions_t* actions) {
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], actions, nullptr, argv, environ) != 0) return 127;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 255;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::vector<char*>> commands(1);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], ";;") == 0) {
      commands.emplace_back();
    } else {
      commands.back().push_back(argv[i]);
    }
  }
  for (auto& command : commands) {
    if (command.empty()) {
      std::fprintf(stderr, "usage: timed-run CMD [ARG]... [';;' CMD [ARG]...]...\n");
      return 2;
    }
    command.push_back(nullptr);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

  std::vector<int> statuses;
  const long long start = Now();
  for (const auto& command : commands) statuses.push_back(Run(command.data(), &actions));
  const long long elapsed = Now() - start;
  posix_spawn_file_actions_destroy(&actions);

  std::printf("%lld ", elapsed);
  for (std::size_t i = 0; i < statuses.size(); ++i) std::printf(i ? ",%d" : "%d", statuses[i]);
  std::printf("\n");
  return 0;
}
