// Records backends/capture/fixtures/health-failing.capture.json: the program's own
// `--all --json --health --capture FILE` run (with the identity requests the document and the
// exposition send), in process, over typed scripted drives (testing/health_drives)
// that fail in the ways an alert has to see: a SATA disk failing now, one that failed in the past, an
// NVMe drive with a critical warning, a disk in standby, one that refuses its SMART reads, beside a
// healthy one. The recording date is
// written fixed, so that the same build writes the same file (tools/bless_fixtures.sh -g records it again; the test
// health_fixture_is_recorded_by_the_program checks the stored file is what the build records).
//
//   make_health_fixture FILE
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/terminal/front_end.h"
#include "testing/health_drives.h"
#include "text/portable_text.h"

namespace hd = tolvex::health_drives;

namespace {

const std::vector<hd::Attribute> kHealthy = {
    {1, 0x002F, 100, 100, 0, 6},    {5, 0x0033, 100, 100, 0, 36},  {9, 0x0032, 99, 99, 1234, 0},
    {12, 0x0032, 100, 100, 56, 0},  {194, 0x0022, 31, 45, 0x002D0014001F, 0},
};

std::vector<hd::Attribute> WithReallocated(std::uint8_t value, std::uint8_t worst, std::uint64_t raw) {
  std::vector<hd::Attribute> attributes = kHealthy;
  attributes[1] = {5, 0x0033, value, worst, raw, 36};
  return attributes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_health_fixture FILE\n";
    return 2;
  }
  const std::string file = argv[1];
  hd::AtaHealth healthy, failing, past, standby, refusing;
  healthy.attributes = standby.attributes = kHealthy;
  failing.attributes = WithReallocated(30, 30, 1200);  // value below its threshold: failing now
  failing.thresholdExceeded = true;
  past.attributes = WithReallocated(100, 30, 8);  // worst below the threshold, value back above
  standby.powerMode = 0x00;
  refusing.attributes = kHealthy;
  refusing.smartRefused = true;  // aborts RETURN STATUS, READ DATA and READ THRESHOLDS
  hd::NvmeLog warned;
  warned.criticalWarning = 0x04;
  warned.kelvin = 323;
  warned.unitsRead = 5;
  warned.unitsWritten = 1000;
  warned.powerOnHours = 77;
  warned.powerCycles = 9;
  warned.mediaErrors = 2;

  tolvex::SimulatedDrives drives;
  drives.SetDrive(0, hd::SataDisk("Healthy Alpha", "HA1", 0, healthy));
  drives.SetDrive(1, hd::SataDisk("Failing Beta", "FB2", 1, failing));
  drives.SetDrive(2, hd::SataDisk("Past Gamma", "PG3", 2, past));
  drives.SetDrive(3, hd::NvmeDrive("Warned Delta", "WD4", warned));
  drives.SetDrive(4, hd::SataDisk("Sleepy Epsilon", "SE5", 4, standby));
  drives.SetDrive(5, hd::SataDisk("Refusing Zeta", "RZ6", 5, refusing));

  const std::vector<const char*> args{"tolvex", "--all", "--json", "--health", "--capture", file.c_str()};
  const tolvex::Windows1252Codec windows1252;
  const tolvex::StyledNumberFormat numbers(tolvex::NumberStyle::EnglishUnitedStates());
  const tolvex::Platform platform{drives, windows1252, numbers};
  std::ostringstream out, err;
  const int status = tolvex::cli::RunFrontEnd(static_cast<int>(args.size()), args.data(), platform, {}, out, err);
  if (status != tolvex::cli::kExitDriveFailing || !err.str().empty()) {
    std::cerr << "make_health_fixture: the run ended " << status << ", not with failing drives\n" << err.str();
    return 1;
  }
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    text = whole.str();
  }
  const std::regex date("\"date\": \"[^\"]*\"");
  if (!std::regex_search(text, date)) {
    std::cerr << "make_health_fixture: no date in " << file << "\n";
    return 1;
  }
  text = std::regex_replace(text, date, "\"date\": \"2027-01-01T00:00:00Z\"", std::regex_constants::format_first_only);
  std::ofstream written(file, std::ios::binary | std::ios::trunc);
  written << text;
  return written.flush() ? 0 : 1;
}
