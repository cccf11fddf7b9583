// The window's behaviour without any window: the controller over scripted drives, drawing into
// widgets that record what they were told.
#include "frontends/window/controller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "backends/capture/session.h"
#include "report/report.h"
#include "testing/hostile_strings.h"
#include "testing/test_rig.h"
#include "text/utf8.h"

namespace tolvex::ui {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FakeWidgets final : public Widgets {
 public:
  struct Box {
    Text title;
    Text text;
    MessageIcon icon;
    bool busyPointer;  // the pointer while the box was up
    bool windowShown;
  };
  bool shown = false;
  int closes = 0;
  // In order: "scheme", "line", "shown", "box", "closed".
  std::vector<std::string> events;
  bool highContrast = false;
  Rgb schemeLink{255, 255, 0};
  Rgb background = kDesignBackground;
  bool schemeThrows = false;
  std::vector<Rgb> linkColours;
  std::vector<Text> opened;
  bool openerThrows = false;
  std::vector<Text> driveLines;
  int selected = -1;
  std::vector<Text> panel;  // what was drawn since the last clear
  int clears = 0;
  std::vector<Box> boxes;
  std::function<void()> whileBoxIsUp;
  bool busyPointer = false;
  std::vector<bool> pointerChanges;
  std::vector<Text> clipboard;
  bool clipboardTakesText = true;

  void ShowWindow() override {
    shown = true;
    events.push_back("shown");
  }
  void CloseWindow() override {
    ++closes;
    events.push_back("closed");
  }
  void AppendDriveLine(const Text& line) override {
    driveLines.push_back(line);
    events.push_back("line");
  }
  int SelectedIndex() const override { return selected; }
  Text DriveLineText(int index) const override {
    if (index < 0 || static_cast<std::size_t>(index) >= driveLines.size()) throw std::out_of_range("no line");
    return driveLines[static_cast<std::size_t>(index)];
  }
  void ClearPanel() override {
    panel.clear();
    ++clears;
  }
  void DrawPanelLine(const Text& line) override { panel.push_back(line); }
  void DrawLinkColour(Rgb colour) override {
    linkColours.push_back(colour);
    events.push_back("scheme");
  }
  bool DesktopHighContrast() const override { return highContrast; }
  Rgb SchemeLinkColour() const override { return schemeLink; }
  Rgb LinkBackground() const override {
    if (schemeThrows) throw std::runtime_error("no desktop to ask");
    return background;
  }
  bool OpenAddress(const Text& address) override {
    opened.push_back(address);
    if (openerThrows) throw std::runtime_error("no browser");
    return false;
  }
  void ShowMessageBox(const Text& title, const Text& text, MessageIcon icon) override {
    boxes.push_back({title, text, icon, busyPointer, shown});
    events.push_back("box");
    if (whileBoxIsUp) whileBoxIsUp();
  }
  void ShowBusyPointer(bool busy) override {
    busyPointer = busy;
    pointerChanges.push_back(busy);
  }
  bool PutOnClipboard(const Text& text) override {
    if (clipboardTakesText) clipboard.push_back(text);
    return clipboardTakesText;
  }
};

class Controller : public ::testing::Test, protected TestRig {
 protected:
  FakeWidgets widgets;
  WindowController controller{platform, widgets, u"\r\n"};

