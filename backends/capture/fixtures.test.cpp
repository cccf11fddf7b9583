// The captures made on the emulated machine, replayed through the core: every build (and both
// Windows widths under Wine) checks the report against answers from real kernel drivers, recorded
// in typed calls (the folder itself), in the old format's records (format1/) and from those
// records recorded again in typed calls. Each NAME.capture.json sits beside NAME.expected.json,
// the program's --json output of the same run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "backends/capture/capture_file.h"
#include "backends/capture/replay.h"
#include "backends/capture/typed_recording.h"
#include "backends/capture/typed_replay.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "testing/recording_view.h"
#include "text/utf8.h"

namespace tolvex::capture {
namespace {

using ::testing::IsEmpty;
using json = nlohmann::json;

struct Fixture {
  std::string name;
  std::filesystem::path capture, expected;
  bool format1;  // in format1/: recorded in the old format's records
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> fixtures;
  const std::string suffix = ".capture.json";
  const std::filesystem::path folder(TOLVEX_CAPTURE_FIXTURES);
  for (const bool format1 : {false, true}) {
    for (const auto& entry : std::filesystem::directory_iterator(format1 ? folder / "format1" : folder)) {
      const std::string file = entry.path().filename().string();
      if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      const std::string name = file.substr(0, file.size() - suffix.size());
      fixtures.push_back({(format1 ? "format1/" : "") + name, entry.path(),
                          entry.path().parent_path() / (name + ".expected.json"), format1});
    }
  }
  std::sort(fixtures.begin(), fixtures.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return fixtures;
}

std::vector<std::string> Utf8(const std::vector<Text>& lines) {
  std::vector<std::string> result;
  for (const Text& line : lines) result.push_back(ToUtf8(line));
  return result;
}

// The list and each report through the core, as a window shows them, against the recorded JSON:
// the list lines of an --all run as they were printed, that of a --drive N run as the same set of
// drives; each report's lines. `health`: the run was recorded with the health, which is read too.
void ExpectTheRecordedRun(const Platform& platform, const json& drives, bool health = false) {
  RecordingView view;
  const bool listed = !drives[0]["listLine"].is_null();
  GetPhysicalDrives(platform, view);
  EXPECT_THAT(view.boxes, IsEmpty());
  if (listed) {
    ASSERT_EQ(view.driveLines.size(), drives.size());
  } else {
    EXPECT_GT(view.driveLines.size(), static_cast<std::size_t>(drives[0]["index"].get<int>()));
  }
  for (std::size_t i = 0; i < drives.size(); ++i) {
    const json& drive = drives[i];
    const int index = drive["index"].get<int>();
    if (listed) {
      EXPECT_EQ(ToUtf8(view.driveLines[i]), drive["listLine"].get<std::string>());
    }
    view.ClearOutput();
    // With the identity requests, which every fixture (a --json run) holds.
    const DriveReport report = ReportDrive(platform, index, view, ReportOptions{true, health});
    EXPECT_EQ(report.opened, drive["report"]["opened"].get<bool>()) << "drive " << index;
    EXPECT_EQ(Utf8(view.outputLines), drive["report"]["lines"].get<std::vector<std::string>>()) << "drive " << index;
    if (report.descriptorRead) {
      EXPECT_EQ(report.busType, drive["report"]["busType"].get<std::uint32_t>());
    }
  }
}

json ExpectedDrives(const Fixture& fixture) {
  std::ifstream in(fixture.expected, std::ios::binary);
  EXPECT_TRUE(in) << "no " << fixture.expected;
  const json expected = json::parse(in);
  EXPECT_FALSE(expected["drives"].empty());
  return expected["drives"];
}

TEST(Fixtures, ReplayThroughTheCoreAsTheyWereRecorded) {
  const auto fixtures = Fixtures();
  ASSERT_FALSE(fixtures.empty()) << "no captures in " << TOLVEX_CAPTURE_FIXTURES;
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    LoadResult loaded = LoadCaptureFile(fixture.capture);
    ASSERT_TRUE(loaded.capture || loaded.typed) << loaded.error;
    // Each stored format keeps its folder, so that each keeps being replayed.
    EXPECT_EQ(loaded.capture.has_value(), fixture.format1);
    const json drives = ExpectedDrives(fixture);
    ASSERT_FALSE(drives.empty());

    if (loaded.typed) {
      // Recorded with the health: the capture answers every health request as well.
      typed::Replay replay(std::move(*loaded.typed));
      ExpectTheRecordedRun(replay.platform(), drives, true);
      EXPECT_THAT(replay.Missing(), IsEmpty());
      EXPECT_EQ(replay.drives().OpenHandleCount(), 0);
      continue;
    }
    Replay replay(std::move(*loaded.capture));
    ExpectTheRecordedRun(replay.platform(), drives);
    EXPECT_THAT(replay.Missing(), IsEmpty());
    EXPECT_EQ(replay.storage().OpenHandleCount(), 0);
  }
}

// The same runs recorded again in typed calls over the old capture's replay, through the file,
// replay alike: the typed answers of every transport the emulated machine has hold all the core
// reads.
TEST(Fixtures, ReplayAlikeRecordedAgainInTypedCalls) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.name);
    LoadResult loaded = LoadCaptureFile(fixture.capture);
    if (loaded.typed) continue;  // already in typed calls: the test above replays it
    ASSERT_TRUE(loaded.capture) << loaded.error;
    const json drives = ExpectedDrives(fixture);
    ASSERT_FALSE(drives.empty());

    Replay old(std::move(*loaded.capture));
    typed::Recording recording(old.platform(), "test", "0");
    ExpectTheRecordedRun(recording.platform(), drives);
    LoadResult again = ParseCapture(typed::WriteCapture(recording.Result(old.Facts())));
    ASSERT_TRUE(again.typed) << again.error;
    typed::Replay replay(std::move(*again.typed));
    ExpectTheRecordedRun(replay.platform(), drives);
    EXPECT_THAT(replay.Missing(), IsEmpty());
    EXPECT_EQ(replay.drives().OpenHandleCount(), 0);
  }
}

}  // namespace
}  // namespace tolvex::capture
