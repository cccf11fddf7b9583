// Runs inside the emulated machine on the wide drive set: every drive through the real core and
// the Linux backend, compared with what the drive set configured ($TOLVEX_EXPECTED): listed or
// not, geometry and capacity, bus type, descriptor strings and the probe that answers.
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "backends/linux/linux_storage.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "testing/recording_view.h"
#include "tests/machine/drive_table.h"
#include "text/portable_text.h"
#include "text/utf8.h"

namespace tolvex::machine {
namespace {

std::vector<std::string> Narrow(const std::vector<Text>& lines) {
  std::vector<std::string> narrow;
  for (const Text& line : lines) narrow.push_back(ToUtf8(line));
  return narrow;
}

std::optional<std::string> Narrow(const std::optional<FieldValue>& field) {
  if (!field) return std::nullopt;
  return ToUtf8(field->text);
}

struct Reported {
  DriveReport report;
  std::vector<std::string> lines;
};

// A report of drive `index` made by `storage`, as the terminal program makes it.
Reported Report(Drives& storage, int index) {
  const Windows1252Codec ansi;
  const StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
  RecordingView view;
  Reported r;
  r.report = ReportDrive(Platform{storage, ansi, numbers}, index, view);
  r.lines = Narrow(view.outputLines);
  return r;
}

// What the guest shows, taken once: the list, every listed drive reported one after another by one
// backend object (as `tolvex --all` does), and each reported again by a backend object of its own.
struct Guest {
  std::vector<ConfiguredDrive> rows;
  std::string tableError;
  LinuxStorage storage;
  RecordingView listView;
  std::vector<Reported> inOrder, alone;
  std::vector<std::string> kernelNames;
  std::vector<int> indexOfRow;  // -1: no listed drive is the row's

  Guest() {
    rows = ReadDriveTableFromEnvironment(&tableError);
    const Windows1252Codec ansi;
    const StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
    GetPhysicalDrives(Platform{storage, ansi, numbers}, listView);
    const int listed = static_cast<int>(listView.driveLines.size());
    for (int i = 0; i < listed; ++i) inOrder.push_back(Report(storage, i));
    for (int i = 0; i < listed; ++i) {
      LinuxStorage own;
      alone.push_back(Report(own, i));
      kernelNames.push_back(storage.KernelName(i).value_or("?"));
    }
    std::vector<bool> taken(alone.size());
    for (const ConfiguredDrive& row : rows) {
      int found = -1;
      for (int i = 0; i < listed && found < 0; ++i) {
        const DriveReport& r = alone[i].report;
        if (!taken[i] && SameDrive(row, kernelNames[i], storage.TrueSizeBytes(i).value_or(~0ull),
                                   Narrow(r.descriptorStrings[3]).value_or(""),
                                   Narrow(r.descriptorStrings[1]).value_or("")))
          found = i;
      }
      if (found >= 0) taken[found] = true;
      indexOfRow.push_back(found);
    }
  }

  int IndexOf(const ConfiguredDrive& row) const {
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (rows[r].id == row.id) return indexOfRow[r];
    return -1;
  }