  void SetUp() override {
    storage.SetDrive(0, sim::SataDisk("WDC WD10EZEX", "WD-WCC6Y0123456", "01.01A01", 0,
                                      sim::Geometry(121601, 255, 63, 512)));
    storage.SetDrive(1, sim::UsbDrive(true, "SanDisk", "Cruzer Blade", "1.00", "4C530001",
                                      sim::Geometry(1946, 255, 63, 512)));
  }
  // What the core prints for the same drive into a plain recording view.
  std::vector<Text> CoreReport(int drive) {
    RecordingView recorded;
    ReportDrive(platform, drive, recorded);
    return recorded.outputLines;
  }
};

TEST_F(Controller, LoadListsTheDrivesAndLeavesThePanelEmpty) {
  controller.Load();
  ASSERT_EQ(widgets.driveLines.size(), 2u);
  EXPECT_EQ(ToUtf8(widgets.driveLines[0]), "\\\\.\\PHYSICALDRIVE0 : 931.51GB");
  EXPECT_THAT(widgets.boxes, IsEmpty());
  EXPECT_THAT(widgets.panel, IsEmpty());
  EXPECT_FALSE(controller.CanCopy());
  // Nothing to wait for before the window is shown.
  EXPECT_THAT(widgets.pointerChanges, IsEmpty());
}

// The Linux windows end each list line with the drive's device node; the report still finds the
// drive by the path the line starts with.
TEST_F(Controller, ADriveLineSuffixIsDrawnAndTheReportStillFindsItsDrive) {
  // Drive 0 has a name, but an empty one: no device node.
  controller.SetKernelNames([](int index) -> std::optional<std::string> {
    if (index > 1) return std::nullopt;
    return index == 1 ? "sdb" : "";
  });
  controller.Load();
  ASSERT_EQ(widgets.driveLines.size(), 2u);
  EXPECT_EQ(ToUtf8(widgets.driveLines[0]), "\\\\.\\PHYSICALDRIVE0 : 931.51GB");
  EXPECT_EQ(ToUtf8(widgets.driveLines[1]), "\\\\.\\PHYSICALDRIVE1 : 14.91GB  /dev/sdb");
  widgets.selected = 1;
  storage.ClearRecords();
  controller.RunReport();
  EXPECT_EQ(widgets.panel, CoreReport(1));
  ASSERT_FALSE(storage.Opens().empty());
  EXPECT_EQ(storage.Opens()[0].index, 1);
}

// A failure inside the load or the report shows a critical box; the window goes on.
TEST_F(Controller, AFailureDuringLoadOrReportShowsACriticalBox) {
  storage.duringOpen = [](OpenPurpose purpose) {
    throw std::runtime_error(purpose == OpenPurpose::Report ? "wide open failed" : "narrow open failed");
  };
  controller.Load();
  ASSERT_EQ(widgets.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(widgets.boxes[0].text), "GetPhysicalDrives error:\r\nnarrow open failed");
  EXPECT_EQ(widgets.boxes[0].icon, MessageIcon::Critical);

  storage.duringOpen = nullptr;
  controller.Load();
  widgets.selected = 0;
  storage.duringOpen = [](OpenPurpose purpose) {
    if (purpose == OpenPurpose::Report) throw std::runtime_error("wide open failed");
  };
  controller.RunReport();
  ASSERT_EQ(widgets.boxes.size(), 2u);
  EXPECT_EQ(ToUtf8(widgets.boxes[1].text), "ReportSelectedDrive error:\r\nwide open failed");
  EXPECT_EQ(widgets.boxes[1].icon, MessageIcon::Critical);
  EXPECT_FALSE(widgets.boxes[1].busyPointer);
  EXPECT_FALSE(controller.Busy());
  EXPECT_FALSE(widgets.busyPointer);

  // The next click works as if nothing had happened.
  storage.duringOpen = nullptr;
  controller.RunReport();
  EXPECT_EQ(controller.Lines(), CoreReport(0));
  EXPECT_EQ(widgets.boxes.size(), 2u);
}

TEST_F(Controller, AReportDrawsTheCoresLinesUnderTheBusyPointer) {
  controller.Load();
  std::vector<bool> pointerDuringRequests;
  storage.duringRequest = [&](SimulatedDrives::Call) { pointerDuringRequests.push_back(widgets.busyPointer); };
  widgets.selected = 0;
  controller.RunReport();
  storage.duringRequest = nullptr;
  EXPECT_EQ(controller.Lines(), CoreReport(0));
  EXPECT_EQ(widgets.panel, CoreReport(0));
  ASSERT_FALSE(pointerDuringRequests.empty());
  EXPECT_THAT(pointerDuringRequests, ::testing::Each(true));
  EXPECT_THAT(widgets.pointerChanges, ElementsAre(true, false));
  EXPECT_TRUE(controller.PersistentDrawing());

  // The second report replaces the first.
  widgets.selected = 1;
  controller.RunReport();
  EXPECT_EQ(widgets.panel, CoreReport(1));
  EXPECT_EQ(widgets.clears, 2);
  EXPECT_EQ(storage.OpenHandleCount(), 0);
}

TEST_F(Controller, NoSelectionWarnsWithTheOrdinaryPointerAndAnEmptyPanel) {
  controller.Load();
  widgets.selected = 0;
  controller.RunReport();
  widgets.selected = -1;
  widgets.pointerChanges.clear();
  // A second click while the box is up (it holds the thread) starts no report inside the first.
  widgets.whileBoxIsUp = [&] { controller.RunReport(); };
  controller.RunReport();
  ASSERT_EQ(widgets.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(widgets.boxes[0].text), "No drive selected.");
  EXPECT_EQ(widgets.boxes[0].icon, MessageIcon::Warning);
  EXPECT_FALSE(widgets.boxes[0].busyPointer);
  EXPECT_THAT(widgets.panel, IsEmpty());
  EXPECT_EQ(widgets.clears, 2);
  // Busy, ordinary for the box, busy again until the report ends.
  EXPECT_THAT(widgets.pointerChanges, ElementsAre(true, false, true, false));
  EXPECT_FALSE(controller.CanCopy());
}

// The enumeration's own box comes before the window is shown, with no busy pointer to lift.
TEST_F(Controller, TheEnumerationsBoxLeavesThePointerAlone) {
  sim::Drive denied;
  denied.openError = ERROR_ACCESS_DENIED;
  storage.SetDrive(1, denied);
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  controller.Load();
  ASSERT_EQ(widgets.boxes.size(), 1u);
  EXPECT_EQ(ToUtf8(widgets.boxes[0].text), "GetPhysicalDrives error:\r\nAccess is denied.\r\n\\\\.\\PHYSICALDRIVE1: error 0x5");
  EXPECT_THAT(widgets.pointerChanges, IsEmpty());
  EXPECT_EQ(widgets.driveLines.size(), 2u);
}

// A drive the list could not open has a line of its own, with the device node of its number after a
// gap too; its report is the open's failure, as for any drive.
TEST_F(Controller, ARefusedDriveHasALineAndItsReportSaysWhy) {
  storage.SetDrive(2, storage.DriveAt(1));
  storage.SetDrive(1, sim::OpenFails(ERROR_FILE_NOT_FOUND));
  storage.SetDrive(3, sim::OpenFails(ERROR_ACCESS_DENIED));
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  controller.SetKernelNames(
      [](int index) -> std::optional<std::string> { return "sd" + std::string(1, static_cast<char>('a' + index)); });
  controller.Load();
  std::vector<std::string> lines;
  for (const Text& line : widgets.driveLines) lines.push_back(ToUtf8(line));
  EXPECT_EQ(lines, (std::vector<std::string>{"\\\\.\\PHYSICALDRIVE0 : 931.51GB  /dev/sda",
                                             "\\\\.\\PHYSICALDRIVE1 : no drive  /dev/sdb",
                                             "\\\\.\\PHYSICALDRIVE2 : 14.91GB  /dev/sdc",
                                             "\\\\.\\PHYSICALDRIVE3 : cannot open: Access is denied.  /dev/sdd"}));
  widgets.selected = 3;
  controller.RunReport();
  EXPECT_EQ(widgets.panel, (std::vector<Text>{u"CreateFile failed with error: 0x5"}));
}

// A device's bytes can hold zeros, line breaks and C1 controls. The panel shows each written out,
// on the line it belongs to, and the copy carries exactly what is shown: a pasted report has as
// many lines as the panel.
TEST_F(Controller, ControlCharactersAreShownAndCopiedWrittenOut) {
  storage.SetDrive(0, sim::UsbDrive(false, "Ven\x81", "Prod\r\nuct", "1\x7F", "SN\t42",
                                    sim::Geometry(1946, 255, 63, 512)));
  controller.Load();
  widgets.selected = 0;
  controller.RunReport();
  controller.AppendOutputLine(Text(u"Serial Number : AB\0CD\x9B", 22));

  const std::vector<Text>& raw = controller.Lines();
  ASSERT_GE(raw.size(), 6u);
  EXPECT_EQ(raw[2], Text(u"Vendor ID : Ven\x81"));  // kept as the report printed it
  EXPECT_THAT(widgets.panel, ::testing::Contains(Text(u"Vendor ID : Ven\\x81")));
  EXPECT_THAT(widgets.panel, ::testing::Contains(Text(u"Product ID : Prod\\x0D\\x0Auct")));
  EXPECT_THAT(widgets.panel, ::testing::Contains(Text(u"Product Revision: 1\\x7F")));
  EXPECT_THAT(widgets.panel, ::testing::Contains(Text(u"Serial Number : SN\\x0942")));
  EXPECT_EQ(widgets.panel.back(), Text(u"Serial Number : AB\\0CD\\x9B"));
  ASSERT_EQ(widgets.panel.size(), raw.size());
  EXPECT_EQ(controller.ShownLines(), widgets.panel);

  for (const Text& ending : {Text(u"\r\n"), Text(u"\n")}) {
    FakeWidgets other;
    WindowController copying(platform, other, ending);
    for (const Text& line : raw) copying.AppendOutputLine(line);
    ASSERT_TRUE(copying.Copy());
    ASSERT_EQ(other.clipboard.size(), 1u);
    Text expected;
    for (const Text& shown : other.panel) expected += shown + ending;
    EXPECT_EQ(other.clipboard[0], expected);
    // Only the line endings break lines; nothing else of the control range is left.
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const char16_t c = expected[i];
      if (c == u'\n') ++breaks;
      if (c == u'\r') {
        EXPECT_EQ(expected.substr(i, 2), u"\r\n");
      }
      EXPECT_FALSE(c != u'\r' && c != u'\n' && (c < 0x20 || (c >= 0x7F && c <= 0x9F))) << int(c);
    }
    EXPECT_EQ(breaks, raw.size());
  }
}

