#include "frontends/terminal/terminal_view.h"

#include <stdexcept>

#include "text/visible_text.h"

namespace tolvex::cli {

void TerminalView::AppendDriveLine(const Text& line) {
  driveLines_.push_back(line);
  if (echoDriveLines_) Print(suffix_ ? line + suffix_(static_cast<int>(driveLines_.size()) - 1) : line);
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

Text TerminalView::DriveLineText(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= driveLines_.size())
    throw std::out_of_range("no such drive list line");
  return driveLines_[static_cast<std::size_t>(index)];
}

void TerminalView::PrintLine(const Text& line) {
  if (echoOutputLines_) Print(line);
}

void TerminalView::Print(const Text& line) {
  // Flushed line by line: a report can wait seconds on a device, and what is known shows at once.
  out_ << VisibleText(line) << '\n';
  out_.flush();
}

}  // namespace tolvex::cli
