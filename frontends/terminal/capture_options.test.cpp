// The program with --capture, --replay and --anonymize: a replayed run prints what the recorded run
// printed, byte for byte, on a machine with other drives, other text services and none of the
// system's names; a capture it cannot use is refused as bad input, and a request it has no answer
// for is named.
#include "frontends/terminal/capture_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <iostream>
#include <sstream>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "backends/capture/capture_file.h"
#include "frontends/terminal/front_end.h"
#include "testing/scripted_drives.h"
#include "text/hex.h"
#include "text/portable_text.h"

namespace tolvex::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Result {
  int status;
  std::string out, err;
};

Result Tolvex(Drives& storage, const NumberFormat& numbers, const SystemNames& names, std::vector<std::string> args) {
  std::vector<const char*> argv{"tolvex"};
  for (const auto& a : args) argv.push_back(a.c_str());
  const Windows1252Codec ansi;
  const Platform platform{storage, ansi, numbers};
  std::ostringstream out, err;
  const int status = RunFrontEnd(static_cast<int>(argv.size()), argv.data(), platform, names, out, err);
  return {status, out.str(), err.str()};
}

std::vector<std::string> With(std::vector<std::string> args, std::vector<std::string> more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::string TempFile(const std::string& name) { return testing::TempDir() + "tolvex-" + name; }

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// An NVMe drive whose Identify structures hold its serial, model, firmware, size and EUI-64.
sim::Drive NvmeDrive() {
  sim::Drive d;
  d.geometry = sim::GeometryAnswer(sim::Geometry(1044, 255, 63, 512));
  d.descriptor = sim::Descriptor(BusTypeNvme, false, std::nullopt, "NVMe Eta Disk", "1.0", "NVME-ETA-05");
  d.deviceNumber = 3;
  std::vector<std::uint8_t> controller(4096, ' '), ns(4096, 0);
  const std::string serial = "NVME-ETA-05", model = "NVMe Eta Disk", firmware = "1.0";
  std::copy(serial.begin(), serial.end(), controller.begin() + 4);
  std::copy(model.begin(), model.end(), controller.begin() + 24);
  std::copy(firmware.begin(), firmware.end(), controller.begin() + 64);
  std::fill(controller.begin() + 72, controller.end(), std::uint8_t{0});
  ns[2] = 0x40;  // 0x400000 blocks
  ns[10] = 0x40;
  for (std::size_t i = 0; i < 8; ++i) ns[120 + i] = static_cast<std::uint8_t>(0xA0 + i);
  sim::Answer(d, sim::NvmeIdentify(1), controller);
  sim::Answer(d, sim::NvmeIdentify(0), ns);
  return d;
}

// The recording machine: four drives, one that cannot be opened, the system's names and a number style
// other than the replaying machine's. The SATA disk has the vital product data pages of its
// identity, the NVMe drive its Identify structures.
struct Machine {
  SimulatedDrives storage;
  StyledNumberFormat numbers{NumberStyle{u",", u".", {3}, true, 1}};  // German
  SystemNames names;
  Machine() {
    auto sata = sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0, sim::Geometry(121601, 255, 63, 512));
    sim::VpdPage(sata, 0x00, {0x00, 0x80, 0x83});
    sim::VpdPage(sata, 0x80, {'A', 'L', 'P', 'H', 'A', '0', '0', '0', '1'});
    sim::VpdPage(sata, 0x83, {0x01, 0x03, 0x00, 0x08, 0x50, 0x01, 0x40, 0x50, 0x0A, 0x1F, 0xA0, 0x01});
    storage.SetDrive(0, sata);
    storage.SetDrive(1, sim::UsbDrive(true, "Kingdom", "Flash Stick", "1.00", "USBREM03", sim::Geometry(1024, 64, 32, 512)));
    storage.SetDrive(2, sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", sim::Geometry(1024, 64, 32, 512)));
    storage.SetDrive(3, NvmeDrive());
    storage.SetMessageText(ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n");
    names.kernelName = [](int index) -> std::optional<std::string> {
      if (index > 3) return std::nullopt;
      return index == 3 ? "nvme0n1" : "sd" + std::string(1, static_cast<char>('a' + index));
    };
    names.trueSizeBytes = [](int index) -> std::optional<std::uint64_t> {
      if (index > 3) return std::nullopt;
      return 1000204886016u + static_cast<std::uint64_t>(index);
    };
  }
};

// The exposition without its one line that says when it was made.
std::string WithoutTimestamp(const std::string& text) {
  std::istringstream in(text);
  std::string kept, line;
  while (std::getline(in, line))
    if (line.rfind("tolvex_inventory_timestamp_seconds ", 0) != 0) kept += line + "\n";
  return kept;
}

// In every output form: the list, the reports, the identity details, the JSON document and the
// exposition, of all drives and of one.
TEST(CaptureReplay, ReplayPrintsWhatTheRecordedRunPrinted) {
  const std::string file = TempFile("capture-replay.json");
  const std::vector<std::vector<std::string>> commands = {
      {"--all", "--json"},           {"--all"},        {}, {"--json"}, {"--drive", "1", "--json"}, {"--drive", "7"},
      {"--all", "--details"},        {"--prometheus"}, {"--drive", "3", "--details"},
      {"--drive", "0", "--details", "--json"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(::testing::PrintToString(command));
    Machine machine;
    const Result recorded = Tolvex(machine.storage, machine.numbers, machine.names, With(command, {"--capture", file}));
    ASSERT_THAT(recorded.err, Not(HasSubstr("capture")));
    ASSERT_THAT(ReadFile(file), HasSubstr("\n \"version\": 3,\n")) << "written in typed calls";

    SimulatedDrives nothing;  // the replaying machine has no drives and no system names
    const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
    const Result replayed = Tolvex(nothing, english, {}, With(command, {"--replay", file}));
    EXPECT_EQ(WithoutTimestamp(replayed.out), WithoutTimestamp(recorded.out));
    EXPECT_EQ(replayed.err, recorded.err);
    EXPECT_EQ(replayed.status, recorded.status);
    EXPECT_THAT(nothing.Opens(), IsEmpty());
  }
  std::remove(file.c_str());
}

TEST(CaptureReplay, AnonymizedCaptureReplaysWithPlaceholders) {
  const std::string file = TempFile("capture-anonymized.json");
  Machine machine;
  const Result recorded = Tolvex(machine.storage, machine.numbers, machine.names, {"--all", "--json", "--capture", file, "--anonymize"});
  EXPECT_THAT(recorded.out, HasSubstr("ALPHA0001")) << "the run itself shows the real serial";
  const std::string capture = ReadFile(file);
  // The serials as hexadecimal bytes, the SATA disk's world wide name and the NVMe drive's EUI-64,
  // which a capture that was not anonymised holds.
  std::vector<std::string> identifiers = {"500140500a1fa001", "a0a1a2a3a4a5a6a7"};
  for (const std::string serial : {"ALPHA0001", "USBREM03", "USBFIX04", "NVME-ETA-05"}) {
    EXPECT_THAT(capture, Not(HasSubstr(serial)));
    identifiers.push_back(HexBytes(std::vector<std::uint8_t>(serial.begin(), serial.end())));
  }
  Machine plain;
  ASSERT_EQ(Tolvex(plain.storage, plain.numbers, plain.names, {"--all", "--json", "--capture", file}).status, kExitOk);
  for (const std::string& identifier : identifiers) {
    EXPECT_THAT(capture, Not(HasSubstr(identifier)));
    EXPECT_THAT(ReadFile(file), HasSubstr(identifier));
  }
  std::ofstream(file, std::ios::binary | std::ios::trunc) << capture;

  SimulatedDrives nothing;
  const Result replayed = Tolvex(nothing, machine.numbers, {}, {"--all", "--json", "--replay", file});
  EXPECT_EQ(replayed.status, recorded.status);
  EXPECT_EQ(replayed.err, "");
  const auto json = nlohmann::json::parse(replayed.out);
  EXPECT_EQ(json["drives"][0]["report"]["serial"]["text"], "ANON00001");
  EXPECT_EQ(json["drives"][0]["report"]["probes"]["ata"]["fields"]["serial"]["text"], "ANON00001");
  // Each distinct identifier its own number: the disk's world wide name took the second.
  EXPECT_EQ(json["drives"][1]["report"]["serial"]["text"], "ANON0003");
  EXPECT_EQ(json["drives"][2]["report"]["serial"]["text"], "ANON0004");
  EXPECT_EQ(json["drives"][3]["report"]["serial"]["text"], "ANON0000005");
  std::remove(file.c_str());
}

// A capture of one drive's report also holds the drive list, so that it opens in the list form
// (and in the windows, which list first) with the recorded machine's drives.
TEST(CaptureReplay, ACaptureOfOneDriveAlsoReplaysTheList) {
  const std::string file = TempFile("capture-one-drive.json");
  Machine machine;
  ASSERT_EQ(Tolvex(machine.storage, machine.numbers, machine.names, {"--drive", "2", "--capture", file}).status, kExitOk);
  Machine again;
  const Result listed = Tolvex(again.storage, again.numbers, again.names, {});
  SimulatedDrives nothing;
  const Result replayed = Tolvex(nothing, machine.numbers, {}, {"--replay", file});
  EXPECT_EQ(replayed.err, "");
  EXPECT_EQ(replayed.status, kExitOk);
  EXPECT_EQ(replayed.out, listed.out);
  EXPECT_THAT(replayed.out, HasSubstr("PHYSICALDRIVE2"));
  std::remove(file.c_str());
}

// A drive the capture holds no report of, asked for by number: the one line says which drives it
// holds, and the run fails, as the drive asked for is not shown.
TEST(CaptureReplay, ADriveTheCaptureDoesNotHoldIsSaidInOneLine) {
  const std::string file = TempFile("capture-missing.json");
  Machine machine;
  ASSERT_EQ(Tolvex(machine.storage, machine.numbers, machine.names, {"--all", "--capture", file}).status, kExitOk);
  SimulatedDrives nothing;
  const Result replayed = Tolvex(nothing, machine.numbers, {}, {"--drive", "5", "--replay", file});
  EXPECT_EQ(replayed.status, kExitDriveFailed);
  EXPECT_EQ(replayed.out, "");
  EXPECT_EQ(replayed.err,
            "tolvex: the capture holds the report of drives 0, 1, 2 and 3 only; to report every drive, record it again "
            "with: tolvex --all --capture FILE\n");
  std::remove(file.c_str());
}

TEST(CaptureReplay, ACaptureThatCannotBeUsedIsBadInput) {
  // A real capture with one hexadecimal digit of an answer lost.
  const std::string odd = TempFile("capture-odd.json");
  Machine machine;
  ASSERT_EQ(Tolvex(machine.storage, machine.numbers, machine.names, {"--drive", "0", "--capture", odd}).status, kExitOk);
  std::string text = ReadFile(odd);
  // The same capture with a category no command has, and with a call on a handle no open gave.
  const std::string unknown = TempFile("capture-unknown.json"), stranger = TempFile("capture-stranger.json");
  std::string changed = text;
  changed.replace(changed.find("\"good\""), 6, "\"fine\"");
  std::ofstream(unknown, std::ios::binary | std::ios::trunc) << changed;
  changed = text;
  const auto handle = changed.find("\"handle\": ", changed.find("\"call\": \"scsi\"")) + 10;
  changed.insert(handle, "7");
  std::ofstream(stranger, std::ios::binary | std::ios::trunc) << changed;
  const auto at = text.find("\"data\": \"") + 9;
  ASSERT_NE(text[at], '"');
  text.erase(at, 1);
  std::ofstream(odd, std::ios::binary | std::ios::trunc) << text;
  // A stranger's capture that opens a path no drive has, of 300 characters.
  const std::string longPath = TempFile("capture-long-path.json");
  capture::Capture opensLongPath = capture::NewCapture("tolvex", "1");
  opensLongPath.calls.push_back(capture::OpenCall{false, Text(300, u'A'), 0, 3, 3, 0, 64, 0});
  std::ofstream(longPath, std::ios::binary | std::ios::trunc) << capture::WriteCapture(opensLongPath);

  const struct {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"--replay", odd}, "tolvex: cannot replay "},
      {{"--replay", odd}, ".data: hexadecimal bytes of odd length\n"},
      {{"--all", "--replay", unknown}, ".result.category: unknown category \"fine\"\n"},
      {{"--replay", stranger}, "is no handle an open before it returned\n"},
      {{"--replay", TempFile("no-such-capture.json")}, "cannot open the file"},
      {{"--replay", longPath}, ": calls[0].path: a path of 300 characters, longer than any drive's (at most 260)\n"},
      {{"--anonymize"}, "--anonymize requires --capture"},
      {{"--capture", odd, "--replay", odd}, "cannot be used together"},
      {{"--replay"}, "--replay"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    SimulatedDrives nothing;
    const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
    const Result r = Tolvex(nothing, english, {}, c.args);
    EXPECT_EQ(r.status, kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_THAT(nothing.Opens(), IsEmpty());
  }
  for (const std::string& file : {odd, longPath, unknown, stranger}) std::remove(file.c_str());
}

TEST(CaptureReplay, ACaptureThatCannotBeWrittenFailsTheRun) {
  Machine machine;
  const Result r = Tolvex(machine.storage, machine.numbers, machine.names,
                       {"--drive", "0", "--capture", TempFile("no-such-folder/capture.json")});
  EXPECT_EQ(r.status, kExitDriveFailed);
  EXPECT_THAT(r.out, HasSubstr("Serial Number : ALPHA0001")) << "the run itself still printed its report";
  EXPECT_THAT(r.err, HasSubstr("tolvex: cannot write the capture "));
}

#if !defined(_WIN32)
// `tolvex --all --capture c.json | head -1`: the reader is gone before the run ends. The run must
// still write the whole capture, and say that the output failed.
[[noreturn]] void CaptureIntoAClosedPipe(const std::string& file) {
  int ends[2];
  if (::pipe(ends) != 0) std::_Exit(99);
  ::close(ends[0]);
  ::dup2(ends[1], STDOUT_FILENO);
  Machine machine;
  const Windows1252Codec ansi;
  const Platform platform{machine.storage, ansi, machine.numbers};
  const char* argv[] = {"tolvex", "--all", "--capture", file.c_str()};
  std::_Exit(RunFrontEnd(4, argv, platform, machine.names, std::cout, std::cerr));
}

TEST(CaptureReplayDeathTest, AClosedOutputStillLeavesTheWholeCapture) {
  const std::string file = TempFile("capture-closed-output.json");
  std::remove(file.c_str());
  EXPECT_EXIT(CaptureIntoAClosedPipe(file), ::testing::ExitedWithCode(kExitDriveFailed),
              "tolvex: cannot write the output");
  const capture::LoadResult loaded = capture::ParseCapture(ReadFile(file));
  ASSERT_TRUE(loaded.typed) << loaded.error;
  EXPECT_FALSE(loaded.typed->calls.empty());
  std::remove(file.c_str());
}
#endif

// The capture fixtures: in the folder itself those recorded with the health (on the emulated
// machine with --json --health, and health-* by the program over scripted drives), in format1/ the
// old format's, recorded before the health existed. Each replays in the form it was recorded in:
// every listed drive (--all), or the one drive of --drive N, as its expected JSON says.
struct CaptureFixture {
  std::string name;
  std::filesystem::path capture, stem;
  bool health;
  std::vector<std::string> form, scope;  // --all or --drive N; nothing or --drive N
  nlohmann::json drives;                 // of NAME.expected.json
};

std::vector<CaptureFixture> CaptureFixtures() {
  std::vector<CaptureFixture> fixtures;
  const std::string suffix = ".capture.json";
  const std::filesystem::path folder(TOLVEX_CAPTURE_FIXTURES);
  for (const bool health : {true, false}) {
    for (const auto& entry : std::filesystem::directory_iterator(health ? folder : folder / "format1")) {
      const std::string file = entry.path().filename().string();
      if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      CaptureFixture fixture;
      const std::string name = file.substr(0, file.size() - suffix.size());
      fixture.name = (health ? "" : "format1/") + name;
      fixture.capture = entry.path();
      fixture.stem = entry.path().parent_path() / name;
      fixture.health = health;
      const std::string expected = ReadFile(fixture.stem.string() + ".expected.json");
      EXPECT_FALSE(expected.empty()) << "no expected JSON of " << fixture.name;
      if (expected.empty()) continue;
      fixture.drives = nlohmann::json::parse(expected)["drives"];
      fixture.form = {"--all"};
      if (fixture.drives[0]["listLine"].is_null()) {
        fixture.scope = {"--drive", std::to_string(fixture.drives[0]["index"].get<int>())};
        fixture.form = fixture.scope;
      }
      fixtures.push_back(std::move(fixture));
    }
  }
  std::sort(fixtures.begin(), fixtures.end(),
            [](const CaptureFixture& a, const CaptureFixture& b) { return a.name < b.name; });
  return fixtures;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The captures made on the emulated machine give, replayed here, the very JSON the program wrote
// there (with the health where it was recorded with it), and the reviewed exposition of the same
// drives: in this process width, with this system's text services.
TEST(CaptureReplay, FixturesGiveTheJsonAndTheExpositionOfTheMachineTheyCameFrom) {
  const auto fixtures = CaptureFixtures();
  ASSERT_FALSE(fixtures.empty()) << "no captures in " << TOLVEX_CAPTURE_FIXTURES;
  EXPECT_TRUE(std::any_of(fixtures.begin(), fixtures.end(), [](const auto& f) { return !f.health; }))
      << "no capture of the old format in " << TOLVEX_CAPTURE_FIXTURES << "/format1";
  for (const CaptureFixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    const std::vector<std::string> replay = {"--replay", fixture.capture.string()};
    SimulatedDrives nothing;
    const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
    const Result r = Tolvex(nothing, english, {},
                            With(fixture.form, With(fixture.health ? std::vector<std::string>{"--json", "--health"}
                                                                   : std::vector<std::string>{"--json"}, replay)));
    EXPECT_EQ(r.out, ReadFile(fixture.stem.string() + ".expected.json"));
    EXPECT_THAT(r.err, Not(HasSubstr("no answer")));

    // The exposition keeps the time it was read at as 0 (tools/bless_fixtures.sh).
    const std::string exposition = ReadFile(fixture.stem.string() + ".expected.prom");
    ASSERT_FALSE(exposition.empty());
    Result prometheus = Tolvex(nothing, english, {}, With(fixture.scope, With({"--prometheus"}, replay)));
    const std::string stamp = "\ntolvex_inventory_timestamp_seconds ";
    const std::size_t at = prometheus.out.find(stamp);
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = prometheus.out.find('\n', at + stamp.size());
    ASSERT_NE(end, std::string::npos);
    prometheus.out.replace(at + stamp.size(), end - at - stamp.size(), "0");
    EXPECT_EQ(prometheus.out, exposition);
    // As the report without the health: a failing drive is the exposition's to say, not its status's.
    EXPECT_EQ(prometheus.status, Tolvex(nothing, english, {}, With(fixture.form, With({"--json"}, replay))).status);
  }
}

// A capture recorded with the health replays in every text form without a missing answer and
// without a word on standard error, each ending as its JSON does. --details --health holds the
// lines of all the others (the list, the report, --identity, --health) in their order, and is the
// stored NAME.expected.txt; only a drive without identity says so in --identity alone, and a
// one-drive report has no list.
TEST(CaptureReplay, FixturesRecordedWithTheHealthReplayInEveryTextForm) {
  int replayed = 0;
  for (const CaptureFixture& fixture : CaptureFixtures()) {
    if (!fixture.health) continue;
    SCOPED_TRACE(fixture.name);
    const std::vector<std::string> replay = {"--replay", fixture.capture.string()};
    SimulatedDrives nothing;
    const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
    const Result full = Tolvex(nothing, english, {}, With(fixture.form, With({"--details", "--health"}, replay)));
    EXPECT_EQ(full.err, "");
    EXPECT_THAT(full.out, Not(HasSubstr("no answer")));
    EXPECT_EQ(full.status, Tolvex(nothing, english, {}, With(fixture.form, With({"--json", "--health"}, replay))).status);
#if !defined(_WIN32)  // the list lines end in the device node on Linux alone
    EXPECT_EQ(full.out, ReadFile(fixture.stem.string() + ".expected.txt"));
#endif
    const std::vector<std::string> fullLines = Lines(full.out);
    struct Form {
      std::vector<std::string> options, json;  // json: the JSON run whose status it ends with
    };
    const std::vector<Form> forms = {
        {{}, {"--json"}},
        {fixture.form, With(fixture.form, {"--json"})},
        {With(fixture.scope, {"--identity"}), {}},
        {With(fixture.form, {"--health"}), With(fixture.form, {"--json", "--health"})},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(::testing::PrintToString(form.options));
      const Result r = Tolvex(nothing, english, {}, With(form.options, replay));
      EXPECT_EQ(r.err, "");
      EXPECT_THAT(r.out, Not(HasSubstr("no answer")));
      EXPECT_FALSE(r.out.empty());
      if (!form.json.empty()) {
        EXPECT_EQ(r.status, Tolvex(nothing, english, {}, With(form.json, replay)).status);
      }
      if (form.options.empty() && !fixture.scope.empty()) continue;
      auto at = fullLines.begin();
      for (const std::string& line : Lines(r.out)) {
        if (line == "No identity: the drive answered none of the identity requests.") continue;
        at = std::find(at, fullLines.end(), line);
        ASSERT_NE(at, fullLines.end()) << "not in --details --health, or not in its order: " << line;
        ++at;
      }
    }
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no capture recorded with the health in " << TOLVEX_CAPTURE_FIXTURES;
}

// Replayed with --details, each fixture says why each probe failed, in the words its JSON has,
// and a capture recorded without --details, which holds none of the system's texts the lines look
// up, replays as well as with --json.
TEST(CaptureReplay, DetailsSayWhyEachRecordedProbeFailed) {
  int failures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOLVEX_CAPTURE_FIXTURES)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".capture.json";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    SCOPED_TRACE(name);
    const std::filesystem::path stem = entry.path().parent_path() / name.substr(0, name.size() - suffix.size());
    const auto drives = nlohmann::json::parse(ReadFile(stem.string() + ".expected.json"))["drives"];
    std::vector<std::string> form = {"--all"};
    if (drives[0]["listLine"].is_null()) form = {"--drive", std::to_string(drives[0]["index"].get<int>())};
    SimulatedDrives nothing;
    const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
    const Result r = Tolvex(nothing, english, {}, With(form, {"--details", "--replay", entry.path().string()}));
    EXPECT_THAT(r.err, Not(HasSubstr("no answer")));
    for (const auto& drive : drives) {
      if (drive["report"].is_null()) continue;
      for (const auto& [key, heading] : {std::pair{"ata", "ATA pass-through"},
                                         {"enclosure", "SCSI pass-through (Enclosure)"},
                                         {"inquiry", "SCSI pass-through Inq"}}) {
        const auto& failure = drive["report"]["probes"][key]["failure"];
        if (failure.is_null()) continue;
        ++failures;
        EXPECT_THAT(r.out, HasSubstr("\n  " + std::string(heading) + ": " + failure["text"].get<std::string>()))
            << drive["index"] << " " << key;
      }
    }
  }
  EXPECT_GT(failures, 0);
}

// Each capture recorded with the health replays its verdicts in the text too: with --health and
// with --details --health, each drive's report lines as its JSON has them, then one verdict line
// saying what the JSON says, each attribute the JSON marks failed now or in the past in a row of
// its own, and the status of the JSON run.
TEST(CaptureReplay, HealthFixturesShowTheirVerdictsInTheText) {
  int replayed = 0;
  for (const CaptureFixture& fixture : CaptureFixtures()) {
    if (!fixture.health) continue;
    SCOPED_TRACE(fixture.name);
    const auto& drives = fixture.drives;
    const std::vector<std::string> replay = {"--replay", fixture.capture.string()};
    SimulatedDrives nothing;
    const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
    const int documentStatus =
        Tolvex(nothing, english, {}, With(fixture.form, With({"--json", "--health"}, replay))).status;
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--health"}, {"--details", "--health"}}) {
      SCOPED_TRACE(options.size() == 1 ? "--health" : "--details --health");
      const Result r = Tolvex(nothing, english, {}, With(fixture.form, With(options, replay)));
      EXPECT_EQ(r.status, documentStatus);
      EXPECT_EQ(r.err, "");
      const std::vector<std::string> lines = Lines(r.out);
      std::size_t at = 0;
      for (const auto& drive : drives) {
        const auto report = drive["report"]["lines"].get<std::vector<std::string>>();
        const auto found = std::search(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(), report.begin(),
                                       report.end());
        ASSERT_NE(found, lines.end()) << "the report of drive " << drive["index"];
        at = static_cast<std::size_t>(found - lines.begin()) + report.size();
        const auto verdictLine = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(),
                                              [](const std::string& line) { return line.rfind("SMART overall-health:", 0) == 0; });
        ASSERT_NE(verdictLine, lines.end()) << "no verdict for drive " << drive["index"];
        const auto& health = drive["health"];
        std::string said = health["verdict"].get<std::string>();
        if (!health["reason"].is_null()) said += " (" + health["reason"].get<std::string>() + ")";
        const std::string value = verdictLine->substr(verdictLine->find_first_not_of(' ', 21));
        EXPECT_EQ(value, said) << "drive " << drive["index"];
        at = static_cast<std::size_t>(verdictLine - lines.begin()) + 1;
        const std::size_t next = static_cast<std::size_t>(
            std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(),
                         [](const std::string& line) { return line.rfind("\\\\.\\", 0) == 0; }) - lines.begin());
        if (!health.contains("ata_smart_attributes")) continue;
        for (const auto& attribute : health["ata_smart_attributes"]["table"]) {
          const std::string when = attribute["when_failed"].get<std::string>();
          if (when.empty()) continue;
          const std::string mark = when == "now" ? "FAILING_NOW" : "In_the_past";
          const std::string attributeName = attribute["name"].get<std::string>();
          EXPECT_TRUE(std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(at),
                                  lines.begin() + static_cast<std::ptrdiff_t>(next), [&](const std::string& line) {
                                    return line.find(" " + attributeName + " ") != std::string::npos &&
                                           line.find(" " + mark + " ") != std::string::npos;
                                  }))
              << attributeName << " " << mark << " of drive " << drive["index"];
        }
      }
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no capture recorded with the health in " << TOLVEX_CAPTURE_FIXTURES;
}

// The old format's captures were recorded without the health requests. Replayed with --health,
// each reported drive says in one line that its health is not available and why, none claims to
// have passed, and the run ends as it did without the option: a request the capture lacks for the
// health is the health's to show, not a failure of the run.
TEST(CaptureReplay, FixturesRecordedWithoutTheHealthSayItIsNotAvailable) {
  int replayed = 0;
  for (const CaptureFixture& fixture : CaptureFixtures()) {
    if (fixture.health) continue;
    SCOPED_TRACE(fixture.name);
    const auto& form = fixture.form;
    std::size_t opened = 0;
    for (const auto& drive : fixture.drives) opened += drive["report"]["opened"].get<bool>() ? 1 : 0;
    const std::vector<std::string> replay = {"--replay", fixture.capture.string()};
    SimulatedDrives nothing;
    const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
    const Result without = Tolvex(nothing, english, {}, With(form, replay));

    const Result text = Tolvex(nothing, english, {}, With(form, With({"--health"}, replay)));
    EXPECT_EQ(text.status, without.status);
    // What the capture lacks is said once, for every drive together, with the command that records
    // it, and the exposition says the inventory is incomplete; a capture of drives whose kind has
    // no health requests lacks nothing.
    const bool lacks = text.out.find("no answer in the capture") != std::string::npos;
    const std::string lacking = text.err.substr(std::min(without.err.size(), text.err.size()));
    EXPECT_EQ(text.err.substr(0, without.err.size()), without.err);
    if (lacks) {
      // (No regular expression: GoogleTest's own on Windows has no groups or classes.)
      const std::string head = "tolvex: the capture lacks the health answers of ";
      const std::string tail = "; to see them, record it again with: tolvex --all --health --capture FILE\n";
      ASSERT_GT(lacking.size(), head.size() + tail.size());
      EXPECT_EQ(lacking.substr(0, head.size()), head);
      EXPECT_EQ(lacking.substr(lacking.size() - tail.size()), tail);
      const std::string drives = lacking.substr(head.size(), lacking.size() - head.size() - tail.size());
      EXPECT_EQ(drives.find_first_not_of("drives 0123456789,and"), std::string::npos) << drives;
      EXPECT_EQ(std::count(lacking.begin(), lacking.end(), '\n'), 1);
    } else {
      EXPECT_EQ(lacking, "");
    }
    const Result exposition = Tolvex(nothing, english, {}, With(form, With({"--prometheus"}, replay)));
    if (lacks) {
      EXPECT_THAT(exposition.out, HasSubstr("\ntolvex_inventory_complete 0\n"));
    }
    std::vector<std::string> lines;
    std::istringstream in(text.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::size_t verdicts = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].starts_with("SMART overall-health:")) continue;
      ++verdicts;
      // The capture holds no answer to the first request a drive's route sends, or the route sends none.
      EXPECT_THAT(lines[i], ::testing::AnyOf(
                                ::testing::MatchesRegex("SMART overall-health: not available \\(.*: no answer in the capture\\)"),
                                "SMART overall-health: not available (no health read for this kind of drive)"));
      EXPECT_TRUE(i + 1 == lines.size() || lines[i + 1].empty()) << "more than one line: " << lines[i + 1];
    }
    EXPECT_EQ(verdicts, opened);
    EXPECT_THAT(text.out, Not(HasSubstr("PASSED")));

    const Result document = Tolvex(nothing, english, {}, With(form, With({"--json", "--health"}, replay)));
    EXPECT_EQ(document.status, without.status);
    const auto parsed = nlohmann::json::parse(document.out);
    for (const auto& drive : parsed["drives"]) {
      if (!drive["report"]["opened"].get<bool>()) {
        EXPECT_TRUE(drive["health"].is_null());
        continue;
      }
      EXPECT_EQ(drive["health"]["verdict"], "not available");
      EXPECT_EQ(drive["health"]["read"], false);
    }
    ++replayed;
  }
  EXPECT_GT(replayed, 0) << "no capture of the old format in " << TOLVEX_CAPTURE_FIXTURES << "/format1";
}