// The table of hostile drive strings through the window: the panel and the copy show each one as
// the terminal does, and no two alike. Read through Windows-1252 (the serial of IDENTIFY) and
// through a UTF-8 code page (a USB stick's descriptor serial, which ends at a zero byte).
TEST_F(Controller, NoDriveStringPassesForAnother) {
  const Utf8Codec utf8;
  const Platform throughUtf8{storage, utf8, numbers};
  for (const bool readAsUtf8 : {false, true}) {
    SCOPED_TRACE(readAsUtf8 ? "UTF-8" : "Windows-1252");
    std::map<Text, std::string> copies;
    for (const HostileString& h : HostileStrings()) {
      if (readAsUtf8 && h.bytes.find('\0') != std::string::npos) continue;
      const Geometry geometry = sim::Geometry(1946, 255, 63, 512);
      storage.SetDrive(0, readAsUtf8 ? sim::UsbDrive(true, "Vendor", "Stick", "1", h.bytes, geometry)
                                     : sim::SataDisk("Disk", h.bytes, "F1", 0, geometry));
      FakeWidgets shown;
      WindowController window(readAsUtf8 ? throughUtf8 : platform, shown, u"\r\n");
      window.SetClock([] { return LocalTime{2027, 1, 2, 4, 55}; });
      window.Load();
      shown.selected = 0;
      window.RunReport();
      const Text line =
          readAsUtf8 ? FromUtf8("Serial Number : " + h.shownUtf8) : FromUtf8("Serial Number :" + h.shown1252);
      EXPECT_THAT(shown.panel, ::testing::Contains(line)) << h.shown1252;
      ASSERT_TRUE(window.Copy());
      Text expected = shown.driveLines.at(0) + u"\r\n2027-01-02 04:55\r\n";
      for (const Text& drawn : shown.panel) expected += drawn + u"\r\n";
      EXPECT_EQ(shown.clipboard.at(0), expected);
      const auto [other, fresh] = copies.emplace(expected, h.bytes);
      EXPECT_TRUE(fresh) << ::testing::PrintToString(h.bytes) << " is copied as "
                         << ::testing::PrintToString(other->second);
    }
  }
}

