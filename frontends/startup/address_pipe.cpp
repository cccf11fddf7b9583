#include "frontends/startup/address_pipe.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tolvex::startup {

std::optional<AddressPipe> AddressPipe::Adopt(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return std::nullopt;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags == -1 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == -1) return std::nullopt;
  ::signal(SIGPIPE, SIG_IGN);
  return AddressPipe(fd);
}

bool AddressPipe::Send(std::string_view address) const {
  // One write of less than PIPE_BUF bytes is atomic: the reader never sees half a line.
  std::string line(address);
  line += '\n';
  if (line.size() > PIPE_BUF) return false;
  ssize_t written;
  do {
    written = ::write(fd_, line.data(), line.size());
  } while (written == -1 && errno == EINTR);
  return written == static_cast<ssize_t>(line.size());
}

}  // namespace tolvex::startup