// The capture the readmes ask for (--all --json --health) holds every form's answers: each replays
// without a line of what it lacks, and its inventory is complete.
TEST(CaptureReplay, ACaptureOfEveryAnswerReplaysInEveryFormWithoutAGap) {
  const std::string file = TempFile("capture-everything.json");
  Machine machine;
  ASSERT_EQ(Tolvex(machine.storage, machine.numbers, machine.names, {"--all", "--json", "--health", "--capture", file}).status,
            kExitOk);
  const std::vector<std::vector<std::string>> forms = {
      {"--all"}, {"--all", "--details"}, {"--all", "--health"}, {"--identity"}, {"--prometheus"}, {"--drive", "3", "--details"}};
  for (const auto& form : forms) {
    SCOPED_TRACE(::testing::PrintToString(form));
    SimulatedDrives nothing;
    const Result replayed = Tolvex(nothing, machine.numbers, {}, With(form, {"--replay", file}));
    EXPECT_EQ(replayed.err, "");
    EXPECT_EQ(replayed.status, kExitOk);
    if (form[0] == "--prometheus") {
      EXPECT_THAT(replayed.out, HasSubstr("\ntolvex_inventory_complete 1\n"));
    }
  }
  std::remove(file.c_str());
}

// A plain recorded run (--all, the README's capture) sends what every form reads, so it replays
// with --json, --details, --health and --prometheus without a line of what it lacks; it used to
// lack the identity and the health answers. The same capture with the identity requests' answers
// taken out, as one recorded before that: each drive's identity holds only what the recorded
// layers said, no layer whose answer is missing is held against another (the NVMe drive's
// Identify, the SCSI pages), and one line says what the capture lacks, with the command that
// records it.
TEST(CaptureReplay, APlainRecordingReplaysInEveryFormAndAMissingLayerIsNoDisagreement) {
  const std::string file = TempFile("capture-plain.json");
  Machine machine;
  const Result recorded = Tolvex(machine.storage, machine.numbers, machine.names, {"--all", "--capture", file});
  ASSERT_EQ(recorded.status, kExitOk);
  EXPECT_EQ(recorded.out, Tolvex(machine.storage, machine.numbers, machine.names, {"--all"}).out);
  for (const std::vector<std::string>& form : std::vector<std::vector<std::string>>{
           {"--all", "--json", "--health"}, {"--all", "--details", "--health"}, {"--prometheus"}}) {
    SCOPED_TRACE(::testing::PrintToString(form));
    SimulatedDrives nothing;
    const Result replayed = Tolvex(nothing, machine.numbers, {}, With(form, {"--replay", file}));
    EXPECT_EQ(replayed.err, "");
    const Result live = Tolvex(machine.storage, machine.numbers, machine.names, form);
    EXPECT_EQ(replayed.status, live.status);
    // The same lines, the system's texts of the probes' failures included.
    if (form[0] != "--prometheus") {
      EXPECT_EQ(replayed.out, live.out);
    }
  }

  // The identity requests: INQUIRY of a VPD page, READ CAPACITY (10) and (16), NVMe Identify.
  auto capture = nlohmann::ordered_json::parse(ReadFile(file));
  auto& calls = capture["calls"];
  const auto identity = [](const nlohmann::ordered_json& call) {
    if (call["call"] == "nvmeAdmin") return call["command"]["opcode"] == 6;
    if (call["call"] != "scsi") return false;
    const std::string cdb = call["command"]["cdb"];
    return cdb.starts_with("1201") || cdb.starts_with("25") || cdb.starts_with("9e");
  };
  const std::size_t before = calls.size();
  calls.erase(std::remove_if(calls.begin(), calls.end(), identity), calls.end());
  ASSERT_LT(calls.size(), before);
  const std::string stripped = TempFile("capture-no-identity.json");
  {
    std::ofstream out(stripped, std::ios::binary);
    out << capture.dump(1);
  }
  SimulatedDrives nothing;
  const Result replayed = Tolvex(nothing, machine.numbers, {}, {"--all", "--json", "--replay", stripped});
  EXPECT_EQ(replayed.status, kExitOk);
  const std::string line = "the capture lacks the identity answers of drives 0, 1, 2 and 3; to see them, record it "
                           "again with: tolvex --all --details --capture FILE";
  EXPECT_EQ(replayed.err, "tolvex: " + line + "\n");
  const auto document = nlohmann::json::parse(replayed.out);
  for (const auto& drive : document["drives"]) {
    SCOPED_TRACE(drive["index"].dump());
    EXPECT_FALSE(drive["report"].is_null());
    EXPECT_FALSE(drive["identity"].contains("layer_disagreements")) << drive["identity"].dump();
  }
  ASSERT_FALSE(document["messages"].empty());
  EXPECT_EQ(document["messages"].back()["text"], line);
  std::remove(file.c_str());
  std::remove(stripped.c_str());
}

