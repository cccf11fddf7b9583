#include "backends/win32/records/testing/scripted_records.h"

#include <gtest/gtest.h>

#include "report/report.h"
#include "testing/test_rig.h"

namespace tolvex {
namespace {

// The two sets of builders script the same drive: the report over the typed drives prints what it
// prints over the Windows records, as the Windows program reads them, and sends the same commands.
TEST(ScriptedRecords, TheRecordsReportAsTheTypedDrivesOfTheSameBuilder) {
  const Geometry geometry = sim::Geometry(121601, 255, 63, 512);
  struct Case {
    const char* name;
    sim::Drive typed;
    SimulatedStorage::Drive records;
    std::size_t commands;
  };
  const Case cases[] = {
      {"sata", sim::SataDisk("WDC WD10EZEX", "WD-WCC6Y0123456", "01.01A01", 0, geometry),
       records_sim::SataDisk("WDC WD10EZEX", "WD-WCC6Y0123456", "01.01A01", 0, geometry), 3},
      {"usb removable", sim::UsbDrive(true, "SanDisk", "Cruzer Blade", "1.00", "4C530001", geometry),
       records_sim::UsbDrive(true, "SanDisk", "Cruzer Blade", "1.00", "4C530001", geometry), 1},
      {"usb fixed", sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", geometry),
       records_sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", geometry), 1},
  };
  for (const Case& c : cases) {
    TestRig typed;
    typed.storage.SetDrive(0, c.typed);
    const DriveReport fromTyped = ReportDrive(typed.platform, 0, typed.view);

    SimulatedStorage records;
    records.SetDrive(0, c.records);
    RecordingView recorded;
    const DriveReport fromRecords = ReportDrive(Platform{records, typed.ansi, typed.numbers}, 0, recorded);

    EXPECT_EQ(typed.view.outputLines, recorded.outputLines) << c.name;
    for (std::size_t i = 0; i < 4; ++i) {
      ASSERT_EQ(fromTyped.descriptorStrings[i].has_value(), fromRecords.descriptorStrings[i].has_value()) << c.name;
      if (fromTyped.descriptorStrings[i]) {
        EXPECT_EQ(fromTyped.descriptorStrings[i]->bytes, fromRecords.descriptorStrings[i]->bytes) << c.name;
      }
    }
    EXPECT_EQ(fromTyped.smartIdentify.data, fromRecords.smartIdentify.data) << c.name;
    EXPECT_EQ(fromTyped.satIdentify.data, fromRecords.satIdentify.data) << c.name;
    EXPECT_EQ(fromTyped.inquiry.data, fromRecords.inquiry.data) << c.name;
    EXPECT_EQ(typed.storage.Commands().size(), c.commands) << c.name;
    EXPECT_EQ(records.Requests().size(), typed.storage.Requests().size()) << c.name;
  }
}

}  // namespace
}  // namespace tolvex
