// What the window does, without any toolkit: the load event runs the enumeration, Command1 runs
// the report, a failure of either shows a box, the busy pointer stays up while a report reads the
// drive, the panel's lines are kept, and the copy text is made here. Each toolkit's window only
// draws what it is told and forwards its events.
#pragma once

#include <functional>
#include <vector>

#include "report/view.h"

namespace tolvex::ui {

// The window's controls as a toolkit draws them.
class Widgets {
 public:
  virtual ~Widgets() = default;

  // List1
  virtual void AppendDriveLine(const Text& line) = 0;
  // -1 when no line is selected.
  virtual int SelectedIndex() const = 0;
  // Throws std::out_of_range for an index not in the list.
  virtual Text DriveLineText(int index) const = 0;

  // Picture1: draws `shown` below the lines already drawn (it has no control characters left).
  virtual void ClearPanel() = 0;
  virtual void DrawPanelLine(const Text& shown) = 0;

  // Modal, one OK button, the program's title; returns when dismissed.
  virtual void ShowMessageBox(const Text& text, MessageIcon icon) = 0;
  // The wait pointer over the window on or off.
  virtual void ShowBusyPointer(bool busy) = 0;
  // Replaces the clipboard's content with `text`; false when the clipboard would not take it.
  virtual bool PutOnClipboard(const Text& text) = 0;
};

// The core draws into the controller as into any View.
class WindowController final : public View {
 public:
  // `lineEnding` ends each line of the copy text: the platform's own ("\r\n" on Windows).
  WindowController(const Platform& platform, Widgets& widgets, Text lineEnding);

  // The load event: fills the drive list. A failure shows a critical box; the window still opens.
  void Load();
  // A click of Command1: one whole report into the cleared panel, under the busy pointer. Ignored
  // while a report runs (a modal box inside it holds the thread).
  void RunReport();
  // Copy, wherever it was asked for in the window: the panel's lines to the clipboard. With an
  // empty panel the clipboard keeps what it had. False when nothing was copied.
  bool Copy();

  // Text drawn after each drive list line, by drive index: the Linux windows end a line with the
  // drive's device node. The line the core reads back still starts with its device path.
  void SetDriveLineSuffix(std::function<Text(int index)> suffix) { suffix_ = std::move(suffix); }

  bool Busy() const { return busy_; }
  bool CanCopy() const { return !lines_.empty(); }
  bool PersistentDrawing() const { return persistentDrawing_; }
  // The lines as the report printed them.
  const std::vector<Text>& Lines() const { return lines_; }
  // The shown lines, each followed by the line ending; empty when the panel is.
  Text CopyText() const;

  // View
  void AppendDriveLine(const Text& line) override;
  void ShowMessageBox(const Text& text, MessageIcon icon) override;
  int SelectedIndex() const override;
  Text DriveLineText(int index) const override;
  void SetPersistentDrawing(bool on) override;
  void ClearOutput() override;
  void AppendOutputLine(const Text& line) override;

 private:
  const Platform& platform_;
  Widgets& widgets_;
  Text lineEnding_;
  std::vector<Text> lines_;
  std::function<Text(int)> suffix_;
  int driveLines_ = 0;
  // On from the start, as the window is designed. The panel keeps its lines either way: what is
  // drawn stays and is repainted, so the flag is recorded and has nothing else to switch.
  bool persistentDrawing_ = true;
  bool busy_ = false;
};

}  // namespace tolvex::ui