// A capture of one drive's report (a --drive 3 run) replayed in every form of every drive: the
// drive's report, the other drives listed, and what the capture lacks said in one line, in the JSON
// document's messages too; the replay showed all its capture holds (status 0), and the exposition
// says the inventory is incomplete. It used to say for each of the other 15 drives, twice, that
// the capture held no answer, and end with 1.
TEST(CaptureReplay, ACaptureOfOneDriveReplaysInEveryFormWithOneLine) {
  const std::string capture = std::string(TOLVEX_CAPTURE_FIXTURES) + "/format1/sata-delta.capture.json";
  const std::string line =
      "the capture holds the report of drive 3 only; to report every drive, record it again with: tolvex --all "
      "--capture FILE";
  const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
  const struct {
    std::vector<std::string> form;
    std::string shows;  // in the output: drive 3's report
  } forms[] = {
      {{"--all"}, "Serial Number : SATA-DELTA-11\n"},
      {{"--all", "--details"}, "Serial Number : SATA-DELTA-11\n"},
      {{"--all", "--json"}, "\"text\": \"SATA-DELTA-11\""},
      {{"--prometheus"}, "serial=\"SATA-DELTA-11\""},
  };
  for (const auto& c : forms) {
    SCOPED_TRACE(::testing::PrintToString(c.form));
    SimulatedDrives nothing;
    const Result replayed = Tolvex(nothing, english, {}, With(c.form, {"--replay", capture}));
    EXPECT_EQ(replayed.status, kExitOk);
    EXPECT_THAT(replayed.out, HasSubstr(c.shows));
    const bool prometheus = c.form[0] == "--prometheus";
    if (!prometheus) {
      EXPECT_THAT(replayed.out, HasSubstr("PHYSICALDRIVE15 : "));
    }
    // The exposition reads the health, which the capture was recorded without: a line of its own.
    EXPECT_EQ(replayed.err.substr(0, replayed.err.find('\n') + 1), "tolvex: " + line + "\n");
    EXPECT_EQ(std::count(replayed.err.begin(), replayed.err.end(), '\n'), prometheus ? 2 : 1) << replayed.err;
    if (prometheus) {
      EXPECT_THAT(replayed.out, HasSubstr("\ntolvex_inventory_complete 0\n"));
    }
    if (c.form.back() == "--json") {
      const auto document = nlohmann::json::parse(replayed.out);
      EXPECT_EQ(document["messages"].back()["text"], line);
      int reported = 0;
      for (const auto& drive : document["drives"]) reported += drive["report"].is_null() ? 0 : 1;
      EXPECT_EQ(reported, 1);
    }
  }
}