TEST_F(Controller, CopyWithAnEmptyPanelLeavesTheClipboardAlone) {
  EXPECT_FALSE(controller.Copy());
  controller.AppendOutputLine(u"Capacity : 1.00 GB");
  controller.ClearOutput();
  EXPECT_FALSE(controller.Copy());
  EXPECT_THAT(widgets.clipboard, IsEmpty());

  controller.AppendOutputLine(u"Capacity : 1.00 GB");
  widgets.clipboardTakesText = false;  // another program holds the clipboard
  EXPECT_FALSE(controller.Copy());
  widgets.clipboardTakesText = true;
  EXPECT_TRUE(controller.Copy());
  EXPECT_THAT(widgets.clipboard, ElementsAre(Text(u"Capacity : 1.00 GB\r\n")));
}

// The window keeps what it drew whatever the flag says: there is no drawing that a repaint loses.
TEST_F(Controller, ThePanelKeepsItsLinesWithPersistentDrawingOff) {
  EXPECT_TRUE(controller.PersistentDrawing());
  controller.SetPersistentDrawing(false);
  EXPECT_FALSE(controller.PersistentDrawing());
  controller.AppendOutputLine(u"Capacity : 1.00 GB");
  EXPECT_THAT(controller.Lines(), ElementsAre(Text(u"Capacity : 1.00 GB")));
  EXPECT_THAT(widgets.panel, ElementsAre(Text(u"Capacity : 1.00 GB")));
  EXPECT_EQ(controller.CopyText(), u"Capacity : 1.00 GB\r\n");
}

