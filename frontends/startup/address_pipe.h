// The way a window with administrator rights opens a web address on Linux: it never starts a
// browser itself (that browser would run as root), it hands the address to the launcher that
// started it, which runs as the desktop user and opens it (tolvex2-pkexec reads the window's
// standard output, one address a line).
#pragma once

#include <optional>
#include <string_view>

namespace tolvex::startup {

class AddressPipe {
 public:
  // `fd` when it is a pipe (or FIFO); nothing for a terminal, a file or /dev/null, where an
  // address would reach no one who opens it. Makes writes to it non-blocking and ignores SIGPIPE,
  // so a launcher that stopped reading can neither hold nor end the window.
  static std::optional<AddressPipe> Adopt(int fd);

  // Writes `address` and a line feed; false when the pipe would not take the whole line now.
  bool Send(std::string_view address) const;

 private:
  explicit AddressPipe(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tolvex::startup
