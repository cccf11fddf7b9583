#include "frontends/terminal/terminal_view.h"

#include <stdexcept>

#include "text/visible_text.h"

namespace tolvex::cli {

void TerminalView::AppendDriveLine(const Text& line) {
  driveLines_.push_back(line);
  if (!echoDriveLines_) return;
  const std::optional<std::int32_t> index = DriveIndexOfLine(line);
  Print(suffix_ && index ? line + suffix_(*index) : line);
}

void TerminalView::ShowMessageBox(const Text& text, MessageIcon icon) {
  boxes_.push_back({text, icon});
  // Whatever is on standard output so far belongs before the box.
  out_.flush();
  for (const std::string& line : VisibleLines(text)) err_ << line << '\n';
  err_.flush();
}

void TerminalView::AppendOutputLine(const Text& line) {
  outputLines_.push_back(line);
  PrintLine(line);
}

void TerminalView::SectionRefused(const Text& section) {
  if (!rightsNeeded_.empty()) PrintLine(section + u": " + rightsNeeded_);
}

Text TerminalView::DriveLineText(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= driveLines_.size())
    throw std::out_of_range("no such drive list line");
  return driveLines_[static_cast<std::size_t>(index)];
}

void TerminalView::PrintLine(const Text& line) {
  if (echoOutputLines_) Print(line);
}

void TerminalView::Print(const Text& line) {
  // Not flushed here: the front end's storage flushes before each call that may wait on a device.
  out_ << VisibleText(line) << '\n';
}

}  // namespace tolvex::cli