// The start: the link's colour, the drive list, then the window; a box of the enumeration comes
// before the window is shown, with the program's title.
TEST_F(Controller, StartLoadsThenShowsTheWindow) {
  sim::Drive denied;
  denied.openError = ERROR_ACCESS_DENIED;
  storage.SetDrive(1, denied);
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
  controller.Start();
  EXPECT_THAT(widgets.events, ElementsAre("scheme", "line", "line", "box", "shown"));
  ASSERT_EQ(widgets.boxes.size(), 1u);
  EXPECT_EQ(widgets.boxes[0].title, Text(kProgramTitle));
  EXPECT_FALSE(widgets.boxes[0].windowShown);
}

// A user without rights learns how to get them: one line after the system's text, only for a
// refused drive, and only when the program was given a hint.
TEST_F(Controller, ARefusedDriveGetsTheRightsHint) {
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Permission to use the drive was refused.\r\n");
  storage.SetMessageText(ERROR_NOT_READY, "The device is not ready.\r\n");
  struct Case {
    std::uint32_t error;
    const char16_t* hint;
    const char* expected;
  };
  for (const Case& c : {Case{ERROR_ACCESS_DENIED, u"Administrator rights are needed: use the menu entry.",
                             "GetPhysicalDrives error:\r\nPermission to use the drive was refused.\r\n"
                             "\\\\.\\PHYSICALDRIVE0: error 0x5\r\n"
                             "Administrator rights are needed: use the menu entry."},
                        Case{ERROR_ACCESS_DENIED, u"",
                             "GetPhysicalDrives error:\r\nPermission to use the drive was refused.\r\n"
                             "\\\\.\\PHYSICALDRIVE0: error 0x5"},
                        Case{ERROR_NOT_READY, u"Administrator rights are needed: use the menu entry.",
                             "GetPhysicalDrives error:\r\nThe device is not ready.\r\n\\\\.\\PHYSICALDRIVE0: error 0x15"}}) {
    FakeWidgets seen;
    WindowController hinted(platform, seen, u"\r\n");
    hinted.SetRightsHint(c.hint);
    sim::Drive refused;
    refused.openError = c.error;
    storage.SetDrive(0, refused);
    hinted.Load();
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(ToUtf8(seen.boxes[0].text), c.expected);
    EXPECT_EQ(seen.boxes[0].icon, MessageIcon::Critical);
  }
}

// A report whose commands the system refused for want of rights (a window on Linux without root):
// each refused section is followed by the hint, in the panel and the copy; without a hint the
// panel is the core's report.
TEST_F(Controller, ARefusedSectionIsFollowedByTheRightsHint) {
  sim::Fail(storage.DriveAt(0), sim::SmartIdentify(), ERROR_ACCESS_DENIED);
  sim::Fail(storage.DriveAt(0), sim::SatIdentify(), ERROR_ACCESS_DENIED);
  sim::Fail(storage.DriveAt(0), sim::Inquiry(), ERROR_ACCESS_DENIED);
  const std::vector<Text> core = CoreReport(0);
  ASSERT_EQ(core.size(), 7u);
  controller.Load();
  widgets.selected = 0;
  controller.RunReport();
  EXPECT_EQ(widgets.panel, core);

  controller.SetRightsHint(u"Administrator rights are needed: use the menu entry.");
  controller.RunReport();
  std::vector<Text> hinted(core.begin(), core.begin() + 5);
  hinted.push_back(u"ATA pass-through: Administrator rights are needed: use the menu entry.");
  hinted.push_back(core[5]);
  hinted.push_back(u"SCSI pass-through (Enclosure): Administrator rights are needed: use the menu entry.");
  hinted.push_back(core[6]);
  hinted.push_back(u"SCSI pass-through Inq: Administrator rights are needed: use the menu entry.");
  EXPECT_EQ(widgets.panel, hinted);
  EXPECT_EQ(controller.Lines(), hinted);
}

