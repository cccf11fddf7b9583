// What the window does, without any toolkit: the start runs the load event (the enumeration) and
// then shows the window, Command1 (or a double-click or Enter on a drive line) runs the report, a
// failure of either shows a box, the busy pointer stays up while a report reads the drive, the
// panel's lines are kept, the copy text is made here, Label1 opens the web address, the link's
// colour follows the desktop's scheme and high-contrast switch, and Esc closes the window. Each
// toolkit's window only draws what it is told and forwards its events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frontends/window/design.h"
#include "report/view.h"

namespace tolvex::capture {
class MissingAnswers;
}

namespace tolvex::ui {

// A moment on the local clock, to the minute.
struct LocalTime {
  int year, month, day, hour, minute;
};
// What the clock says now, in the system's time zone.
LocalTime LocalNow();
// "2027-01-02 04:55".
Text FormatLocalTime(const LocalTime& time);

// The window's controls as a toolkit draws them, and the few questions only the toolkit answers.
class Widgets {
 public:
  virtual ~Widgets() = default;

  // Makes the window visible (once, after the load event).
  virtual void ShowWindow() = 0;
  // Closes the window, as its close button does: the program ends.
  virtual void CloseWindow() = 0;

  // List1
  virtual void AppendDriveLine(const Text& line) = 0;
  // -1 when no line is selected.
  virtual int SelectedIndex() const = 0;
  // Throws std::out_of_range for an index not in the list.
  virtual Text DriveLineText(int index) const = 0;

  // Picture1: draws `shown` below the lines already drawn (it has no control characters left).
  virtual void ClearPanel() = 0;
  virtual void DrawPanelLine(const Text& shown) = 0;

  // Label1: draws its text in `colour` from now on.
  virtual void DrawLinkColour(Rgb colour) = 0;
  // Whether the user has asked the desktop for high contrast, the colour scheme's own link
  // (hot-track) colour, and the colour Label1 is drawn on (the window's background): asked when
  // the controller is told that the scheme changed.
  virtual bool DesktopHighContrast() const = 0;
  virtual Rgb SchemeLinkColour() const = 0;
  virtual Rgb LinkBackground() const = 0;
  // Hands `address` to whatever opens it for the desktop's user. A failure (false, or an
  // exception) is ignored.
  virtual bool OpenAddress(const Text& address) = 0;

  // Modal, one OK button, `title` in its title bar; returns when dismissed.
  virtual void ShowMessageBox(const Text& title, const Text& text, MessageIcon icon) = 0;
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

  // `hint` (one line) follows the enumeration's box when it reports that the system refused the
  // drive for want of rights: how to get them; and in a report, it follows each section whose
  // commands the system refused so, after the section's name ("SCSI pass-through Inq: ").
  // Empty: no hint (a program that has them).
  void SetRightsHint(Text hint) { rightsHint_ = std::move(hint); }
  // Replaying a capture: what it holds and lacks (backends/capture/missing_answers.h, kept by the
  // replay for as long as the window runs). After a report the panel then says, in one line below
  // the report's own, when the capture holds no report of the drive (with the command that records
  // every drive's) or lacks some of its answers (the first of them, and how many more). None (a
  // live window): nothing is added.
  void SetCaptureGaps(const capture::MissingAnswers* gaps) { captureGaps_ = gaps; }
  // The clock the copy's time is read from; LocalNow unless a test sets its own.
  void SetClock(std::function<LocalTime()> clock) { clock_ = std::move(clock); }

  // The window's start: the colours, the load event, then the window shown.
  void Start();
  // The load event: fills the drive list. A failure shows a critical box; the window still opens.
  void Load();
  // A click of Command1: one whole report into the cleared panel, under the busy pointer. Ignored
  // while a report runs (a modal box inside it holds the thread).
  void RunReport();
  // A double-click on a drive line, or Enter on the selected one: the report, as Command1 runs it.
  // Nothing without a selected line.
  void DriveLineActivated();
  // A click of Label1 (or Enter or Space on it): the web address to the desktop's opener.
  void OpenWebAddress();
  // The desktop's colours or its high-contrast switch changed (and once at the start): asks the
  // widgets again and tells Label1 its colour.
  void SchemeChanged();
  // Copy, wherever it was asked for in the window: the copy text to the clipboard. With an empty
  // panel the clipboard keeps what it had. False when nothing was copied.
  bool Copy();
  // Esc anywhere in the window: closes it. Ignored while a report runs (a box inside it holds the
  // thread, and the report draws into the window) and during the load event.
  void Escape();

  // The system's name for each drive, by drive index (Linux: "sda"): a list line of a drive with a
  // device node ends with it, as the drive's record has it (report/drive_facts.h). The line the
  // core reads back still starts with its device path.
  void SetKernelNames(std::function<std::optional<std::string>(int index)> kernelName) {
    kernelName_ = std::move(kernelName);
  }

  bool Busy() const { return busy_; }
  // Whether the wait pointer should show over the window now: during a report, except while a
  // box is up.
  bool BusyPointer() const { return busy_ && !boxUp_; }
  bool CanCopy() const { return !lines_.empty(); }
  bool PersistentDrawing() const { return persistentDrawing_; }
  bool HighContrast() const { return highContrast_; }
  Rgb LinkColour() const { return linkColour_; }
  // The lines as the report printed them.
  const std::vector<Text>& Lines() const { return lines_; }
  // The lines as the panel shows them, control characters written out.
  std::vector<Text> ShownLines() const;
  // What Copy puts on the clipboard, each line followed by the line ending: after a report, the
  // drive's list line and the time the report was read ("2027-01-02 04:55", local time), then the
  // shown lines. Empty when the panel is.
  Text CopyText() const;

  // View
  void AppendDriveLine(const Text& line) override;
  void ShowMessageBox(const Text& text, MessageIcon icon) override;
  int SelectedIndex() const override;
  Text DriveLineText(int index) const override;
  void SetPersistentDrawing(bool on) override;
  void ClearOutput() override;
  void AppendOutputLine(const Text& line) override;
  void SectionRefused(const Text& section) override;

 private:
  void ShowBox(const Text& text, MessageIcon icon);
  std::vector<Text> ReportHeader() const;
  std::optional<std::int32_t> SelectedDrive() const;
  void SayWhatTheCaptureLacks(std::int32_t drive, std::uint64_t askedBefore);

  const Platform& platform_;
  Widgets& widgets_;
  Text lineEnding_;
  Text rightsHint_;
  std::vector<Text> lines_;
  std::function<std::optional<std::string>(int)> kernelName_;
  std::function<LocalTime()> clock_ = LocalNow;
  const capture::MissingAnswers* captureGaps_ = nullptr;
  // The lines above a report's copy: taken when the report starts, kept from its ClearOutput on
  // for as long as its lines are in the panel.
  std::optional<std::vector<Text>> startingReport_;
  std::vector<Text> copyHeader_;
  // On from the start, as the window is designed. The panel keeps its lines either way: what is
  // drawn stays and is repainted, so the flag is recorded and has nothing else to switch.
  bool persistentDrawing_ = true;
  bool busy_ = false;
  bool boxUp_ = false;
  bool loading_ = false;
  bool highContrast_ = false;
  Rgb linkColour_ = kLinkDarkBlue;
};

}  // namespace tolvex::ui
