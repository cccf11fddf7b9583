// --health, --wake and the health in the exposition, end to end on typed scripted drives: one set
// of drives (a healthy SATA disk, one failing, one that failed in the past, an NVMe drive with a
// critical warning, a disk in standby, one that refuses SMART, a USB disk behind a translating
// bridge, a SAS disk with its log pages), each read in every output form.
#include "frontends/terminal/health_output.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "frontends/terminal/front_end.h"
#include "frontends/terminal/run_front_end.test.h"
#include "testing/health_drives.h"

namespace tolvex::cli {
namespace {

namespace hd = health_drives;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using json = nlohmann::json;

const std::vector<hd::Attribute> kHealthy = {
    {1, 0x002F, 100, 100, 0, 6},    {5, 0x0033, 100, 100, 0, 36},  {9, 0x0032, 99, 99, 1234, 0},
    {12, 0x0032, 100, 100, 56, 0},  {194, 0x0022, 31, 45, 0x002D0014001F, 0},
};

std::vector<hd::Attribute> WithReallocated(std::uint8_t value, std::uint8_t worst, std::uint64_t raw) {
  std::vector<hd::Attribute> attributes = kHealthy;
  attributes[1] = {5, 0x0033, value, worst, raw, 36};
  return attributes;
}

struct Case {
  const char* name;
  SimulatedDrives::Drive drive;
  std::vector<std::string> block;  // the health block under the report: whole, or its first lines
  bool whole;
  std::vector<std::string> rows;   // attribute rows the block holds besides
  std::map<std::string, json> keys;  // by JSON pointer into the drive's "health"
  std::vector<std::string> noKeys;
  std::vector<std::string> series;  // of the exposition, the drive's path put in for {P}
  std::vector<std::string> noSeries;  // families with no series of the drive
};

std::vector<Case> Cases() {
  hd::AtaHealth healthy, failing, past, standby, refusing;
  healthy.attributes = standby.attributes = refusing.attributes = kHealthy;
  failing.attributes = WithReallocated(30, 30, 1200);
  failing.thresholdExceeded = true;
  past.attributes = WithReallocated(100, 30, 8);
  standby.powerMode = 0x00;
  refusing.smartRefused = true;
  hd::NvmeLog warned;
  warned.criticalWarning = 0x04;
  warned.kelvin = 323;
  warned.unitsRead = 5;
  warned.unitsReadHigh = 1;  // 2^64 + 5 data units
  warned.unitsWritten = 1000;
  warned.powerOnHours = 77;
  warned.powerCycles = 9;
  warned.mediaErrors = 2;
  hd::ScsiHealth logs;
  logs.temperature = 37;
  logs.tripTemperature = 60;
  logs.exceptionAsc = 0;
  logs.startStops = 12;
  logs.loadUnloads = 400;
  const std::vector<std::string> kHealthyBlock = {
      "SMART overall-health: PASSED",
      "Temperature:          31 Celsius",
      "Power on hours:       1,234",
      "Power cycles:         56",
      "ID# ATTRIBUTE_NAME          FLAGS  VALUE WORST THRESH WHEN_FAILED RAW_VALUE",
      "  1 Raw_Read_Error_Rate     0x002f 100   100   006    -           0",
      "  5 Reallocated_Sector_Ct   0x0033 100   100   036    -           0",
      "  9 Power_On_Hours          0x0032 099   099   000    -           1234",
      " 12 Power_Cycle_Count       0x0032 100   100   000    -           56",
      "194 Temperature_Celsius     0x0022 031   045   000    -           193274839071",
  };
  const std::vector<std::string> kNoHealth = {"tolvex_drive_healthy", "tolvex_drive_temperature_celsius",
                                              "tolvex_drive_power_on_seconds", "tolvex_drive_power_cycles_total",
                                              "tolvex_drive_smart_attribute_value"};
  return {
      {"healthy SATA disk", hd::SataDisk("Healthy Alpha", "HA1", 0, healthy), kHealthyBlock, true, {},
       {{"/power_state", "active"}, {"/read", true}, {"/verdict", "PASSED"}, {"/reason", nullptr},
        {"/smart_status/passed", true}, {"/ata_smart_attributes/revision", 16},
        {"/ata_smart_attributes/table/1/name", "Reallocated_Sector_Ct"}, {"/ata_smart_attributes/table/1/thresh", 36},
        {"/ata_smart_attributes/table/1/when_failed", ""}, {"/ata_smart_attributes/table/1/flags/value", 0x33},
        {"/ata_smart_attributes/table/1/flags/prefailure", true}, {"/ata_smart_attributes/table/1/flags/performance", false},
        {"/ata_smart_attributes/table/4/raw/value", 193274839071}, {"/ata_smart_attributes/table/4/raw/string", "193274839071"},
        {"/temperature/current", 31}, {"/power_on_time/hours", 1234}, {"/power_cycle_count", 56}},
       {},
       {"tolvex_drive_power_state{path={P},state=\"active\"} 1", "tolvex_drive_power_state{path={P},state=\"standby\"} 0",
        "tolvex_drive_health_read{path={P}} 1", "tolvex_drive_healthy{path={P}} 1",
        "tolvex_drive_temperature_celsius{path={P}} 31", "tolvex_drive_power_on_seconds{path={P}} 4442400",
        "tolvex_drive_power_cycles_total{path={P}} 56",
        "tolvex_drive_smart_attribute_value{path={P},id=\"5\",name=\"Reallocated_Sector_Ct\"} 100",
        "tolvex_drive_smart_attribute_threshold{path={P},id=\"5\",name=\"Reallocated_Sector_Ct\"} 36",
        "tolvex_drive_smart_attribute_raw{path={P},id=\"194\",name=\"Temperature_Celsius\"} 193274839071"},
       {"tolvex_drive_nvme_critical_warning"}},
      {"failing attribute", hd::SataDisk("Failing Beta", "FB2", 1, failing),
       {"SMART overall-health: FAILED (Reallocated_Sector_Ct FAILING_NOW)"}, false,
       {"  5 Reallocated_Sector_Ct   0x0033 030   030   036    FAILING_NOW 1200"},
       {{"/verdict", "FAILED"}, {"/smart_status/passed", false}, {"/reason", "Reallocated_Sector_Ct FAILING_NOW"},
        {"/ata_smart_attributes/table/1/when_failed", "now"}},
       {},
       {"tolvex_drive_healthy{path={P}} 0",
        "tolvex_drive_smart_attribute_value{path={P},id=\"5\",name=\"Reallocated_Sector_Ct\"} 30"},
       {}},
      {"past failure", hd::SataDisk("Past Gamma", "PG3", 2, past), {"SMART overall-health: PASSED"}, false,
       {"  5 Reallocated_Sector_Ct   0x0033 100   030   036    In_the_past 8"},
       {{"/verdict", "PASSED"}, {"/reason", nullptr}, {"/ata_smart_attributes/table/1/when_failed", "past"}},
       {},
       {"tolvex_drive_healthy{path={P}} 1",
        "tolvex_drive_smart_attribute_worst{path={P},id=\"5\",name=\"Reallocated_Sector_Ct\"} 30"},
       {}},
      {"NVMe critical warning", hd::NvmeDrive("Warned Delta", "WD4", warned),
       {"SMART overall-health:            FAILED (critical warning 0x04: reliability degraded)",
        "Temperature:                     50 Celsius",
        "Power on hours:                  77",
        "Power cycles:                    9",
        "Critical Warning:                0x04",
        "Available Spare:                 100%",
        "Available Spare Threshold:       10%",
        "Percentage Used:                 0%",
        "Data Units Read:                 18,446,744,073,709,551,621",
        "Data Units Written:              1,000 [512 MB]",
        "Host Read Commands:              0",
        "Host Write Commands:             0",
        "Controller Busy Time:            0",
        "Unsafe Shutdowns:                0",
        "Media and Data Integrity Errors: 2",
        "Error Information Log Entries:   0",
        "Warning  Comp. Temperature Time: 0",
        "Critical Comp. Temperature Time: 0"},
       true, {},
       {{"/verdict", "FAILED"}, {"/smart_status/passed", false}, {"/power_state", "unknown"},
        {"/reason", "critical warning 0x04: reliability degraded"},
        {"/nvme_smart_health_information_log/critical_warning", 4},
        {"/nvme_smart_health_information_log/temperature", 50},
        {"/nvme_smart_health_information_log/data_units_read_s", "18446744073709551621"},
        {"/nvme_smart_health_information_log/data_units_written", 1000},
        {"/nvme_smart_health_information_log/media_errors", 2},
        {"/temperature/current", 50}, {"/power_on_time/hours", 77}, {"/power_cycle_count", 9}},
       {"/nvme_smart_health_information_log/data_units_written_s", "/ata_smart_attributes"},
       {"tolvex_drive_power_state{path={P},state=\"unknown\"} 1", "tolvex_drive_healthy{path={P}} 0",
        "tolvex_drive_nvme_critical_warning{path={P}} 4", "tolvex_drive_nvme_available_spare_ratio{path={P}} 1",
        "tolvex_drive_nvme_available_spare_threshold_ratio{path={P}} 0.1",
        "tolvex_drive_nvme_media_errors_total{path={P}} 2",
        "tolvex_drive_nvme_written_bytes_total{path={P}} 512000000",
        "tolvex_drive_nvme_read_bytes_total{path={P}} 9.44473296573929e+24"},
       {"tolvex_drive_smart_attribute_value"}},
      {"disk in standby", hd::SataDisk("Sleepy Epsilon", "SE5", 4, standby), {"SMART overall-health: in standby, not read"},
       true, {},
       {{"/power_state", "standby"}, {"/read", false}, {"/verdict", "in standby, not read"}, {"/reason", nullptr}},
       {"/smart_status", "/temperature", "/ata_smart_attributes", "/power_on_time"},
       {"tolvex_drive_power_state{path={P},state=\"standby\"} 1", "tolvex_drive_power_state{path={P},state=\"active\"} 0",
        "tolvex_drive_health_read{path={P}} 0"},
       kNoHealth},
      {"disk that refuses SMART", hd::SataDisk("Refusing Zeta", "RZ6", 5, refusing),
       {"SMART overall-health: not available (SMART RETURN STATUS: not supported by the drive)"}, true, {},
       {{"/power_state", "active"}, {"/read", false}, {"/verdict", "not available"},
        {"/reason", "SMART RETURN STATUS: not supported by the drive"}},
       {"/smart_status", "/ata_smart_attributes"},
       {"tolvex_drive_power_state{path={P},state=\"active\"} 1", "tolvex_drive_health_read{path={P}} 0"},
       kNoHealth},
      {"USB disk through SAT", hd::UsbSatDisk("Bridged Eta", "BE7", healthy), kHealthyBlock, true, {},
       {{"/verdict", "PASSED"}, {"/temperature/current", 31}, {"/ata_smart_attributes/table/2/raw/value", 1234}},
       {},
       {"tolvex_drive_healthy{path={P}} 1", "tolvex_drive_temperature_celsius{path={P}} 31"},
       {}},
      {"SAS disk with log pages", hd::SasDisk("Logged Theta", "LT8", logs),
       {"SMART overall-health:   PASSED", "Temperature:            37 Celsius", "Drive Trip Temperature: 60 Celsius",
        "Manufactured:           week 7 of 2021", "Start-Stop Cycles:      12", "Load-Unload Cycles:     400"},
       true, {},
       {{"/verdict", "PASSED"}, {"/smart_status/passed", true}, {"/temperature/current", 37},
        {"/temperature/drive_trip", 60}, {"/scsi_start_stop_cycle_counter/year_of_manufacture", "2021"},
        {"/scsi_start_stop_cycle_counter/week_of_manufacture", "07"},
        {"/scsi_start_stop_cycle_counter/accumulated_start_stop_cycles", 12},
        {"/scsi_start_stop_cycle_counter/accumulated_load_unload_cycles", 400}},
       {"/power_on_time", "/power_cycle_count", "/ata_smart_attributes"},
       {"tolvex_drive_healthy{path={P}} 1", "tolvex_drive_temperature_celsius{path={P}} 37"},
       {"tolvex_drive_power_on_seconds", "tolvex_drive_smart_attribute_value"}},
  };
}

std::string PathLabel(std::size_t index) { return "\"\\\\\\\\.\\\\PHYSICALDRIVE" + std::to_string(index) + "\""; }

// The path label and the key label after it, the key as the drive's info series in `exposition` has it.
std::string WithPath(std::string series, std::size_t index, const std::string& exposition) {
  const std::string info = "tolvex_drive_info{path=" + PathLabel(index) + ",key=";
  const std::size_t from = exposition.find(info);
  EXPECT_NE(from, std::string::npos) << info;
  const std::size_t begin = from + info.size(), end = exposition.find("\",", begin);
  const std::string key = from == std::string::npos ? "" : exposition.substr(begin, end + 1 - begin);
  const std::size_t at = series.find("{P}");
  return series.replace(at, 3, PathLabel(index) + ",key=" + key);
}

// The health block of each drive in the text form: from its verdict line to the next empty line.
std::vector<std::vector<std::string>> Blocks(const std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> blocks;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].starts_with("SMART overall-health:")) continue;
    EXPECT_TRUE(i > 0 && lines[i - 1].empty()) << "no empty line before " << lines[i];
    std::vector<std::string>& block = blocks.emplace_back();
    for (; i < lines.size() && !lines[i].empty(); ++i) block.push_back(lines[i]);
  }
  return blocks;
}

