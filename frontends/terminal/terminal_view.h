// The window's view for a terminal: drive list lines and report lines go to standard output, one
// per line, message boxes to standard error. Every line is written in its visible form, so that a
// device's strings cannot drive the terminal.
#pragma once

#include <functional>
#include <vector>

#include "frontends/terminal/text_output.h"
#include "report/view.h"

namespace tolvex::cli {

class TerminalView final : public View {
 public:
  struct Box {
    Text text;
    MessageIcon icon;
  };

  TerminalView(TextOutput& out, TextOutput& err) : out_(out), err_(err) {}

  // What goes to `out` as it arrives: the drive list lines, the report lines (and the front end's
  // own lines among them). Lines not printed are still kept; boxes always go to `err`.
  void Echo(bool driveLines, bool outputLines) {
    echoDriveLines_ = driveLines;
    echoOutputLines_ = outputLines;
  }

  // Text printed after each drive list line as it is echoed (the line kept stays the core's), by
  // the drive number the line names.
  void SetDriveLineSuffix(std::function<Text(int index)> suffix) { suffix_ = std::move(suffix); }
  // The end of the line printed after a report section whose commands the system refused for want
  // of rights, after the section's name and ": " ("needs root: run tolvex as root, ..."). Empty:
  // no such line.
  void SetRightsNeeded(Text rightsNeeded) { rightsNeeded_ = std::move(rightsNeeded); }

  // DriveListView: lines in list order; a box is shown as its text, line by line.
  void AppendDriveLine(const Text& line) override;
  void ShowMessageBox(const Text& text, MessageIcon icon) override;

  // OutputPanel: a terminal cannot take back what it printed, so clearing only forgets the lines
  // kept for OutputLines().
  void ClearOutput() override { outputLines_.clear(); }
  void AppendOutputLine(const Text& line) override;
  // A line of the front end's own, as the output lines are printed: not among OutputLines().
  void SectionRefused(const Text& section) override;

  // View: a terminal has no list to select from; the front end names drives by number.
  int SelectedIndex() const override { return -1; }
  Text DriveLineText(int index) const override;
  void SetPersistentDrawing(bool) override {}

  // Prints a line of the front end's own (a heading or a separator) among the output lines.
  void PrintLine(const Text& line);
  // Prints a line whether the output lines are echoed or not (the decoded identity shown alone).
  void ShowLine(const Text& line) { Print(line); }

  const std::vector<Text>& DriveLines() const { return driveLines_; }
  const std::vector<Text>& OutputLines() const { return outputLines_; }
  const std::vector<Box>& Boxes() const { return boxes_; }

 private:
  void Print(const Text& line);

  TextOutput& out_;
  TextOutput& err_;
  std::function<Text(int)> suffix_;
  Text rightsNeeded_;
  bool echoDriveLines_ = true;
  bool echoOutputLines_ = true;
  std::vector<Text> driveLines_;
  std::vector<Text> outputLines_;
  std::vector<Box> boxes_;
};

}  // namespace tolvex::cli
