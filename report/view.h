// What the report needs of the window. Front ends (Qt, Win32, terminal) implement this; tests use
// a recording view.
#pragma once

#include "inventory/inventory.h"

namespace tolvex {

class OutputPanel {
 public:
  virtual ~OutputPanel() = default;
  virtual void ClearOutput() = 0;
  // Draws one whole line below the previous one, never wrapped.
  virtual void AppendOutputLine(const Text& line) = 0;
  // The system refused the commands of the report's section `section` for want of rights (access
  // denied); called right after the section's lines (report.h names the sections). A front end may
  // say there what the commands need: the report's own lines stay as they are. Nothing by default.
  virtual void SectionRefused(const Text& /*section*/) {}
};

class View : public DriveListView, public OutputPanel {
 public:
  // The selected line of the drive list, -1 when none.
  virtual int SelectedIndex() const = 0;
  // The text of a drive list line; throws std::out_of_range for an index not in the list.
  virtual Text DriveLineText(int index) const = 0;
  virtual void SetPersistentDrawing(bool on) = 0;
};

}  // namespace tolvex