// For the parser check (check_prometheus.py): the exposition, without labels to compare.
void Keep(const std::string& name, const std::string& text) {
  const char* folder = std::getenv("TOLVEX_JSON_DOCUMENTS");
  if (folder == nullptr || *folder == '\0') return;
  std::filesystem::create_directories(folder);
  std::ofstream(std::filesystem::path(folder) / (name + ".prom"), std::ios::binary) << text;
  std::ofstream(std::filesystem::path(folder) / (name + ".prom-labels"), std::ios::binary) << "null";
}

// Why a request failed, its codes in upper-case hexadecimal of at least the width each has.
TEST(HealthOutput, FailureCodesInHexadecimal) {
  using Kind = HealthFailure::Kind;
  HealthFailure sense{Kind::Device, "LOG SENSE", 0, scsi::SenseCodes{false, false, 5, 0x24, 0}, {}, {}, {}};
  HealthFailure nvme{Kind::Device, "GET LOG PAGE", 0, {}, {}, std::uint16_t{0x4002}, {}};
  HealthFailure nvmeWide{Kind::Device, "GET LOG PAGE", 0, {}, {}, std::uint16_t{0xABCD}, {}};
  HealthFailure ata{Kind::Device, "SMART READ DATA", 0, {}, {}, {}, std::uint8_t{0x4}};
  HealthFailure scsi{Kind::Device, "LOG SENSE", 0, {}, std::uint8_t{0x2}, {}, {}};
  HealthFailure driver{Kind::Driver, "SMART READ DATA", 0x1F, {}, {}, {}, {}};
  HealthFailure denied{Kind::AccessDenied, "CHECK POWER MODE", 0xC0000022, {}, {}, {}, {}};
  const std::pair<HealthFailure, std::string> cases[] = {
      {sense, "LOG SENSE: not supported by the drive, sense 5/24/00"},
      {nvme, "GET LOG PAGE: not supported by the drive, status 0x4002"},
      {nvmeWide, "GET LOG PAGE: not supported by the drive, status 0xABCD"},
      {ata, "SMART READ DATA: not supported by the drive, aborted with error 0x04"},
      {scsi, "LOG SENSE: not supported by the drive, status 0x02"},
      {driver, "SMART READ DATA: refused by the driver, error 0x1F"},
      {denied, "CHECK POWER MODE: access denied, error 0xC0000022"},
  };
  for (const auto& [failure, text] : cases) EXPECT_EQ(FailureText(failure), text);
}

