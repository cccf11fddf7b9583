// The health requests on typed scripted drives: which requests each kind of drive gets, that a
// disk in standby gets nothing past its power check, where the facts come from, what each
// failure is called, and the verdict.
#include "report/health_requests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "report/report.h"
#include "testing/health_drives.h"
#include "testing/recording_view.h"
#include "text/portable_text.h"

namespace tolvex {
namespace {

namespace hd = health_drives;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

struct Rig {
  SimulatedDrives drives;
  Windows1252Codec ansi;
  StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
  Platform platform{drives, ansi, numbers};
  RecordingView view;

  DriveReport Report(int index, bool wake = false) {
    ReportOptions options;
    options.health = true;
    options.wake = wake;
    view.ClearOutput();
    return ReportDrive(platform, index, view, options);
  }
  std::vector<std::string> Sent(int index) const { return hd::Describe(hd::HealthCommands(drives, index)); }
};

// Power-on hours, power cycles and temperature among the attributes: no statistics page needed.
const std::vector<hd::Attribute> kHealthy = {
    {1, 0x002F, 100, 100, 0, 6},    {5, 0x0033, 100, 100, 0, 36},  {9, 0x0032, 99, 99, 1234, 0},
    {12, 0x0032, 100, 100, 56, 0},  {194, 0x0022, 31, 45, 0x001E00140000001F, 0},
};

std::vector<std::string> Names(std::initializer_list<SimulatedDrives::Command> commands) {
  return hd::Describe(std::vector<SimulatedDrives::Command>(commands));
}

// A disk in standby is asked its power condition and nothing else; --wake reads it all the same.
TEST(HealthRequests, AStandbyDiskGetsThePowerCheckAloneUnlessWoken) {
  hd::AtaHealth standby;
  standby.powerMode = 0x00;
  standby.attributes = kHealthy;
  hd::ScsiHealth scsiStandby;
  scsiStandby.requestSense = hd::FixedSense(0x0, 0x5E, 0x04);  // LOW POWER CONDITION ON, standby by command
  scsiStandby.temperature = 33;
  scsiStandby.exceptionAsc = 0;
  scsiStandby.startStops = 12;
  // A fixed disk behind a bridge that passes no ATA command, read as a SCSI disk.
  SimulatedDrives::Drive fixedUsb = hd::SasDisk("Standby Delta", "SD4", scsiStandby);
  fixedUsb.descriptor->busType = BusTypeUsb;
  struct Case {
    const char* name;
    SimulatedDrives::Drive drive;
    std::vector<std::string> powerCheck, woken;
  };
  const Case cases[] = {
      {"SATA disk", hd::SataDisk("Standby Alpha", "SA1", 0, standby), Names({hd::AtaCheckPowerMode()}),
       Names({hd::AtaCheckPowerMode(), hd::AtaReturnStatus(), hd::AtaReadData(), hd::AtaReadThresholds()})},
      {"USB disk through SAT", hd::UsbSatDisk("Standby Beta", "SB2", standby), Names({hd::SatCheckPowerMode()}),
       Names({hd::SatCheckPowerMode(), hd::SatReturnStatus(), hd::SatReadData(), hd::SatReadThresholds()})},
      {"SAS disk", hd::SasDisk("Standby Gamma", "SG3", scsiStandby), Names({hd::RequestSense()}),
       Names({hd::RequestSense(), hd::LogSense(0x00), hd::LogSense(0x0D), hd::LogSense(0x2F), hd::LogSense(0x0E)})},
      {"fixed USB disk without ATA pass-through", fixedUsb, Names({hd::RequestSense()}),
       Names({hd::RequestSense(), hd::LogSense(0x00), hd::LogSense(0x0D), hd::LogSense(0x2F), hd::LogSense(0x0E)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig asleep;
    asleep.drives.SetDrive(0, c.drive);
    const DriveReport report = asleep.Report(0);
    EXPECT_THAT(asleep.Sent(0), ElementsAreArray(c.powerCheck));
    ASSERT_TRUE(report.health);
    EXPECT_EQ(report.health->power, PowerState::Standby);
    EXPECT_EQ(report.health->verdict, HealthVerdict::InStandby);
    EXPECT_FALSE(report.health->Read());
    EXPECT_FALSE(report.health->temperatureCelsius);

    Rig woken;
    woken.drives.SetDrive(0, c.drive);
    const DriveReport read = woken.Report(0, true);
    EXPECT_THAT(woken.Sent(0), ElementsAreArray(c.woken));
    EXPECT_EQ(read.health->verdict, HealthVerdict::Passed);
    EXPECT_TRUE(read.health->woken);
    EXPECT_EQ(read.health->power, PowerState::Standby);
    EXPECT_TRUE(read.health->temperatureCelsius);
    EXPECT_EQ(woken.drives.OpenHandleCount(), 0);
  }
}

TEST(HealthRequests, TheRouteFollowsTheBusAndTheProbes) {
  hd::AtaHealth ata;
  ata.attributes = kHealthy;
  SimulatedDrives::Drive satOnly = hd::SataDisk("Sat Only", "SO1", 0, ata);
  satOnly.ata.clear();  // the SMART interface does not reach it; the translation does
  for (const auto& [key, answer] : hd::UsbSatDisk("Sat Only", "SO1", ata).scsi) satOnly.scsi[key] = answer;
  SimulatedDrives::Drive stick = hd::SasDisk("Stick", "ST1", {});
  stick.descriptor->busType = BusTypeUsb;
  stick.descriptor->removable = true;
  // A fixed disk behind a bridge that passes no ATA command: the report sends it no INQUIRY.
  SimulatedDrives::Drive fixedUsb = hd::SasDisk("Fixed", "FX1", {});
  fixedUsb.descriptor->busType = BusTypeUsb;
  SimulatedDrives::Drive reader = hd::SasDisk("Reader", "RD1", {});
  for (auto& [key, answer] : reader.scsi)
    if (key[0] == 0x12) answer.data[0] = 0x05;  // a CD/DVD device
  SimulatedDrives::Drive card = hd::SasDisk("Card", "SD1", {});
  card.descriptor->busType = BusTypeSd;
  card.scsi.clear();

  struct Case {
    const char* name;
    SimulatedDrives::Drive drive;
    HealthRoute route;
  };
  const Case cases[] = {
      {"SATA disk", hd::SataDisk("Sata", "S1", 0, ata), HealthRoute::Ata},
      {"USB bridge", hd::UsbSatDisk("Usb", "U1", ata), HealthRoute::AtaThroughSat},
      {"ATA disk the SMART interface misses", satOnly, HealthRoute::AtaThroughSat},
      {"SAS disk", hd::SasDisk("Sas", "A1", {}), HealthRoute::Scsi},
      {"removable USB stick", stick, HealthRoute::Scsi},
      {"fixed USB disk without ATA pass-through", fixedUsb, HealthRoute::Scsi},
      {"NVMe drive", hd::NvmeDrive("Nvme", "N1", {}), HealthRoute::Nvme},
      {"optical drive", reader, HealthRoute::None},
      {"card that answers no probe", card, HealthRoute::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.drives.SetDrive(0, c.drive);
    const DriveReport report = rig.Report(0);
    ASSERT_TRUE(report.health);
    EXPECT_EQ(report.health->route, c.route);
    if (c.route == HealthRoute::None) {
      EXPECT_THAT(rig.Sent(0), IsEmpty());
      ASSERT_EQ(report.health->failures.size(), 1u);
      EXPECT_EQ(report.health->failures[0].kind, HealthFailure::Kind::NoRoute);
      EXPECT_EQ(report.health->verdict, HealthVerdict::NotAvailable);
    }
  }
}

// The facts the attributes lack come from the Device Statistics pages the drive lists.
TEST(HealthRequests, TheStatisticsPagesFillWhatTheAttributesLack) {
  hd::AtaHealth h;
  h.attributes = {{1, 0x002F, 100, 100, 0, 6}, {5, 0x0033, 100, 100, 0, 36}};
  h.statisticsPowerOnHours = 4321;
  h.statisticsPowerOnResets = 77;
  h.statisticsTemperature = -3;
  for (bool translated : {false, true}) {
    SCOPED_TRACE(translated ? "through SAT" : "direct");
    Rig rig;
    rig.drives.SetDrive(0, translated ? hd::UsbSatDisk("Stats", "ST1", h) : hd::SataDisk("Stats", "ST1", 0, h));
    const DriveReport report = rig.Report(0);
    const auto sent = rig.Sent(0);
    ASSERT_EQ(sent.size(), 7u);
    const auto log = [&](std::uint8_t page) {
      return hd::Describe(translated ? SimulatedDrives::Command(hd::SatReadLog(0x04, page))
                                     : SimulatedDrives::Command(hd::AtaReadLog(0x04, page)));
    };
    EXPECT_EQ(sent[4], log(0x00));
    EXPECT_EQ(sent[5], log(0x01));
    EXPECT_EQ(sent[6], log(0x05));
    EXPECT_EQ(report.health->powerOnHours, 4321u);
    EXPECT_EQ(report.health->powerCycles, 77u);
    EXPECT_EQ(report.health->temperatureCelsius, -3);
    EXPECT_EQ(report.health->verdict, HealthVerdict::Passed);
  }
}

// What a failed power check is called, from the typed result; the disk is not read past it.
TEST(HealthRequests, AFailedPowerCheckSaysWhoseFailureItWasAndReadsNothingMore) {
  const auto system = [](std::uint32_t code) {
    AtaResult r;
    r.category = CommandCategory::SystemError;
    r.systemError = code;
    return std::optional(r);
  };
  const auto category = [](CommandCategory c) {
    AtaResult r;
    r.category = c;
    return std::optional(r);
  };
  AtaResult reserved;
  reserved.category = CommandCategory::Good;
  reserved.registersOut = AtaRegisters{0, 0x42, 0, 0, 0, 0xA0, 0x50};
  using Kind = HealthFailure::Kind;
  struct Case {
    const char* name;
    std::optional<AtaResult> answer;  // none: not scripted
    Kind kind;
    std::optional<std::uint32_t> systemError;
  };
  const Case cases[] = {
      {"not scripted: the system refuses it", std::nullopt, Kind::Driver, ERROR_INVALID_FUNCTION},
      {"access denied", system(ERROR_ACCESS_DENIED), Kind::AccessDenied, ERROR_ACCESS_DENIED},
      {"no medium", system(ERROR_NOT_READY), Kind::NoMedium, ERROR_NOT_READY},
      {"timed out", system(ERROR_SEM_TIMEOUT), Kind::TimedOut, ERROR_SEM_TIMEOUT},
      {"broken on its way", category(CommandCategory::TransportError), Kind::Transport, std::nullopt},
      {"aborted by the drive", category(CommandCategory::Sense), Kind::Device, std::nullopt},
      {"completed without its registers", category(CommandCategory::Good), Kind::NoData, std::nullopt},
      {"a reserved count", reserved, Kind::PowerNotSaid, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hd::AtaHealth h;
    h.attributes = kHealthy;
    SimulatedDrives::Drive drive = hd::SataDisk("Silent", "SI1", 0, h);
    drive.ata.erase(SimulatedDrives::KeyOf(hd::AtaCheckPowerMode()));
    if (c.answer) drive.ata[SimulatedDrives::KeyOf(hd::AtaCheckPowerMode())] = *c.answer;
    Rig rig;
    rig.drives.SetDrive(0, drive);
    const DriveHealth health = *rig.Report(0).health;
    EXPECT_THAT(rig.Sent(0), ElementsAreArray(Names({hd::AtaCheckPowerMode()})));
    EXPECT_EQ(health.power, PowerState::Unknown);
    EXPECT_EQ(health.verdict, HealthVerdict::NotAvailable);
    ASSERT_EQ(health.failures.size(), 1u);
    EXPECT_EQ(health.failures[0].kind, c.kind);
    EXPECT_EQ(health.failures[0].request, "CHECK POWER MODE");
    EXPECT_EQ(health.failures[0].systemError, c.systemError);
    // --wake reads it all the same.
    Rig woken;
    woken.drives.SetDrive(0, drive);
    EXPECT_EQ(woken.Report(0, true).health->verdict, HealthVerdict::Passed);
  }
}

TEST(HealthRequests, RefusedReadsKeepWhatTheDeviceSaid) {
  hd::AtaHealth refusing;
  refusing.smartRefused = true;
  Rig sat;
  sat.drives.SetDrive(0, hd::UsbSatDisk("Refusing", "RF1", refusing));
  const DriveHealth translated = *sat.Report(0).health;
  // READ THRESHOLDS is not sent without the data, nor the statistics to a drive that answered no
  // SMART read.
  EXPECT_THAT(sat.Sent(0),
              ElementsAreArray(Names({hd::SatCheckPowerMode(), hd::SatReturnStatus(), hd::SatReadData()})));
  EXPECT_EQ(translated.power, PowerState::Active);
  EXPECT_EQ(translated.verdict, HealthVerdict::NotAvailable);
  ASSERT_EQ(translated.failures.size(), 2u);
  EXPECT_EQ(translated.failures[0].request, "SMART RETURN STATUS");
  EXPECT_EQ(translated.failures[1].request, "SMART READ DATA");
  for (const HealthFailure& f : translated.failures) {
    EXPECT_EQ(f.kind, HealthFailure::Kind::Device);
    EXPECT_EQ(f.ataError, 0x04);
  }

  hd::ScsiHealth refusingLogs;
  refusingLogs.logSenseRefused = true;
  Rig scsi;
  scsi.drives.SetDrive(0, hd::SasDisk("No Logs", "NL1", refusingLogs));
  const DriveHealth logs = *scsi.Report(0).health;
  EXPECT_EQ(logs.power, PowerState::Active);
  EXPECT_EQ(logs.verdict, HealthVerdict::NotAvailable);
  ASSERT_EQ(logs.failures.size(), 1u);
  EXPECT_EQ(logs.failures[0].request, "LOG SENSE of the supported pages");
  ASSERT_TRUE(logs.failures[0].sense);
  EXPECT_EQ(logs.failures[0].sense->senseKey, 0x5);
  EXPECT_EQ(logs.failures[0].sense->asc, 0x24);
  EXPECT_THAT(scsi.Sent(0), ElementsAreArray(Names({hd::RequestSense(), hd::LogSense(0x00)})));

  // Other sense pending (a unit attention) is asked past once; a device that keeps it says nothing
  // of its power condition and is not read.
  hd::ScsiHealth attention;
  attention.requestSense = hd::FixedSense(0x6, 0x29, 0x00);
  Rig pending;
  pending.drives.SetDrive(0, hd::SasDisk("Attention", "AT1", attention));
  const DriveHealth unsaid = *pending.Report(0).health;
  EXPECT_THAT(pending.Sent(0), ElementsAreArray(Names({hd::RequestSense(), hd::RequestSense()})));
  EXPECT_EQ(unsaid.failures.at(0).kind, HealthFailure::Kind::PowerNotSaid);
}

// IDENTIFY data that says the drive has no SMART, or has it off, stops the health before any
// request.
TEST(HealthRequests, IdentifyWithoutSmartSendsNothing) {
  for (const auto& [word, kind] : {std::pair{82, HealthFailure::Kind::NoSmart}, {85, HealthFailure::Kind::SmartDisabled}}) {
    hd::AtaHealth h;
    h.attributes = kHealthy;
    SimulatedDrives::Drive drive = hd::SataDisk("No Smart", "NS1", 0, h);
    for (auto& [key, answer] : drive.ata) {
      if (answer.data.size() != 512 || key[6] != 0xEC) continue;
      Bytes& id = answer.data;
      id[2 * 82] = word == 82 ? 0x00 : 0x01;  // SMART supported: bit 0 of word 82
      id[2 * 83 + 1] = 0x40;                  // word 83 valid
      id[2 * 85] = 0x00;                      // SMART enabled: bit 0 of word 85
      id[2 * 87 + 1] = 0x40;                  // word 87 valid
    }
    Rig rig;
    rig.drives.SetDrive(0, drive);
    const DriveHealth health = *rig.Report(0).health;
    EXPECT_THAT(rig.Sent(0), IsEmpty()) << word;
    EXPECT_EQ(health.failures.at(0).kind, kind);
  }
}

// The one verdict, from what was read.
TEST(HealthVerdicts, MadeOnceFromWhatWasRead) {
  const auto attribute = [](std::uint16_t flags, std::uint8_t value, std::uint8_t threshold) {
    HealthAttribute a;
    a.attribute.id = 5;
    a.attribute.flags.bits = flags;
    a.attribute.value = value;
    a.threshold = threshold;
    a.whenFailed = health::WhenFailedOf(a.attribute, threshold);
    return a;
  };
  const auto ata = [&](std::optional<health::SmartStatus> status, std::optional<HealthAttribute> a, bool thresholds) {
    DriveHealth h;
    h.route = HealthRoute::Ata;
    h.smartStatus = status;
    if (a) {
      h.attributesRevision = 16;
      h.attributes = {*a};
    }
    h.thresholdsRead = thresholds;
    return h;
  };
  health::NvmeHealth warned;
  warned.criticalWarning.bits = 0x04;
  DriveHealth nvme;
  nvme.route = HealthRoute::Nvme;
  nvme.nvme = warned;
  DriveHealth scsi;
  scsi.route = HealthRoute::Scsi;
  scsi.scsiExceptions = health::InformationalExceptions{0x5D, 0x10, std::nullopt};
  DriveHealth standby = ata(health::SmartStatus::Good, std::nullopt, false);
  standby.verdict = HealthVerdict::InStandby;

  using S = health::SmartStatus;
  struct Case {
    const char* name;
    DriveHealth health;
    HealthVerdict verdict;
    bool fromAttributes;
  };
  const Case cases[] = {
      {"RETURN STATUS good", ata(S::Good, std::nullopt, false), HealthVerdict::Passed, false},
      {"RETURN STATUS exceeded", ata(S::ThresholdExceeded, std::nullopt, false), HealthVerdict::Failed, false},
      {"good, an attribute failing now", ata(S::Good, attribute(0x0033, 30, 36), true), HealthVerdict::Passed, false},
      {"no status, a pre-failure attribute failing", ata(std::nullopt, attribute(0x0033, 30, 36), true),
       HealthVerdict::Failed, true},
      {"no status, an old-age attribute failing", ata(std::nullopt, attribute(0x0032, 30, 36), true),
       HealthVerdict::Passed, true},
      {"no status, no thresholds", ata(std::nullopt, attribute(0x0033, 30, 36), false), HealthVerdict::NotAvailable,
       false},
      {"NVMe critical warning", nvme, HealthVerdict::Failed, false},
      {"SCSI informational exception", scsi, HealthVerdict::Failed, false},
      {"left in standby", standby, HealthVerdict::InStandby, false},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    DecideVerdict(c.health);
    EXPECT_EQ(c.health.verdict, c.verdict);
    EXPECT_EQ(c.health.fromAttributes, c.fromAttributes);
  }
}

}  // namespace
}  // namespace tolvex
