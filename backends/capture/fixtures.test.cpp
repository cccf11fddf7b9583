// The captures made on the emulated machine, replayed through the core: every build (and both
// Windows widths under Wine) checks the report against answers from real kernel drivers. Each
// NAME.capture.json sits beside NAME.expected.json, the program's --json output of the same run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "backends/capture/capture_file.h"
#include "backends/capture/replay.h"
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
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> fixtures;
  const std::string suffix = ".capture.json";
  for (const auto& entry : std::filesystem::directory_iterator(TOLVEX_CAPTURE_FIXTURES)) {
    const std::string file = entry.path().filename().string();
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string name = file.substr(0, file.size() - suffix.size());
    fixtures.push_back({name, entry.path(), entry.path().parent_path() / (name + ".expected.json")});
  }
  std::sort(fixtures.begin(), fixtures.end(), [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
  return fixtures;
}

std::vector<std::string> Utf8(const std::vector<Text>& lines) {
  std::vector<std::string> result;
  for (const Text& line : lines) result.push_back(ToUtf8(line));
  return result;
}

TEST(Fixtures, ReplayThroughTheCoreAsTheyWereRecorded) {
  const auto fixtures = Fixtures();
  ASSERT_FALSE(fixtures.empty()) << "no captures in " << TOLVEX_CAPTURE_FIXTURES;
  for (const Fixture& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    LoadResult loaded = LoadCaptureFile(fixture.capture);
    ASSERT_TRUE(loaded.capture) << loaded.error;
    std::ifstream in(fixture.expected, std::ios::binary);
    ASSERT_TRUE(in) << "no " << fixture.expected;
    const json expected = json::parse(in);
    const json& drives = expected["drives"];
    ASSERT_FALSE(drives.empty());

    Replay replay(std::move(*loaded.capture));
    const Platform& platform = replay.platform();
    RecordingView view;
    // Every capture holds the drive list, as a window walks it first: that of --all as it was
    // printed, that of --drive N as the same set of drives.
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
      const DriveReport report = ReportDrive(platform, index, view);
      EXPECT_EQ(report.opened, drive["report"]["opened"].get<bool>()) << "drive " << index;
      EXPECT_EQ(Utf8(view.outputLines), drive["report"]["lines"].get<std::vector<std::string>>()) << "drive " << index;
      if (report.descriptorRead) {
        EXPECT_EQ(report.busType, drive["report"]["busType"].get<std::uint32_t>());
      }
    }
    EXPECT_THAT(replay.Missing(), IsEmpty());
    EXPECT_EQ(replay.storage().OpenHandleCount(), 0);
  }
}

}  // namespace
}  // namespace tolvex::capture