  // What was seen, for a failure message.
  std::string Seen() const {
    std::string seen;
    for (std::size_t i = 0; i < alone.size(); ++i) {
      const DriveReport& r = alone[i].report;
      seen += "\n  " + std::to_string(i) + " " + kernelNames[i] + " " +
              std::to_string(storage.TrueSizeBytes(static_cast<int>(i)).value_or(0)) + " bytes, product '" +
              Narrow(r.descriptorStrings[1]).value_or("-") + "', serial '" +
              Narrow(r.descriptorStrings[3]).value_or("-") + "'";
    }
    return seen;
  }
};

Guest& TheGuest() {
  static Guest guest;
  return guest;
}

TEST(WideSet, ListsEveryDriveButTheCdRom) {
  Guest& g = TheGuest();
  ASSERT_FALSE(g.rows.empty()) << g.tableError;
  EXPECT_TRUE(g.listView.boxes.empty());
  std::size_t listed = 0;
  for (const ConfiguredDrive& row : g.rows) listed += Listed(row);
  EXPECT_EQ(g.listView.driveLines.size(), listed) << g.Seen();
  for (const std::string& name : g.kernelNames) EXPECT_NE(name.rfind("sr", 0), 0u) << name;
  // Every line of the list belongs to one configured drive and shows its size.
  const std::vector<std::string> lines = Narrow(g.listView.driveLines);
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    const int i = g.indexOfRow[r];
    if (i < 0) continue;
    EXPECT_EQ(lines[i], ListLine(i, g.rows[r], true)) << g.rows[r].id;
  }
}

class Drive : public ::testing::TestWithParam<ConfiguredDrive> {};

TEST_P(Drive, ReportShowsWhatItWasConfiguredWith) {
  const ConfiguredDrive& d = GetParam();
  Guest& g = TheGuest();
  const int i = g.IndexOf(d);
  if (!Listed(d)) {
    EXPECT_EQ(i, -1) << d.id << " is listed as drive " << i;
    return;
  }
  ASSERT_GE(i, 0) << "no listed drive is " << d.id << "; the list holds:" << g.Seen();
  const DriveReport& r = g.alone[i].report;
  SCOPED_TRACE(d.id + " is drive " + std::to_string(i) + ", " + g.kernelNames[i]);

  EXPECT_EQ(g.storage.TrueSizeBytes(i), d.size);
  ASSERT_TRUE(r.opened) << "open failed with " << r.openError;
  const auto geometry = ExpectedGeometry(d);
  ASSERT_EQ(r.geometry.has_value(), geometry.has_value());
  if (geometry) {
    EXPECT_EQ(r.geometry->cylinders, geometry->cylinders);
    EXPECT_EQ(r.geometry->tracksPerCylinder, geometry->tracksPerCylinder);
    EXPECT_EQ(r.geometry->sectorsPerTrack, geometry->sectorsPerTrack);
    EXPECT_EQ(r.geometry->bytesPerSector, geometry->bytesPerSector);
    EXPECT_EQ(static_cast<std::uint32_t>(r.geometry->mediaType), geometry->mediaType);
    ASSERT_TRUE(r.capacityText);
    EXPECT_EQ(ToUtf8(*r.capacityText), CapacityText(geometry->Bytes(), true));
  } else {
    EXPECT_FALSE(r.capacityText);
  }

  ASSERT_TRUE(r.descriptorRead);
  std::string note;
  const std::string bus = BusToExpect(d, BusTypeNameOf(r.busType), &note);
  if (!note.empty()) {
    std::cout << "[   NOTE   ] " << note << "\n";
    RecordProperty("note", note);
  }
  EXPECT_EQ(BusTypeNameOf(r.busType), bus);
  EXPECT_EQ(r.removable, d.removable);
  const Strings s = ExpectedDescriptor(d);
  EXPECT_EQ(Narrow(r.descriptorStrings[0]), s.vendor);
  EXPECT_EQ(Narrow(r.descriptorStrings[1]), s.product);
  EXPECT_EQ(Narrow(r.descriptorStrings[2]), s.revision);
  EXPECT_EQ(Narrow(r.descriptorStrings[3]), s.serial);

  const ExpectedProbes p = ExpectedProbesOf(d);
  const std::pair<const char*, std::pair<const ProbeResult*, const ExpectedProbe*>> probes[] = {
      {"ata", {&r.smartIdentify, &p.ata}}, {"enclosure", {&r.satIdentify, &p.enclosure}}, {"inquiry", {&r.inquiry, &p.inquiry}}};
  for (const auto& [name, pair] : probes) {
    const auto& [got, want] = pair;
    SCOPED_TRACE(name);
    ASSERT_EQ(static_cast<int>(got->outcome), static_cast<int>(want->outcome))
        << "outcomes: 0 not run, 1 printed, 2 error line, 3 failed silently";
    if (want->outcome == ExpectedProbe::Outcome::Error) {
      EXPECT_EQ(got->errorCode, want->errorCode);
    }
    if (want->outcome == ExpectedProbe::Outcome::Printed) {
      for (int f = 0; f < 3; ++f) EXPECT_EQ(ToUtf8(got->fields[f].text), want->fields[f]) << "field " << f;
    }
  }
  EXPECT_EQ(g.alone[i].lines, ExpectedReportLines(d, bus, true));
}

// The report of a drive is the same whichever drive one backend object reported before it.
TEST_P(Drive, ReportDependsOnlyOnItsDrive) {
  const ConfiguredDrive& d = GetParam();
  Guest& g = TheGuest();
  const int i = g.IndexOf(d);
  if (i < 0) GTEST_SKIP() << d.id << " is not listed";
  EXPECT_EQ(g.inOrder[i].lines, g.alone[i].lines) << d.id << " in list order after drive " << i - 1;
}

INSTANTIATE_TEST_SUITE_P(WideSet, Drive, ::testing::ValuesIn(ReadDriveTableFromEnvironment()),
                         [](const ::testing::TestParamInfo<ConfiguredDrive>& row) { return TestName(row.param.id); });

// The case a user met: a fixed USB drive whose bridge sends no ATA data, reported after a drive
// without a medium (whose geometry request failed with 21), showed that code in its error line.
TEST(WideSet, FixedUsbDriveAfterADriveWhoseGeometryFailed) {
  Guest& g = TheGuest();
  ASSERT_FALSE(g.rows.empty()) << g.tableError;
  int empty = -1;
  std::vector<const ConfiguredDrive*> fixedUsb;
  for (const ConfiguredDrive& row : g.rows) {
    if (Listed(row) && !row.medium) empty = g.IndexOf(row);
    if (KindOf(row) == Kind::UsbFixed) fixedUsb.push_back(&row);
  }
  ASSERT_GE(empty, 0) << "the set needs a listed drive without a medium";
  ASSERT_FALSE(fixedUsb.empty()) << "the set needs a fixed USB drive";
  for (const ConfiguredDrive* usb : fixedUsb) {
    const int i = g.IndexOf(*usb);
    ASSERT_GE(i, 0) << usb->id << " is not listed";
    // The geometry request on the empty drive fails with 21, and that code stays until the
    // next call that sets one.
    LinuxStorage storage;
    const DeviceHandle h = storage.Open(empty, OpenPurpose::Report);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_FALSE(storage.ReadGeometry(h));
    EXPECT_TRUE(storage.Close(h));
    ASSERT_EQ(storage.LastError(), ERROR_NOT_READY);
    const Reported after = Report(storage, i);
    EXPECT_EQ(after.lines, g.alone[i].lines) << usb->id;
    EXPECT_EQ(after.lines.back(), "DeviceIoControl Error(Pt): 0") << usb->id;
  }
}

}  // namespace
}  // namespace tolvex::machine
