#include "frontends/terminal/descriptor_output.h"

#include <unistd.h>

#include <cerrno>

namespace tolvex::cli {

namespace {
// Held text beyond this goes out before more is taken, so that a long run's memory stays bounded.
constexpr std::size_t kMostHeld = 64 * 1024;
}  // namespace

DescriptorOutput::DescriptorOutput(int fd, Buffering buffering)
    : fd_(fd), immediate_(buffering == Buffering::kImmediate), lineByLine_(!immediate_ && ::isatty(fd) == 1) {}

DescriptorOutput::~DescriptorOutput() { flush(); }

bool DescriptorOutput::Write(std::string_view text) {
  if (immediate_) return WriteAll(text);
  held_.append(text);
  if (lineByLine_) {
    const std::size_t end = held_.rfind('\n');
    if (end == std::string::npos) return true;
    const bool written = WriteAll(std::string_view(held_).substr(0, end + 1));
    held_.erase(0, end + 1);
    return written;
  }
  return held_.size() < kMostHeld || Sync();
}

bool DescriptorOutput::Sync() {
  const bool written = WriteAll(held_);
  held_.clear();
  return written;
}

bool DescriptorOutput::WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tolvex::cli