TEST_F(Controller, ADoubleClickOrEnterOnALineRunsTheReport) {
  controller.Load();
  controller.DriveLineActivated();  // no line selected: nothing, not even the warning
  EXPECT_THAT(widgets.boxes, IsEmpty());
  EXPECT_EQ(widgets.clears, 0);
  widgets.selected = 1;
  controller.DriveLineActivated();
  EXPECT_EQ(controller.Lines(), CoreReport(1));
  EXPECT_THAT(widgets.pointerChanges, ElementsAre(true, false));
}

// The link opens the design's address, whatever the drives' text codec (a replay brings its own);
// a failure shows nothing.
TEST_F(Controller, TheLinkOpensTheWebAddressAndAFailureStaysSilent) {
  controller.OpenWebAddress();
  widgets.openerThrows = true;
  controller.OpenWebAddress();
  EXPECT_THAT(widgets.opened, ElementsAre(Text(kWebAddress), Text(kWebAddress)));
  EXPECT_THAT(widgets.boxes, IsEmpty());
}

// High contrast turned on or off while the window is open: the link takes the new colour at the
// next change the window forwards, never a value read once at the start.
TEST_F(Controller, TheLinkColourFollowsHighContrastWhileOpen) {
  controller.Start();
  EXPECT_FALSE(controller.HighContrast());
  EXPECT_EQ(controller.LinkColour(), kLinkDarkBlue);
  widgets.highContrast = true;
  widgets.background = {0, 0, 0};
  controller.SchemeChanged();
  EXPECT_TRUE(controller.HighContrast());
  EXPECT_EQ(controller.LinkColour(), (Rgb{255, 255, 0}));
  widgets.schemeLink = {0, 255, 255};  // another high-contrast scheme
  controller.SchemeChanged();
  widgets.highContrast = false;
  widgets.background = kDesignBackground;
  controller.SchemeChanged();
  EXPECT_THAT(widgets.linkColours, ElementsAre(kLinkDarkBlue, Rgb{255, 255, 0}, Rgb{0, 255, 255}, kLinkDarkBlue));
}

// A dark scheme without high contrast: the dark blue would vanish on its grey, so the link takes
// the scheme's colour where it reads and white where not; back in a light scheme, dark blue again.
// A desktop that cannot be asked is the design's light scheme.
TEST_F(Controller, TheLinkReadsOnTheSchemesBackground) {
  widgets.background = {34, 32, 32};
  widgets.schemeLink = {102, 179, 255};
  controller.Start();
  EXPECT_EQ(controller.LinkColour(), (Rgb{102, 179, 255}));
  widgets.schemeLink = {9, 134, 211};
  controller.SchemeChanged();
  EXPECT_EQ(controller.LinkColour(), (Rgb{255, 255, 255}));
  widgets.background = {255, 255, 255};
  controller.SchemeChanged();
  EXPECT_EQ(controller.LinkColour(), kLinkDarkBlue);
  widgets.background = {0, 0, 0};
  widgets.highContrast = true;
  widgets.schemeThrows = true;
  controller.SchemeChanged();
  EXPECT_FALSE(controller.HighContrast());
  EXPECT_THAT(widgets.linkColours,
              ElementsAre(Rgb{102, 179, 255}, Rgb{255, 255, 255}, kLinkDarkBlue, kLinkDarkBlue));
}

// A pasted report says which drive it is of and when it was read: the drive's list line as the
// list shows it and the minute the report started, above the lines, in the copy only.
TEST_F(Controller, TheCopyNamesTheDriveAndTheTimeOfTheReport) {
  LocalTime now{2027, 1, 2, 4, 55};
  controller.SetClock([&] { return now; });
  controller.SetKernelNames([](int index) -> std::optional<std::string> {
    if (index == 1) return "sdb";
    return std::nullopt;
  });
  controller.Load();
  widgets.selected = 1;
  controller.RunReport();
  Text expected = u"\\\\.\\PHYSICALDRIVE1 : 14.91GB  /dev/sdb\r\n2027-01-02 04:55\r\n";
  for (const Text& line : CoreReport(1)) expected += line + u"\r\n";
  EXPECT_EQ(controller.CopyText(), expected);
  EXPECT_EQ(widgets.panel, CoreReport(1));  // the panel shows the report alone
  // Later, with another line selected: still the drive and the minute of the report.
  now = {2031, 12, 31, 23, 9};
  widgets.selected = 0;
  ASSERT_TRUE(controller.Copy());
  EXPECT_EQ(widgets.clipboard.back(), expected);

  controller.RunReport();
  EXPECT_EQ(ToUtf8(controller.CopyText()).substr(0, 60),
            "\\\\.\\PHYSICALDRIVE0 : 931.51GB\r\n2031-12-31 23:09\r\nCapacity : ");
  // With no line selected the report is the warning: nothing to copy.
  widgets.selected = -1;
  controller.RunReport();
  EXPECT_EQ(controller.CopyText(), Text());
  // Lines that no report printed have no header.
  controller.AppendOutputLine(u"Capacity : 1.00 GB");
  EXPECT_EQ(controller.CopyText(), u"Capacity : 1.00 GB\r\n");

  // The system's clock, as the program reads it.
  const LocalTime clock = LocalNow();
  EXPECT_GE(clock.year, 2024);
  EXPECT_TRUE(clock.month >= 1 && clock.month <= 12 && clock.day >= 1 && clock.day <= 31 && clock.hour >= 0 &&
              clock.hour < 24 && clock.minute >= 0 && clock.minute < 60);
}