TEST(HealthOutput, EveryDriveInEveryForm) {
  const std::vector<Case> cases = Cases();
  SimulatedDrives drives;
  for (std::size_t i = 0; i < cases.size(); ++i) drives.SetDrive(static_cast<int>(i), cases[i].drive);
  const std::size_t standby = 4;
  const auto standbyGotOnlyThePowerCheck = [&](const char* form) {
    EXPECT_THAT(hd::Describe(hd::HealthCommands(drives, standby)),
                ElementsAreArray(hd::Describe(std::vector<SimulatedDrives::Command>{hd::AtaCheckPowerMode()})))
        << form;
  };

  const ProgramOutput text = RunFrontEndOn(drives, {"--all", "--health"});
  EXPECT_EQ(text.status, kExitDriveFailing);
  EXPECT_EQ(text.err, "");
  standbyGotOnlyThePowerCheck("text");
  const auto blocks = Blocks(text.Lines());
  ASSERT_EQ(blocks.size(), cases.size());

  const ProgramOutput document = RunFrontEndOn(drives, {"--all", "--json", "--health"});
  EXPECT_EQ(document.status, kExitDriveFailing);
  standbyGotOnlyThePowerCheck("JSON");
  const json parsed = json::parse(document.out);
  ASSERT_EQ(parsed["drives"].size(), cases.size());
  // A counter above 64 bits is written as its number all the same.
  EXPECT_THAT(document.out, HasSubstr("\"data_units_read\": 18446744073709551621,"));

  const ProgramOutput exposition = RunFrontEndOn(drives, {"--prometheus"});
  EXPECT_EQ(exposition.status, kExitOk);  // the verdicts are in the series, not the status
  standbyGotOnlyThePowerCheck("exposition");
  Keep("health", exposition.out);
  const std::vector<std::string> series = ProgramOutput{0, exposition.out, ""}.Lines();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    if (c.whole) {
      EXPECT_THAT(blocks[i], ElementsAreArray(c.block));
    } else {
      ASSERT_GE(blocks[i].size(), c.block.size());
      EXPECT_THAT(std::vector<std::string>(blocks[i].begin(), blocks[i].begin() + static_cast<std::ptrdiff_t>(c.block.size())),
                  ElementsAreArray(c.block));
    }
    EXPECT_THAT(blocks[i], IsSupersetOf(c.rows));

    const json& health = parsed["drives"][i]["health"];
    for (const auto& [pointer, value] : c.keys) EXPECT_EQ(health.value(json::json_pointer(pointer), json()), value) << pointer;
    for (const std::string& pointer : c.noKeys) EXPECT_FALSE(health.contains(json::json_pointer(pointer))) << pointer;

    // Line by line, so that a failure names the line rather than the whole exposition.
    for (const std::string& line : c.series)
      EXPECT_TRUE(std::find(series.begin(), series.end(), WithPath(line, i, exposition.out)) != series.end())
          << WithPath(line, i, exposition.out);
    for (const std::string& family : c.noSeries)
      EXPECT_EQ(exposition.out.find(family + "{path=" + PathLabel(i)), std::string::npos) << family;
  }
}

