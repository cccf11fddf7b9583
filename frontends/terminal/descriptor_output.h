// Text written to a file descriptor with write(2), buffered as the C library buffers standard
// output and error: standard output held back until a flush (line by line on a terminal),
// standard error written at once.
#pragma once

#include <string>
#include <string_view>

#include "frontends/terminal/text_output.h"

namespace tolvex::cli {

class DescriptorOutput final : public TextOutput {
 public:
  enum class Buffering {
    kHeld,       // until flush(), or line by line when the descriptor is a terminal
    kImmediate,  // every piece as it comes
  };
  DescriptorOutput(int fd, Buffering buffering);
  // What is still held back goes out.
  ~DescriptorOutput() override;

 private:
  bool Write(std::string_view text) override;
  bool Sync() override;
  bool WriteAll(std::string_view text);

  int fd_;
  bool immediate_;
  bool lineByLine_;
  std::string held_;
};

}  // namespace tolvex::cli