// Esc closes the window, but not from inside a report (its box holds the thread, and the report
// still draws into the window) nor during the load event.
TEST_F(Controller, EscapeClosesTheWindowOutsideAReport) {
  sim::Drive denied;
  denied.openError = ERROR_ACCESS_DENIED;
  storage.SetDrive(1, denied);
  widgets.whileBoxIsUp = [&] { controller.Escape(); };
  controller.Start();  // the enumeration's box
  ASSERT_EQ(widgets.boxes.size(), 1u);
  widgets.selected = -1;
  controller.RunReport();  // the warning box, inside the report
  ASSERT_EQ(widgets.boxes.size(), 2u);
  EXPECT_EQ(widgets.closes, 0);
  widgets.whileBoxIsUp = nullptr;
  controller.Escape();
  EXPECT_EQ(widgets.closes, 1);
  EXPECT_EQ(widgets.events.back(), "closed");
}

// The pointer the window shows is the controller's: busy during a report, ordinary over a box.
TEST_F(Controller, TheBusyPointerIsOffWhileABoxIsUp) {
  controller.Load();
  std::vector<bool> duringRequests;
  storage.duringRequest = [&](SimulatedDrives::Call) { duringRequests.push_back(controller.BusyPointer()); };
  widgets.whileBoxIsUp = [&] { duringRequests.push_back(controller.BusyPointer()); };
  widgets.selected = 0;
  controller.RunReport();
  ASSERT_FALSE(duringRequests.empty());
  EXPECT_THAT(duringRequests, ::testing::Each(true));
  EXPECT_FALSE(controller.BusyPointer());
  duringRequests.clear();
  widgets.selected = -1;
  controller.RunReport();  // the warning box, inside the report
  EXPECT_THAT(duringRequests, ElementsAre(false));
  EXPECT_TRUE(widgets.boxes.back().title == Text(kProgramTitle));
}

// The window over a replayed capture, as the programs start it with --replay. `edit` changes the
// capture's calls before it is replayed (a request an older program did not send, say).
class ReplayedWindow {
 public:
  explicit ReplayedWindow(const std::string& fixture, const std::function<void(nlohmann::json& calls)>& edit = {}) {
    std::filesystem::path file = std::filesystem::path(TOLVEX_CAPTURE_FIXTURES) / fixture;
    if (edit) {
      nlohmann::json capture = nlohmann::json::parse(std::ifstream(file));
      edit(capture["calls"]);
      file = testing::TempDir() + "tolvex-window-" + std::filesystem::path(fixture).filename().string();
      std::ofstream(file) << capture.dump(1);
    }
    std::string problem;
    session_ = capture::Session::Replay(file, problem);
    if (!session_) throw std::runtime_error(problem);
    controller_ = std::make_unique<WindowController>(session_->platform(), widgets, u"\r\n");
    controller_->SetCaptureGaps(session_->Gaps());
    controller_->Load();
  }
  FakeWidgets widgets;
  WindowController& controller() { return *controller_; }