TEST(HealthOutput, WakeReadsADiskInStandbyAndNeedsTheHealth) {
  hd::AtaHealth standby;
  standby.powerMode = 0x00;
  standby.attributes = kHealthy;
  SimulatedDrives drives;
  drives.SetDrive(0, hd::SataDisk("Sleepy Epsilon", "SE5", 0, standby));
  const ProgramOutput woken = RunFrontEndOn(drives, {"--drive", "0", "--health", "--wake"});
  EXPECT_EQ(woken.status, kExitOk);
  EXPECT_THAT(woken.Lines(), ::testing::Contains("SMART overall-health: PASSED (woken from standby)"));
  EXPECT_THAT(hd::Describe(hd::HealthCommands(drives, 0)),
              ElementsAreArray(hd::Describe(std::vector<SimulatedDrives::Command>{
                  hd::AtaCheckPowerMode(), hd::AtaReturnStatus(), hd::AtaReadData(), hd::AtaReadThresholds()})));
  const ProgramOutput exposition = RunFrontEndOn(drives, {"--drive", "0", "--prometheus", "--wake"});
  EXPECT_THAT(exposition.out,
              HasSubstr("tolvex_drive_healthy{path=" + PathLabel(0) + ",key=\"model_serial:Sleepy Epsilon SE5\"} 1\n"));

  for (const std::vector<std::string>& args : {std::vector<std::string>{"--wake"}, {"--all", "--wake"},
                                               {"--drive", "0", "--json", "--wake"}}) {
    const ProgramOutput refused = RunFrontEndOn(drives, args);
    EXPECT_EQ(refused.status, kExitUsage) << args.back();
    EXPECT_THAT(refused.err, HasSubstr("--wake reads the health: it needs --health or --prometheus"));
  }
}

// Without --health nothing of the health is read or shown: the report and the document are the
// ones of before, and the drive gets its identity requests alone.
TEST(HealthOutput, WithoutTheOptionNothingIsAsked) {
  hd::AtaHealth healthy;
  healthy.attributes = kHealthy;
  SimulatedDrives drives;
  drives.SetDrive(0, hd::SataDisk("Healthy Alpha", "HA1", 0, healthy));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--drive", "0"}, {"--drive", "0", "--json"}, {"--drive", "0", "--details"}}) {
    const ProgramOutput r = RunFrontEndOn(drives, args);
    EXPECT_THAT(hd::HealthCommands(drives, 0), ::testing::IsEmpty()) << args.back();
    EXPECT_THAT(r.out, Not(HasSubstr("health"))) << args.back();
  }
}

}  // namespace
}  // namespace tolvex::cli
