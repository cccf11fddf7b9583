// Recording and replaying typed calls: a replay through the file shows what the recorded run
// showed; each call is answered by its whole command and its open, so that a changed request
// finds no answer while every other still finds its own; the last error follows the system's
// rule; a refused command is neither recorded nor answered; and a long replay costs time in
// proportion.
#include "backends/capture/typed_replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "backends/capture/capture_file.h"
#include "backends/capture/typed_recording.h"
#include "inventory/inventory.h"
#include "protocol/ata.h"
#include "protocol/nvme_log.h"
#include "report/report.h"
#include "testing/test_rig.h"
#include "backends/simulated/simulated_drives.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace tolvex::capture::typed {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const Geometry kDisk = sim::Geometry(1024, 255, 63, 512);

// The lines of every listed drive's report with its identity requests, as a window shows them.
std::vector<std::vector<Text>> Reports(const Platform& platform) {
  RecordingView view;
  std::vector<std::vector<Text>> reports{};
  for (const ListedDrive& drive : GetPhysicalDrives(platform, view)) {
    view.ClearOutput();
    ReportDrive(platform, drive.index, view, ReportOptions{true});
    reports.push_back(view.outputLines);
  }
  reports.push_back(view.driveLines);
  return reports;
}

void SetDrives(SimulatedDrives& storage) {
  storage.SetDrive(0, sim::SataDisk("Disk Alpha", "ALPHA0001", "A1.0", 0, kDisk));
  storage.SetDrive(1, sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", kDisk));
}

// The run recorded over the rig's drives, written and read back.
Capture RecordedThroughTheFile(TestRig& rig, std::vector<std::vector<Text>>& shown) {
  Recording recording(rig.platform, "test", "0");
  shown = Reports(recording.platform());
  LoadResult loaded = ParseCapture(WriteCapture(recording.Result({})));
  EXPECT_TRUE(loaded.typed) << loaded.error;
  return loaded.typed ? std::move(*loaded.typed) : Capture{};
}

template <typename Call>
const Call& First(const Capture& capture) {
  for (const auto& call : capture.calls)
    if (const auto* c = std::get_if<Call>(&call)) return *c;
  throw std::logic_error("no such call");
}

TEST(TypedReplay, ShowsWhatTheRecordedRunShowed) {
  TestRig rig;
  SetDrives(rig.storage);
  std::vector<std::vector<Text>> shown;
  Replay replay(RecordedThroughTheFile(rig, shown));
  const std::size_t requests = rig.storage.Requests().size();
  EXPECT_EQ(Reports(replay.platform()), shown);
  EXPECT_THAT(replay.Missing(), IsEmpty());
  EXPECT_EQ(replay.drives().OpenHandleCount(), 0);
  EXPECT_EQ(rig.storage.Requests().size(), requests) << "the replay asked no drive";
}

// A walk past a gap and a refused drive, on a system that counts its drives, replays as it ran:
// the same lines and the same box, the system's reason for the refusal kept in the file, and the
// replay's walk opens what the recorded one opened.
TEST(TypedReplay, TheDriveListsWalkAndTheSystemsReasonReplayAsRecorded) {
  SimulatedDrives drives;
  drives.SetDriveCount(4);
  SimulatedDrives::Drive disk;
  disk.geometry = GeometryAnswer{kDisk, true};
  drives.SetDrive(0, disk);
  SimulatedDrives::Drive refused;
  refused.openError = ERROR_IO_DEVICE;
  refused.openFailureReason = "/dev/sdc: Input/output error";
  drives.SetDrive(2, refused);
  drives.SetDrive(3, disk);
  const Windows1252Codec ansi;
  const StyledNumberFormat numbers(NumberStyle::EnglishUnitedStates());
  Recording recording(Platform{drives, ansi, numbers}, "test", "0");
  RecordingView live;
  GetPhysicalDrives(recording.platform(), live);
  ASSERT_EQ(live.boxes.size(), 1u);
  ASSERT_EQ(live.driveLines.size(), 4u);
  LoadResult loaded = ParseCapture(WriteCapture(recording.Result({})));
  ASSERT_TRUE(loaded.typed) << loaded.error;

  Replay replay(std::move(*loaded.typed));
  RecordingView replayed;
  GetPhysicalDrives(replay.platform(), replayed);
  EXPECT_EQ(replayed.driveLines, live.driveLines);
  ASSERT_EQ(replayed.boxes.size(), 1u);
  EXPECT_EQ(replayed.boxes[0].text, live.boxes[0].text);
  EXPECT_THAT(ToUtf8(replayed.boxes[0].text), ::testing::EndsWith("\\\\.\\PHYSICALDRIVE2: /dev/sdc: Input/output error"));
  EXPECT_THAT(replay.Missing(), IsEmpty());
  EXPECT_EQ(replay.drives().KnownDriveCount(), 4) << "the highest drive the recorded walk opened";
}

// A capture's list opens say how far its walk went, and no further: a stranger's capture that
// names a drive far past the others cannot make the walk try every number up to it (2^31 opens,
// each a line and a missing answer).
TEST(TypedReplay, ACaptureCannotMakeTheWalkGoOnToANumberItNeverReached) {
  EXPECT_EQ(RecordedWalkReach({}), 0);
  EXPECT_EQ(RecordedWalkReach({3, 0, 1, 2, 2}), 3);
  EXPECT_EQ(RecordedWalkReach({0, 16}), 16) << "a walk tries 16 numbers past a failed open";
  EXPECT_EQ(RecordedWalkReach({0, 17}), 0);
  EXPECT_EQ(RecordedWalkReach({15}), 15) << "the 16th failed open of a walk that found nothing";
  EXPECT_EQ(RecordedWalkReach({16}), 0);

  Capture capture = NewCapture("test", "0");
  capture.calls.push_back(OpenCall{0, OpenPurpose::List, 64, 0, std::nullopt});
  capture.calls.push_back(OpenCall{1, OpenPurpose::List, std::nullopt, 2, std::nullopt});
  capture.calls.push_back(OpenCall{2000000000, OpenPurpose::List, 65, 0, std::nullopt});
  Replay replay(std::move(capture));
  EXPECT_EQ(replay.drives().KnownDriveCount(), 1);
  RecordingView view;
  GetPhysicalDrives(replay.platform(), view);
  EXPECT_EQ(view.driveLines.size(), 1u);
}

TEST(TypedReplay, MatchesACallByItsWholeCommandAndItsOpen) {
  TestRig rig;
  SetDrives(rig.storage);
  std::vector<std::vector<Text>> shown;
  Replay replay(RecordedThroughTheFile(rig, shown));
  const ScsiCall recorded = First<ScsiCall>(replay.capture());
  const AtaCall ata = First<AtaCall>(replay.capture());
  Drives& drives = replay.drives();

  const DeviceHandle report = drives.Open(0, OpenPurpose::Report);
  ASSERT_NE(report, kInvalidHandle);
  // The recorded command, its data whole again at the length asked for.
  const ScsiResult same = drives.Scsi(report, recorded.command);
  EXPECT_EQ(same.category, recorded.result.category);
  EXPECT_EQ(same.data.size(), recorded.command.dataInLength);
  EXPECT_TRUE(std::equal(recorded.result.data.begin(), recorded.result.data.end(), same.data.begin()));
  EXPECT_EQ(same.transferred, recorded.result.transferred);
  // The same CDB asking for other lengths, and the ATA command for another drive number: none.
  ScsiCommand longer = recorded.command;
  longer.dataInLength += 16;
  const ScsiResult missing = drives.Scsi(report, longer);
  EXPECT_EQ(missing.category, CommandCategory::SystemError);
  EXPECT_EQ(missing.systemError, kErrorNoAnswer);
  EXPECT_EQ(missing.data, Bytes(longer.dataInLength, 0));
  EXPECT_EQ(drives.LastError(), kErrorNoAnswer);
  AtaCommand otherDrive = ata.command;
  otherDrive.driveNumber = 1;
  EXPECT_EQ(drives.Ata(report, otherDrive).systemError, kErrorNoAnswer);
  // ...while the recorded ones still find their answers, whatever was asked before.
  EXPECT_EQ(drives.Scsi(report, recorded.command).data, same.data);
  EXPECT_EQ(drives.Ata(report, ata.command).data.size(), 512u);

  // The list's open has the geometry the list read, and no descriptor: the list asks for none.
  const DeviceHandle list = drives.Open(0, OpenPurpose::List);
  ASSERT_NE(list, kInvalidHandle);
  EXPECT_TRUE(drives.ReadGeometry(list).has_value());
  EXPECT_FALSE(drives.ReadDescriptor(list).has_value());
  EXPECT_EQ(drives.LastError(), kErrorNoAnswer);
  EXPECT_TRUE(drives.ReadDescriptor(report).has_value());

  // A drive the capture never opened, and a handle the replay never gave out.
  EXPECT_EQ(drives.Open(5, OpenPurpose::Report), kInvalidHandle);
  EXPECT_EQ(drives.LastError(), kErrorNoAnswer);
  const DeviceHandle stranger = report + list + 1;
  EXPECT_FALSE(drives.ReadGeometry(stranger).has_value());
  EXPECT_EQ(drives.LastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(drives.Scsi(stranger, recorded.command).systemError, ERROR_INVALID_HANDLE);
  EXPECT_FALSE(drives.Close(stranger));
  EXPECT_TRUE(drives.Close(report));
  EXPECT_TRUE(drives.Close(list));
  EXPECT_EQ(replay.drives().OpenHandleCount(), 0);

  const std::string cdb = HexBytes(recorded.command.cdb);
  EXPECT_THAT(replay.Missing(),
              ElementsAre("SCSI command " + cdb + " reading " + std::to_string(longer.dataInLength) +
                              " bytes on \\\\.\\PHYSICALDRIVE0 (opened for a report)",
                          "ATA command ec (features 00, count 01, LBA 000001, device a0), PIO data-in of 1 block, "
                          "drive number 1 on \\\\.\\PHYSICALDRIVE0 (opened for a report)",
                          "the descriptor of \\\\.\\PHYSICALDRIVE0 (opened for the drive list)",
                          "opening \\\\.\\PHYSICALDRIVE5 for a report"));
}

TEST(TypedReplay, GivesAnswersInOrderRepeatsTheLastAndSetsTheLastErrorOnlyOnAFailure) {
  Capture capture = NewCapture("test", "0");
  const GeometryAnswer first{sim::Geometry(1, 2, 3, 512), true};
  for (int run = 0; run < 2; ++run) {
    capture.calls.push_back(OpenCall{0, OpenPurpose::Report, 40, 0, std::nullopt});
    if (run == 0) capture.calls.push_back(GeometryCall{40, first, 0});
    if (run == 1) capture.calls.push_back(GeometryCall{40, std::nullopt, 21});
    // A success that found a code left by an earlier call: a replay does not carry it over.
    capture.calls.push_back(DeviceNumberCall{40, 4u, run == 1 ? 21u : 77u});
    capture.calls.push_back(CloseCall{40, true, 0});
  }
  Replay replay(std::move(capture));
  Drives& drives = replay.drives();
  for (const auto& [geometry, error] : {std::pair{std::optional{first}, 0u}, std::pair{std::optional<GeometryAnswer>{}, 21u},
                                        std::pair{std::optional<GeometryAnswer>{}, 21u}}) {
    const DeviceHandle h = drives.Open(0, OpenPurpose::Report);
    EXPECT_EQ(drives.LastError(), 0u) << "an open sets it";
    const auto answer = drives.ReadGeometry(h);
    ASSERT_EQ(answer.has_value(), geometry.has_value());
    if (answer) {
      EXPECT_EQ(answer->geometry.cylinders, 1);
    }
    EXPECT_EQ(drives.LastError(), error);
    EXPECT_EQ(drives.ReadDeviceNumber(h), 4u);
    EXPECT_EQ(drives.LastError(), error) << "a success leaves it";
    EXPECT_TRUE(drives.Close(h));
  }
  EXPECT_THAT(replay.Missing(), IsEmpty());
}

TEST(TypedRecording, ARefusedCommandIsNeitherRecordedNorPassedOn) {
  TestRig rig;
  SetDrives(rig.storage);
  Recording recording(rig.platform, "test", "0");
  Drives& drives = recording.platform().drives;
  const DeviceHandle h = drives.Open(0, OpenPurpose::Report);
  rig.storage.ClearRecords();
  const ScsiResult write = drives.Scsi(h, {{0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0});  // WRITE (10)
  AtaCommand erase;
  erase.registers.command = 0xF4;  // SECURITY ERASE UNIT
  const AtaResult erased = drives.Ata(h, erase);
  EXPECT_EQ(write.systemError, ERROR_INVALID_FUNCTION);
  EXPECT_EQ(erased.systemError, ERROR_INVALID_FUNCTION);
  EXPECT_THAT(rig.storage.Requests(), IsEmpty());
  drives.Close(h);
  const Capture capture = recording.Result({});
  for (const Call& call : capture.calls) EXPECT_FALSE(std::holds_alternative<ScsiCall>(call) || std::holds_alternative<AtaCall>(call));
}

// A capture may come from anyone: the answer it holds to a command that writes is never given,
// and the command fails as the allow list fails it, before the replay looks for an answer.
TEST(TypedReplay, ARefusedCommandIsNotAnsweredFromTheCapture) {
  Capture capture = NewCapture("test", "0");
  capture.calls.push_back(OpenCall{0, OpenPurpose::Report, 40, 0, std::nullopt});
  const ScsiCommand write{{0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 0};
  capture.calls.push_back(ScsiCall{40, write, {CommandCategory::Good, 0, 0, {}, {}, 0}});
  Replay replay(std::move(capture));
  Drives& drives = replay.drives();
  const DeviceHandle h = drives.Open(0, OpenPurpose::Report);
  const ScsiResult result = drives.Scsi(h, write);
  EXPECT_EQ(result.category, CommandCategory::SystemError);
  EXPECT_EQ(result.systemError, ERROR_INVALID_FUNCTION);
  EXPECT_THAT(replay.Missing(), IsEmpty()) << "not even looked for";
}

// A health log recorded with RAE clear (before the program set it) answers the read with RAE set:
// the bit changes the drive's event state, not the log.
TEST(TypedReplay, AHealthLogRecordedWithoutRetainingItsEventStillAnswers) {
  Capture capture = NewCapture("test", "0");
  capture.calls.push_back(OpenCall{0, OpenPurpose::Report, 40, 0, std::nullopt});
  NvmeAdminCommand recorded;
  recorded.opcode = nvme::kAdminGetLogPage;
  recorded.namespaceId = nvme::kAllNamespaces;
  recorded.cdw[0] = 0x007F0002;  // RAE clear
  recorded.dataLength = 512;
  NvmeResult answer;
  answer.category = CommandCategory::Good;
  answer.data = Bytes(512, 0x5A);
  capture.calls.push_back(NvmeCall{40, recorded, answer});
  Replay replay(std::move(capture));
  Drives& drives = replay.drives();
  const DeviceHandle h = drives.Open(0, OpenPurpose::Report);
  NvmeAdminCommand sent = recorded;
  sent.cdw[0] = nvme::GetLogPageDword10(nvme::kLogSmartHealth, nvme::kSmartHealthSize);
  ASSERT_EQ(sent.cdw[0], 0x007F8002u);
  EXPECT_EQ(drives.NvmeAdmin(h, sent).data, answer.data);
  EXPECT_THAT(replay.Missing(), IsEmpty());
}

TEST(TypedReplay, ManyMissingAnswersCostTimeInProportion) {
  constexpr int kDrives = 60000;
  Capture capture = NewCapture("test", "0");
  for (int i = 0; i < kDrives; ++i) capture.calls.push_back(OpenCall{i, OpenPurpose::List, 64 + i, 0, std::nullopt});
  Replay replay(std::move(capture));
  RecordingView view;
  const auto start = std::chrono::steady_clock::now();
  GetPhysicalDrives(replay.platform(), view);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The open after them has no answer: that drive is listed as one that did not open.
  EXPECT_EQ(view.driveLines.size(), static_cast<std::size_t>(kDrives) + 1);
  EXPECT_EQ(replay.Missing().size(), 2u * kDrives + 1) << "each drive's geometry and close, and the open after them";
  EXPECT_LT(seconds, 5.0);
}

TEST(TypedReplay, ACaptureWithoutTheDriveListSaysWhichDrivesItHolds) {
  Capture capture = NewCapture("test", "0");
  capture.calls.push_back(OpenCall{3, OpenPurpose::Report, 40, 0, std::nullopt});
  capture.calls.push_back(OpenCall{5, OpenPurpose::Report, std::nullopt, 2, std::nullopt});
  Replay replay(std::move(capture));
  EXPECT_EQ(replay.drives().HeldDrives(), "this capture holds drive 3 only: use --drive 3");
  EXPECT_EQ(replay.drives().SystemMessage(kErrorNoAnswer),
            "The capture holds no answer for this request. This capture holds drive 3 only: use --drive 3.\r\n");
}

}  // namespace
}  // namespace tolvex::capture::typed
