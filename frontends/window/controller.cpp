#include "frontends/window/controller.h"

#include <exception>
#include <optional>
#include <utility>

#include "report/drive_facts.h"
#include "report/report.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace tolvex::ui {

namespace {

// Runs `work`; what it raises becomes the text for a box. Nothing may unwind into the toolkit's
// event loop (the Win32 window procedure, Qt's signal dispatch).
template <typename Work>
std::optional<Text> Failure(Work work) {
  try {
    work();
    return std::nullopt;
  } catch (const std::exception& error) {
    return FromUtf8(error.what());
  } catch (...) {
    return Text(u"unknown error");
  }
}

}  // namespace

WindowController::WindowController(const Platform& platform, Widgets& widgets, Text lineEnding)
    : platform_(platform), widgets_(widgets), lineEnding_(std::move(lineEnding)) {}

void WindowController::Start() {
  SchemeChanged();
  Load();
  widgets_.ShowWindow();
}

void WindowController::Load() {
  loading_ = true;
  const std::optional<Text> failure = Failure([&] { GetPhysicalDrives(platform_, *this); });
  loading_ = false;
  if (failure) ShowBox(u"GetPhysicalDrives error:\r\n" + *failure, MessageIcon::Critical);
}

void WindowController::RunReport() {
  if (busy_) return;
  busy_ = true;
  widgets_.ShowBusyPointer(true);
  const std::optional<Text> failure = Failure([&] { ReportSelectedDrive(platform_, *this); });
  busy_ = false;
  widgets_.ShowBusyPointer(false);
  // The lines printed before the failure stay in the panel.
  if (failure) ShowBox(u"ReportSelectedDrive error:\r\n" + *failure, MessageIcon::Critical);
}

void WindowController::DriveLineActivated() {
  if (widgets_.SelectedIndex() < 0) return;
  RunReport();
}

void WindowController::OpenWebAddress() {
  // A link that cannot be opened shows nothing of the program's own.
  static_cast<void>(Failure([&] { static_cast<void>(widgets_.OpenAddress(kWebAddress)); }));
}

void WindowController::SchemeChanged() {
  bool highContrast = false;
  Rgb schemeLink = kLinkDarkBlue;
  // A desktop that cannot be asked counts as the ordinary scheme.
  if (Failure([&] {
        highContrast = widgets_.DesktopHighContrast();
        schemeLink = widgets_.SchemeLinkColour();
      }))
    highContrast = false;
  highContrast_ = highContrast;
  linkColour_ = ui::LinkColour(highContrast_, schemeLink);
  widgets_.DrawLinkColour(linkColour_);
}

bool WindowController::Copy() {
  if (lines_.empty()) return false;
  return widgets_.PutOnClipboard(CopyText());
}

std::vector<Text> WindowController::ShownLines() const {
  std::vector<Text> shown;
  shown.reserve(lines_.size());
  for (const Text& line : lines_) shown.push_back(WithVisibleControls(line));
  return shown;
}

Text WindowController::CopyText() const {
  Text text;
  for (const Text& line : lines_) {
    text += WithVisibleControls(line);
    text += lineEnding_;
  }
  return text;
}

void WindowController::AppendDriveLine(const Text& line) {
  const int index = driveLines_++;
  const auto node = kernelName_ ? DeviceNodeOf(kernelName_(index)) : std::nullopt;
  // Two blanks after the size, as the terminal's list lines end.
  widgets_.AppendDriveLine(node ? line + u"  " + FromUtf8(*node) : line);
}

void WindowController::ShowMessageBox(const Text& text, MessageIcon icon) {
  // The enumeration's box for a drive the system refused: the same text, and how to get the
  // rights it needs.
  if (loading_ && !rightsHint_.empty() &&
      text == u"GetPhysicalDrives error:\r\n" + GetSystemErrorText(platform_, ERROR_ACCESS_DENIED)) {
    Text withHint = text;
    if (!withHint.ends_with(u"\n")) withHint += u"\r\n";
    ShowBox(withHint + rightsHint_, icon);
    return;
  }
  ShowBox(text, icon);
}

void WindowController::ShowBox(const Text& text, MessageIcon icon) {
  // The user answers the box with the ordinary pointer, even in the middle of a report.
  struct Pointer {
    Widgets& widgets;
    bool busy;
    bool& boxUp;
    bool wasUp;
    ~Pointer() {
      boxUp = wasUp;
      if (busy) widgets.ShowBusyPointer(true);
    }
  } pointer{widgets_, busy_, boxUp_, boxUp_};
  boxUp_ = true;
  if (busy_) widgets_.ShowBusyPointer(false);
  widgets_.ShowMessageBox(kProgramTitle, text, icon);
}

int WindowController::SelectedIndex() const { return widgets_.SelectedIndex(); }

Text WindowController::DriveLineText(int index) const { return widgets_.DriveLineText(index); }

void WindowController::SetPersistentDrawing(bool on) { persistentDrawing_ = on; }

void WindowController::ClearOutput() {
  lines_.clear();
  widgets_.ClearPanel();
}

void WindowController::AppendOutputLine(const Text& line) {
  lines_.push_back(line);
  widgets_.DrawPanelLine(WithVisibleControls(line));
}

}  // namespace tolvex::ui
