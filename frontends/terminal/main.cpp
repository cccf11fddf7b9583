// tolvex: the drive list and drive reports on a Linux terminal.
#include <unistd.h>

#include "frontends/startup/standard_streams.h"
#include "frontends/terminal/descriptor_output.h"
#include "frontends/terminal/front_end.h"
#include "text/portable_text.h"
#include "backends/linux/locale_number_style.h"
#include "backends/linux/linux_storage.h"

int main(int argc, char** argv) {
  // Before any drive or file is opened: neither may become standard output.
  if (!tolvex::startup::OpenClosedStandardStreams()) return 1;
  tolvex::LinuxStorage storage;
  const tolvex::Windows1252Codec ansi;
  const tolvex::StyledNumberFormat numbers(tolvex::NumberStyleFromLocale());
  const tolvex::Platform platform{storage, ansi, numbers};
  tolvex::cli::SystemNames names;
  names.trueSizeBytes = [&storage](int index) { return storage.TrueSizeBytes(index); };
  names.kernelName = [&storage](int index) { return storage.KernelName(index); };
  names.byIdNames = [&storage](int index) -> std::optional<std::string> {
    if (!storage.KernelName(index)) return std::nullopt;
    std::string lines;
    for (const std::string& name : storage.ByIdNames(index)) lines += name + "\n";
    return lines;
  };
  // Root refused a drive for another reason (a container, a security module): no advice then.
  if (::geteuid() != 0) {
    names.rightsNeeded = "needs root: run tolvex as root, for example with sudo tolvex";
    names.rightsHint = "reading drives " + names.rightsNeeded;
  }
  // Written with write(2), not through std::cout: no C++ stream, so no locale to build at start.
  using tolvex::cli::DescriptorOutput;
  DescriptorOutput out(STDOUT_FILENO, DescriptorOutput::Buffering::kHeld);
  DescriptorOutput err(STDERR_FILENO, DescriptorOutput::Buffering::kImmediate);
  return tolvex::cli::RunFrontEnd(argc, argv, platform, names, out, err);
}
