#include "frontends/window/controller.h"

#include <exception>
#include <optional>
#include <utility>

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

void WindowController::Load() {
  if (auto failure = Failure([&] { GetPhysicalDrives(platform_, *this); }))
    ShowMessageBox(u"GetPhysicalDrives error:\r\n" + *failure, MessageIcon::Critical);
}

void WindowController::RunReport() {
  if (busy_) return;
  busy_ = true;
  widgets_.ShowBusyPointer(true);
  const std::optional<Text> failure = Failure([&] { ReportSelectedDrive(platform_, *this); });
  busy_ = false;
  widgets_.ShowBusyPointer(false);
  // The lines printed before the failure stay in the panel.
  if (failure) ShowMessageBox(u"ReportSelectedDrive error:\r\n" + *failure, MessageIcon::Critical);
}

bool WindowController::Copy() {
  if (lines_.empty()) return false;
  return widgets_.PutOnClipboard(CopyText());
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
  widgets_.AppendDriveLine(suffix_ ? line + suffix_(index) : line);
}

void WindowController::ShowMessageBox(const Text& text, MessageIcon icon) {
  // The user answers the box with the ordinary pointer, even in the middle of a report.
  struct Pointer {
    Widgets& widgets;
    bool busy;
    ~Pointer() {
      if (busy) widgets.ShowBusyPointer(true);
    }
  } pointer{widgets_, busy_};
  if (busy_) widgets_.ShowBusyPointer(false);
  widgets_.ShowMessageBox(text, icon);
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