// The wide machine's capture of the old format with drive 5 refusing both its opens, as a drive
// the system will not open: the other 15 drives are listed, reported and in the inventory all the
// same, drive 5 with a line of its own, and the inventory says it is incomplete.
TEST(CaptureReplay, ADriveThatWillNotOpenHidesNoDriveAfterIt) {
  auto capture = nlohmann::ordered_json::parse(ReadFile(std::string(TOLVEX_CAPTURE_FIXTURES) + "/format1/wide.capture.json"));
  int refused = 0;
  for (auto& call : capture["calls"]) {
    if (call["call"] != "CreateFileA" && call["call"] != "CreateFileW") continue;
    if (call["path"] != "\\\\.\\PHYSICALDRIVE5") continue;
    call["handle"] = -1;
    call["lastError"] = ERROR_GEN_FAILURE;
    ++refused;
  }
  ASSERT_EQ(refused, 2) << "the list's open and the report's";
  // The system's text for the code, as the Linux backend gives it.
  const std::string text = "The drive failed the request.\r\n";
  capture["calls"].push_back({{"call", "FormatMessageA"}, {"flags", "0x00001200"}, {"messageId", ERROR_GEN_FAILURE},
                              {"languageId", 0}, {"size", 256}, {"result", text.size()}, {"text", text}});
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  capture["ansiToText"].push_back({{"bytes", HexBytes(bytes)}, {"text", text}});
  const std::string file = TempFile("wide-drive-5-refused.json");
  std::ofstream(file, std::ios::binary) << capture.dump(1);
  SimulatedDrives nothing;
  const StyledNumberFormat english(NumberStyle::EnglishUnitedStates());
  const std::vector<std::string> replay = {"--replay", file};

  const Result list = Tolvex(nothing, english, {}, replay);
  EXPECT_EQ(list.status, kExitDriveFailed);
  std::vector<std::string> lines;
  for (std::istringstream in(list.out); std::getline(in, lines.emplace_back());) {
  }
  lines.pop_back();
  ASSERT_EQ(lines.size(), 16u) << list.out;
  EXPECT_THAT(lines[5], ::testing::StartsWith("\\\\.\\PHYSICALDRIVE5 : cannot open: "));
  EXPECT_THAT(lines[15], ::testing::StartsWith("\\\\.\\PHYSICALDRIVE15 : "));
  EXPECT_THAT(list.err, HasSubstr("GetPhysicalDrives error:\n"));
  EXPECT_THAT(list.err, HasSubstr("\\\\.\\PHYSICALDRIVE5: error 0x1F"));
  EXPECT_THAT(list.err, Not(HasSubstr("no answer")));

  const Result all = Tolvex(nothing, english, {}, With({"--all"}, replay));
  EXPECT_EQ(all.status, kExitDriveFailed);
  EXPECT_THAT(all.out, HasSubstr("\\\\.\\PHYSICALDRIVE5 : cannot open: "));
  EXPECT_THAT(all.out, HasSubstr("CreateFile failed with error: 0x1F\n"));
  EXPECT_THAT(all.out, HasSubstr("\n\\\\.\\PHYSICALDRIVE15 : "));

  const Result prometheus = Tolvex(nothing, english, {}, With({"--prometheus"}, replay));
  EXPECT_EQ(prometheus.status, kExitDriveFailed);
  std::size_t info = 0;
  for (std::size_t at = 0; (at = prometheus.out.find("\ntolvex_drive_info{", at)) != std::string::npos; ++at) ++info;
  EXPECT_EQ(info, 16u);
  EXPECT_THAT(prometheus.out, HasSubstr("tolvex_drive_opened{path=\"\\\\\\\\.\\\\PHYSICALDRIVE5\",key=\"\"} 0\n"));
  EXPECT_THAT(prometheus.out, HasSubstr("\ntolvex_inventory_complete 0\n"));
  std::remove(file.c_str());
}

}  // namespace
}  // namespace tolvex::cli
