// A view that records everything the core shows, for tests of the core and of front ends.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "report/view.h"

namespace tolvex {

class RecordingView : public View {
 public:
  struct Box {
    Text text;
    MessageIcon icon;
  };

  std::vector<Text> driveLines;
  std::vector<Text> outputLines;
  std::vector<Box> boxes;
  int selected = -1;
  bool persistentDrawing = false;
  int clears = 0;

  void AppendDriveLine(const Text& line) override { driveLines.push_back(line); }
  void ShowMessageBox(const Text& text, MessageIcon icon) override { boxes.push_back({text, icon}); }
  int SelectedIndex() const override { return selected; }
  Text DriveLineText(int index) const override {
    if (index < 0 || static_cast<std::size_t>(index) >= driveLines.size())
      throw std::out_of_range("no such drive list line");
    return driveLines[static_cast<std::size_t>(index)];
  }
  void SetPersistentDrawing(bool on) override { persistentDrawing = on; }
  void ClearOutput() override {
    outputLines.clear();
    ++clears;
  }
  void AppendOutputLine(const Text& line) override { outputLines.push_back(line); }
  // The sections the system refused for want of rights, each with the count of output lines
  // before the call: where a front end's line about it would stand.
  struct Refused {
    Text section;
    std::size_t afterLines;
  };
  std::vector<Refused> refusedSections;
  void SectionRefused(const Text& section) override { refusedSections.push_back({section, outputLines.size()}); }
};

}  // namespace tolvex
