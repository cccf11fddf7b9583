#include "frontends/window/controller.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>
#include <utility>

#include "backends/capture/missing_answers.h"
#include "inventory/inventory.h"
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

LocalTime LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  if (::localtime_s(&local, &now) != 0) return {1970, 1, 1, 0, 0};
#else
  if (::localtime_r(&now, &local) == nullptr) return {1970, 1, 1, 0, 0};
#endif
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

Text FormatLocalTime(const LocalTime& time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day, time.hour,
                time.minute);
  return FromUtf8(text);
}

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
  startingReport_ = ReportHeader();
  const std::optional<std::int32_t> drive = SelectedDrive();
  const std::uint64_t askedBefore = captureGaps_ ? captureGaps_->Asked() : 0;
  const std::optional<Text> failure = Failure([&] { ReportSelectedDrive(platform_, *this); });
  if (drive) static_cast<void>(Failure([&] { SayWhatTheCaptureLacks(*drive, askedBefore); }));
  startingReport_.reset();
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
  Rgb background = kDesignBackground;
  // A desktop that cannot be asked counts as the ordinary scheme.
  if (Failure([&] {
        highContrast = widgets_.DesktopHighContrast();
        schemeLink = widgets_.SchemeLinkColour();
        background = widgets_.LinkBackground();
      })) {
    highContrast = false;
    schemeLink = kLinkDarkBlue;
    background = kDesignBackground;
  }
  highContrast_ = highContrast;
  linkColour_ = ui::LinkColour(highContrast_, schemeLink, background);
  widgets_.DrawLinkColour(linkColour_);
}

bool WindowController::Copy() {
  if (lines_.empty()) return false;
  return widgets_.PutOnClipboard(CopyText());
}

void WindowController::Escape() {
  if (busy_ || loading_) return;
  widgets_.CloseWindow();
}

// Which drive a pasted report is of, and when it was read: the selected line as the list shows
// it, and the clock's minute. Nothing without a drive line (the report is then its warning).
std::vector<Text> WindowController::ReportHeader() const {
  std::vector<Text> header;
  if (Failure([&] {
        const int index = widgets_.SelectedIndex();
        if (index < 0) return;
        header.push_back(widgets_.DriveLineText(index));
        header.push_back(FormatLocalTime(clock_()));
      }))
    header.clear();
  return header;
}

// The drive the report reads: the one its selected list line starts with.
std::optional<std::int32_t> WindowController::SelectedDrive() const {
  std::optional<std::int32_t> drive;
  static_cast<void>(Failure([&] {
    const int index = widgets_.SelectedIndex();
    if (index >= 0) drive = DriveIndexOfLine(widgets_.DriveLineText(index));
  }));
  return drive;
}

namespace {

// A sentence of its own, starting with a capital where it starts with a letter.
std::string Capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

}  // namespace

void WindowController::SayWhatTheCaptureLacks(std::int32_t drive, std::uint64_t askedBefore) {
  if (captureGaps_ == nullptr) return;
  std::vector<std::string> lines;
  if (!captureGaps_->HoldsReportOf(drive)) {
    // The report's open had no answer: its line stays as the report printed it, and this says why,
    // in its parts on short lines, since the panel does not wrap.
    const auto parts = captureGaps_->UnreportedParts();
    lines = {Capitalised(parts[0]) + ".", Capitalised(parts[1]), "  " + parts[2]};
  } else {
    const std::vector<std::size_t> lacking = captureGaps_->AskedSince(askedBefore);
    if (lacking.empty()) return;
    lines = {Capitalised(capture::NoAnswerLine(captureGaps_->List()[lacking.front()], lacking.size() - 1))};
  }
  for (const std::string& line : lines) AppendOutputLine(FromUtf8(line));
}

std::vector<Text> WindowController::ShownLines() const {
  std::vector<Text> shown;
  shown.reserve(lines_.size());
  for (const Text& line : lines_) shown.push_back(WithVisibleControls(line));
  return shown;
}

Text WindowController::CopyText() const {
  Text text;
  if (lines_.empty()) return text;
  for (const Text& line : copyHeader_) {
    text += WithVisibleControls(line);
    text += lineEnding_;
  }
  for (const Text& line : lines_) {
    text += WithVisibleControls(line);
    text += lineEnding_;
  }
  return text;
}

void WindowController::AppendDriveLine(const Text& line) {
  const std::optional<std::int32_t> index = DriveIndexOfLine(line);
  const auto node = kernelName_ && index ? DeviceNodeOf(kernelName_(*index)) : std::nullopt;
  // Two blanks after the size, as the terminal's list lines end.
  widgets_.AppendDriveLine(node ? line + u"  " + FromUtf8(*node) : line);
}

void WindowController::ShowMessageBox(const Text& text, MessageIcon icon) {
  // The enumeration's box for a drive the system refused: the same text, and how to get the
  // rights it needs.
  if (loading_ && !rightsHint_.empty() &&
      text.starts_with(u"GetPhysicalDrives error:\r\n" + GetSystemErrorText(platform_, ERROR_ACCESS_DENIED))) {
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
  // The report's own clearing keeps its header; any other clearing ends it.
  copyHeader_ = startingReport_.value_or(std::vector<Text>{});
  widgets_.ClearPanel();
}

void WindowController::SectionRefused(const Text& section) {
  // A line of the panel like the report's own, so that a pasted report says it too.
  if (!rightsHint_.empty()) AppendOutputLine(section + u": " + rightsHint_);
}

void WindowController::AppendOutputLine(const Text& line) {
  lines_.push_back(line);
  widgets_.DrawPanelLine(WithVisibleControls(line));
}

}  // namespace tolvex::ui
