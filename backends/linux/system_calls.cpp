#include "backends/linux/system_calls.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace tolvex {

SystemCalls SystemCalls::Kernel() {
  SystemCalls calls;
  calls.open = [](const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags);
    return fd < 0 ? -errno : fd;
  };
  calls.ioctl = [](int fd, unsigned long request, void* argument) {
    int result = ::ioctl(fd, request, argument);
    return result < 0 ? -errno : result;
  };
  calls.close = [](int fd) { return ::close(fd) < 0 ? -errno : 0; };
  return calls;
}

}  // namespace tolvex
