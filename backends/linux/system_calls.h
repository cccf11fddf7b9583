// The few system calls the Linux backend makes on device nodes, gathered in one place so that
// tests can stand in for the kernel. Every call returns its non-negative result, or the negated
// errno on failure (never -1 with errno set), so a fake needs no global state.
#pragma once

#include <cerrno>
#include <functional>
#include <string>

namespace tolvex {

struct SystemCalls {
  // open(2) of a device node; the result is a descriptor.
  std::function<int(const std::string& path, int flags)> open;
  // ioctl(2) with a pointer argument.
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  std::function<int(int fd)> close;

  // The real kernel.
  static SystemCalls Kernel();
};

// The errno of a failed call's result (negative). A driver may fail an ioctl with a value below
// every error number, which names no reason: that is an I/O error.
constexpr int FailureErrno(int result) {
  constexpr int kLastErrno = 4095;
  return result < -kLastErrno ? EIO : -result;
}

}  // namespace tolvex