  // Reports drive `drive` as a click on its list line does; the panel's lines as drawn.
  std::vector<std::string> Report(int drive) {
    widgets.selected = -1;
    for (std::size_t i = 0; i < widgets.driveLines.size(); ++i)
      if (DriveIndexOfLine(widgets.driveLines[i]) == drive) widgets.selected = static_cast<int>(i);
    if (widgets.selected < 0) throw std::runtime_error("no list line of drive " + std::to_string(drive));
    controller_->RunReport();
    std::vector<std::string> lines;
    for (const Text& line : widgets.panel) lines.push_back(ToUtf8(line));
    return lines;
  }
  // What the core alone prints for the drive, replayed from the same file.
  static std::vector<std::string> CoreReport(const std::filesystem::path& file, int drive) {
    std::string problem;
    const std::unique_ptr<capture::Session> session = capture::Session::Replay(file, problem);
    RecordingView recorded;
    ReportDrive(session->platform(), drive, recorded);
    std::vector<std::string> lines;
    for (const Text& line : recorded.outputLines) lines.push_back(ToUtf8(line));
    return lines;
  }

 private:
  std::unique_ptr<capture::Session> session_;
  std::unique_ptr<WindowController> controller_;
};

// The panel does not wrap: the terminal's one line in its clauses, each on a line of its own.
const std::vector<std::string> kUnreported = {"The capture holds the report of drive 3 only.",
                                              "To report every drive, record it again with:",
                                              "  tolvex --all --capture FILE"};

// A capture of `tolvex --drive 3` holds the list of every drive but the report of drive 3 alone:
// another drive's report is the open's line as the core prints it, then one line that says why.
TEST(ControllerReplay, ADriveTheCaptureHoldsNoReportOfSaysSoBelowTheOpensLine) {
  // Both formats keep their books of what they hold alike.
  for (const char* fixture : {"sata-delta.capture.json", "format1/sata-delta.capture.json"}) {
    SCOPED_TRACE(fixture);
    ReplayedWindow window(fixture);
    ASSERT_GE(window.widgets.driveLines.size(), 4u);
    for (int drive : {0, 2, 0}) {
      SCOPED_TRACE(drive);
      EXPECT_THAT(window.Report(drive),
                  ElementsAre("CreateFile failed with error: 0x20000001", kUnreported[0], kUnreported[1], kUnreported[2]));
    }
    // The line is the report's: a pasted report says it too.
    EXPECT_NE(ToUtf8(window.controller().CopyText())
                  .find(kUnreported[0] + "\r\n" + kUnreported[1] + "\r\n" + kUnreported[2] + "\r\n"),
              std::string::npos);
    // The drive it holds reports as the core reports it, and nothing is added.
    const std::vector<std::string> held =
        ReplayedWindow::CoreReport(std::filesystem::path(TOLVEX_CAPTURE_FIXTURES) / fixture, 3);
    ASSERT_GT(held.size(), 5u);
    EXPECT_EQ(window.Report(3), held);
  }
}

// An older program sent fewer requests: the report shows what the capture holds, and one line
// names the first request it lacks and counts the rest, each time the drive is reported.
TEST(ControllerReplay, AReportWithoutSomeAnswersNamesTheFirstOnce) {
  struct Case {
    const char* name;
    std::function<bool(const nlohmann::json& call)> dropped;
    const char* line;
  };
  const std::string first =
      "The capture holds no answer for SCSI command 12000000c000 reading 192 bytes on \\\\.\\PHYSICALDRIVE3 "
      "(opened for a report)";
  const Case cases[] = {
      {"the standard INQUIRY",
       [](const nlohmann::json& call) { return call["call"] == "scsi" && call["command"]["cdb"] == "12000000c000"; },
       ""},
      {"every probe's request",
       [](const nlohmann::json& call) { return call["call"] == "scsi" || call["call"] == "ata"; },
       "ATA command ec (features 00, count 01, LBA 000001, device a0), PIO data-in of 1 block, drive number 3 on "
       "\\\\.\\PHYSICALDRIVE3 (opened for a report) (and 2 more requests)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplayedWindow window("sata-delta.capture.json", [&](nlohmann::json& calls) {
      for (auto it = calls.begin(); it != calls.end();) it = c.dropped(*it) ? calls.erase(it) : it + 1;
    });
    const std::string expected = *c.line ? "The capture holds no answer for " + std::string(c.line) : first;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const std::vector<std::string> lines = window.Report(3);
      ASSERT_GT(lines.size(), 2u);
      EXPECT_EQ(lines.back(), expected);
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("The capture"); }), 1);
    }
    // A drive the capture holds no report of still says that, not what drive 3 lacked.
    EXPECT_THAT(window.Report(0),
                ElementsAre("CreateFile failed with error: 0x20000001", kUnreported[0], kUnreported[1], kUnreported[2]));
  }
}

}  // namespace
}  // namespace tolvex::ui
