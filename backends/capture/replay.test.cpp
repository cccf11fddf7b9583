// Recording a run through the core and answering it again: what the core shows must not change,
// whoever answers, in which process width, and with which text services the recording machine had.
#include "backends/capture/replay.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "backends/win32/records/pass_through.h"

#include <chrono>

#include "backends/capture/capture_file.h"
#include "backends/capture/hostile_shapes.test.h"
#include "backends/capture/pass_through_width.h"
#include "backends/capture/recording.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "backends/win32/records/testing/request_tables.h"
#include "backends/win32/records/testing/scripted_records.h"
#include "testing/test_rig.h"
#include "text/utf8.h"

namespace tolvex::capture {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Everything the core showed for the list and a report of each listed drive.
struct Shown {
  std::vector<Text> driveLines, boxes;
  std::vector<std::vector<Text>> reports;
  bool operator==(const Shown&) const = default;
};

Shown ShowAll(const Platform& platform) {
  RecordingView view;
  Shown shown;
  const auto listed = GetPhysicalDrives(platform, view);
  for (const ListedDrive& drive : listed) {
    view.ClearOutput();
    ReportDrive(platform, drive.index, view);
    shown.reports.push_back(view.outputLines);
  }
  shown.driveLines = view.driveLines;
  for (const auto& box : view.boxes) shown.boxes.push_back(box.text);
  return shown;
}

// A code page other than Windows-1252 for the byte 0x82, as an OEM-style system might have: a
// replay that fell back to its own code page would show another character.
class OtherCodePage final : public AnsiCodec {
 public:
  Text ToText(std::span<const std::uint8_t> bytes) const override {
    Text text;
    for (std::uint8_t b : bytes) text.push_back(b == 0x82 ? u'\u00E9' : static_cast<char16_t>(b));
    return text;
  }
  std::string FromText(const Text& text) const override { return inner_.FromText(text); }

 private:
  Windows1252Codec inner_;
};

NumberStyle German() { return NumberStyle{u",", u".", {3}, true, 1}; }

// Three drives of three kinds; the fixed USB drive's close fails, and drive 3 refuses to open,
// which shows a message box.
void ScriptMachine(SimulatedStorage& storage) {
  storage.SetDrive(0, records_sim::SataDisk("Model \x82 One", "ALPHA0001", "A1.0", 0, sim::Geometry(121601, 255, 63, 512)));
  storage.SetDrive(1, records_sim::UsbDrive(true, "Kingdom", "Flash Stick", "1.00", "USBREM03", sim::Geometry(1024, 64, 32, 512)));
  auto fixed = records_sim::UsbDrive(false, "Bridge", "Disk Box", "2.1", "USBFIX04", sim::Geometry(2000, 255, 63, 4096));
  fixed.closeFails = true;
  storage.SetDrive(2, fixed);
  storage.SetDrive(3, SimulatedStorage::Drive::OpenFails(ERROR_ACCESS_DENIED));
  storage.SetMessageText(ERROR_ACCESS_DENIED, "Access is denied.\r\n");
}

struct RecordedRun {
  Capture capture;
  Shown shown;
};

RecordedRun RecordMachine() {
  SimulatedStorage drives;
  ScriptMachine(drives);
  const OtherCodePage ansi;
  const StyledNumberFormat numbers(German());
  Recorder recorder(NewCapture("test", "0"));
  RecordingStorage storage(drives, recorder);
  RecordingAnsiCodec recordingAnsi(ansi, recorder);
  RecordingNumberFormat recordingNumbers(numbers, recorder);
  const Shown shown = ShowAll({storage, recordingAnsi, recordingNumbers});
  return {recorder.capture(), shown};
}

TEST(Replay, ShowsWhatTheRecordedRunShowedThroughTheFile) {
  SimulatedStorage plain;
  ScriptMachine(plain);
  const OtherCodePage ansi;
  const StyledNumberFormat numbers(German());
  const Shown unrecorded = ShowAll({plain, ansi, numbers});

  const RecordedRun run = RecordMachine();
  EXPECT_EQ(run.shown, unrecorded) << "recording changed what the core saw";

  LoadResult loaded = ParseCapture(WriteCapture(run.capture));
  ASSERT_TRUE(loaded.capture) << loaded.error;
  Replay replay(std::move(*loaded.capture));
  const Shown replayed = ShowAll(replay.platform());
  EXPECT_EQ(replayed, run.shown);
  EXPECT_THAT(replay.Missing(), IsEmpty());
  EXPECT_EQ(replay.storage().OpenHandleCount(), 0);

  // The recording machine's code page and number style travelled with the capture.
  ASSERT_EQ(replayed.reports.size(), 4u);
  EXPECT_THAT(replayed.reports[0], ::testing::Contains(Text(u"Product ID : Model \u00E9 One")));
  EXPECT_EQ(replayed.driveLines[0], u"\\\\.\\PHYSICALDRIVE0 : 931,51GB");
  EXPECT_THAT(replayed.reports[2], ::testing::Contains(Text(u"Failed to close device.")));
  EXPECT_THAT(replayed.reports[3], ElementsAre(Text(u"CreateFile failed with error: 0x5")));
  ASSERT_EQ(replayed.boxes.size(), 1u);
  EXPECT_THAT(ToUtf8(replayed.boxes[0]), HasSubstr("Access is denied."));
}

TEST(Replay, RecordsEachCallAsItWasMade) {
  const Capture capture = RecordMachine().capture;
  ASSERT_FALSE(capture.calls.empty());
  const auto& first = std::get<OpenCall>(capture.calls.front());
  EXPECT_FALSE(first.wide);
  EXPECT_EQ(first.path, u"\\\\.\\PHYSICALDRIVE0");

  std::vector<const IoCall*> passThrough;
  const CloseCall* failedClose = nullptr;
  const MessageCall* message = nullptr;
  for (const Call& call : capture.calls) {
    if (const auto* io = std::get_if<IoCall>(&call); io && io->controlCode == IOCTL_SCSI_PASS_THROUGH)
      passThrough.push_back(io);
    if (const auto* c = std::get_if<CloseCall>(&call); c && !c->ok) failedClose = c;
    if (const auto* m = std::get_if<MessageCall>(&call)) message = m;
  }
  // The record is answered in place; the input is what was sent, not what came back.
  ASSERT_FALSE(passThrough.empty());
  const auto request = MakeAtaIdentifyRequest<PassThroughBuffers>();
  const auto* sent = reinterpret_cast<const std::uint8_t*>(&request);
  EXPECT_EQ(*passThrough.front()->input, Bytes(sent, sent + sizeof request.spt));
  EXPECT_EQ(passThrough.front()->outLength, sizeof(PassThroughBuffers));
  EXPECT_TRUE(passThrough.front()->ok);
  EXPECT_EQ(passThrough.front()->output.size(), passThrough.front()->bytesReturned);
  // A USB bridge without ATA PASS-THROUGH: failed, with its code.
  const auto failed = std::find_if(passThrough.begin(), passThrough.end(), [](const IoCall* io) { return !io->ok; });
  ASSERT_NE(failed, passThrough.end());
  EXPECT_EQ((*failed)->lastError, ERROR_INVALID_FUNCTION);

  ASSERT_NE(failedClose, nullptr);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->messageId, ERROR_ACCESS_DENIED);
  EXPECT_EQ(message->text, "Access is denied.\r\n");
  EXPECT_EQ(message->result, message->text.size());
}

// A capture of one drive, written by hand: an open, two geometry answers and a close.
Capture OneDrive(const Bytes& first, const Bytes& second) {
  Capture capture = NewCapture("test", "0");
  const auto geometry = [](const Bytes& answer) {
    return IoCall{0x40, IOCTL_DISK_GET_DRIVE_GEOMETRY, std::nullopt, 0, 24, true, answer,
                  static_cast<std::uint32_t>(answer.size()), 0};
  };
  capture.calls = {OpenCall{true, u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, 0x40, 0},
                   geometry(first), geometry(second), CloseCall{0x40, true, 0}};
  return capture;
}

TEST(Replay, GivesAnswersInOrderAndRepeatsTheLast) {
  Replay replay(OneDrive(Bytes(24, 1), Bytes(24, 2)));
  StorageControl& storage = replay.storage();
  for (int round = 0; round < 2; ++round) {
    const DeviceHandle handle = storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
    ASSERT_NE(handle, kInvalidHandle);
    std::vector<int> firstBytes;
    for (int i = 0; i < 3; ++i) {
      std::uint8_t out[24] = {};
      std::uint32_t returned = 0;
      EXPECT_TRUE(storage.DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, 24, &returned));
      EXPECT_EQ(returned, 24u);
      firstBytes.push_back(out[0]);
    }
    EXPECT_THAT(firstBytes, round == 0 ? ElementsAre(1, 2, 2) : ElementsAre(2, 2, 2));
    EXPECT_TRUE(storage.CloseHandle(handle));
  }
  EXPECT_THAT(replay.Missing(), IsEmpty());
}

TEST(Replay, AFailureRecordedWithoutOutputLeavesTheBufferAsItWas) {
  Capture capture = NewCapture("test", "0");
  capture.calls = {OpenCall{true, u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0, 0x40, 0},
                   IoCall{0x40, IOCTL_DISK_GET_DRIVE_GEOMETRY, std::nullopt, 0, 24, false, {}, 0, ERROR_NOT_READY},
                   CloseCall{0x40, true, 0}};
  Replay replay(std::move(capture));
  StorageControl& storage = replay.storage();
  const DeviceHandle handle = storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  ASSERT_NE(handle, kInvalidHandle);
  std::uint8_t out[24];
  std::fill(std::begin(out), std::end(out), std::uint8_t{0xEE});
  std::uint32_t returned = 99;
  EXPECT_FALSE(storage.DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, 24, &returned));
  EXPECT_EQ(storage.GetLastError(), ERROR_NOT_READY);
  EXPECT_EQ(returned, 0u);
  EXPECT_THAT(out, ::testing::Each(0xEE));
  EXPECT_TRUE(storage.CloseHandle(handle));
}

TEST(Replay, ARequestWithoutAnAnswerFailsWithItsOwnCodeAndIsNamed) {
  Replay replay(RecordMachine().capture);
  const Platform& platform = replay.platform();
  StorageControl& storage = replay.storage();

  // A drive the recorded run never opened.
  RecordingView view;
  const DriveReport report = ReportDrive(platform, 7, view);
  EXPECT_FALSE(report.opened);
  EXPECT_EQ(report.openError, kErrorNoAnswer);
  EXPECT_EQ(GetSystemErrorText(platform, kErrorNoAnswer), FromUtf8(kNoAnswerText));

  // A request the recorded run sent with other bytes: an INQUIRY for 36 bytes instead of 192.
  const DeviceHandle handle = storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE1", GENERIC_READ | GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  ASSERT_NE(handle, kInvalidHandle);
  auto inquiry = MakePassThroughBuffers<PassThroughBuffers>(6, 36);
  inquiry.spt.Cdb[0] = 0x12;
  inquiry.spt.Cdb[4] = 36;
  std::uint32_t returned = 99;
  EXPECT_FALSE(storage.DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH, &inquiry, inquiry.spt.Length, &inquiry,
                                       sizeof inquiry, &returned));
  EXPECT_EQ(storage.GetLastError(), kErrorNoAnswer);
  EXPECT_EQ(returned, 0u);

  // A handle the replay never gave out is the caller's mistake, not a gap in the capture.
  EXPECT_FALSE(storage.DeviceIoControl(0x7777, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &returned, 4, &returned));
  EXPECT_EQ(storage.GetLastError(), ERROR_INVALID_HANDLE);

  // A request of a big buffer is named by an excerpt of it: a line of 8 KiB in hexadecimal helps nobody.
  std::vector<std::uint8_t> big(8192, 0);  // a standard query of the device descriptor
  EXPECT_FALSE(storage.DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, big.data(),
                                       static_cast<std::uint32_t>(big.size()), big.data(),
                                       static_cast<std::uint32_t>(big.size()), &returned));
  EXPECT_EQ(storage.GetLastError(), kErrorNoAnswer);

  ASSERT_EQ(replay.Missing().size(), 3u);
  EXPECT_THAT(replay.Missing()[0], HasSubstr("CreateFileW \\\\.\\PHYSICALDRIVE7"));
  EXPECT_THAT(replay.Missing()[1], HasSubstr("DeviceIoControl on \\\\.\\PHYSICALDRIVE1: control code 0x0004D004"));
  EXPECT_THAT(replay.Missing()[1], HasSubstr("output buffer of " + std::to_string(sizeof inquiry) + " bytes"));
  EXPECT_THAT(replay.Missing()[2], HasSubstr("8192 input bytes " + std::string(2 * kExcerptBytes, '0') + "... (8192 bytes), output buffer of 8192 bytes"));
  EXPECT_LT(replay.Missing()[2].size(), 2 * kExcerptBytes + 160);
  EXPECT_TRUE(storage.CloseHandle(handle));
}

// A stranger's capture of many drives whose every request lacks its answer: each is named once,
// and the replay takes time in proportion to the capture (the list of missing requests used to be
// searched from the start for each new one: 60,000 drives took 26 s).
TEST(Replay, ManyMissingAnswersCostTimeInProportion) {
  constexpr int kDrives = 60000;
  Capture capture = NewCapture("test", "0");
  for (int i = 0; i < kDrives; ++i)
    capture.calls.push_back(OpenCall{false, NarrowToText(ToUtf8(DevicePath(i))), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     OPEN_EXISTING, 0, 64 + i, 0});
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

#if !defined(_WIN32)

// A stranger's capture of one long path and many requests on its handle that differ only in their
// output length: the replay holds the path once, not once for each request (2,000 copies of a path
// of 1 MiB took 4 GB; the file refuses such a path, the replay's tables must not depend on it).
TEST(Replay, APathIsHeldOnceHoweverManyRequestsNameIt) {
  if (!kAddressLimitWorks) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
  const std::string ended = RunWithAddressSpaceLimit("replay", 256u << 20, [] {
    constexpr int kRequests = 2000;
    const Text path(1 << 20, u'A');
    Replay replay(OnePathManyRequests(path, kRequests));
    StorageControl& storage = replay.storage();
    const DeviceHandle handle = storage.CreateFileA(std::string(path.begin(), path.end()), 0, 3, 3, 0);
    std::uint8_t out[24 + kRequests - 1] = {};  // the last request's buffer
    std::uint32_t returned = 0;
    const bool ok = storage.DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, sizeof out, &returned);
    return ok && returned == 1 && out[0] == static_cast<std::uint8_t>(kRequests - 1) && storage.CloseHandle(handle) ? 0 : 3;
  });
  EXPECT_EQ(ended, "exit 0") << "3: the request went unanswered, signal 6: memory ran out";
}

#endif

// A capture made before every capture walked the drive list: the list cannot be replayed, and the
// replay's text for the missing answer says what the capture does hold.
TEST(Replay, ACaptureWithoutTheDriveListSaysWhichDrivesItHolds) {
  const struct {
    std::vector<int> drives;
    const char* text;
  } cases[] = {
      {{3}, "The capture holds no answer for this request. This capture holds drive 3 only: use --drive 3.\r\n"},
      {{1, 3, 12},
       "The capture holds no answer for this request. This capture holds drives 1, 3 and 12 only: use --drive 1, "
       "--drive 3 or --drive 12.\r\n"},
  };
  for (const auto& c : cases) {
    Capture capture = NewCapture("test", "0");
    for (int drive : c.drives)
      capture.calls.push_back(OpenCall{true, DevicePath(drive), GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0, 64, 0});
    Replay replay(std::move(capture));
    RecordingView view;
    // Drive 0 is asked, as every walk asks it, and the walk ends there: it is all the capture's
    // walk reached.
    const auto listed = GetPhysicalDrives(replay.platform(), view);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].openError, kErrorNoAnswer);
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(ToUtf8(view.boxes[0].text),
              std::string("GetPhysicalDrives error:\r\n") + c.text + "\\\\.\\PHYSICALDRIVE0: error 0x20000001");
  }
}

TEST(PassThroughWidth, MovesTheHeadAndTheAreasBehindIt) {
  auto request = MakeInquiryRequest<PassThroughBuffers32>();
  request.DataBuffer[0] = 0x5A;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&request);
  const auto wide = ConvertPassThroughRecord({bytes, sizeof request}, 32, 64);
  ASSERT_TRUE(wide);
  ASSERT_EQ(wide->size(), sizeof(PassThroughBuffers64));
  PassThroughBuffers64 moved;
  std::memcpy(&moved, wide->data(), sizeof moved);
  const auto expected = MakeInquiryRequest<PassThroughBuffers64>();
  EXPECT_EQ(moved.spt.Length, 56);
  EXPECT_EQ(moved.spt.DataBufferOffset, expected.spt.DataBufferOffset);
  EXPECT_EQ(moved.spt.SenseInfoOffset, expected.spt.SenseInfoOffset);
  EXPECT_EQ(moved.spt.DataTransferLength, 192u);
  EXPECT_EQ(std::memcmp(moved.spt.Cdb, expected.spt.Cdb, sizeof moved.spt.Cdb), 0);
  EXPECT_EQ(moved.DataBuffer[0], 0x5A);

  const auto back = ConvertPassThroughRecord(*wide, 64, 32);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, Bytes(bytes, bytes + sizeof request));
  EXPECT_FALSE(ConvertPassThroughRecord({bytes, 43}, 32, 64)) << "a record shorter than its head";
}

TEST(Replay, AnswersAPassThroughRecordedInTheOtherProcessWidth) {
  const RecordedRun run = RecordMachine();
  // The same run as a process of the other width would have recorded it.
  Capture other = run.capture;
  const int bits = ThisProcessPassThroughBits(), otherBits = bits == 64 ? 32 : 64;
  const auto grow = [&](std::uint32_t length) {
    return length >= PassThroughHeadSize(bits) ? length - PassThroughHeadSize(bits) + PassThroughHeadSize(otherBits)
                                               : length;
  };
  other.passThroughBits = otherBits;
  int moved = 0;
  for (Call& call : other.calls) {
    auto* io = std::get_if<IoCall>(&call);
    if (io == nullptr || io->controlCode != IOCTL_SCSI_PASS_THROUGH) continue;
    io->input = *ConvertPassThroughRecord(*io->input, bits, otherBits);
    io->inLength = static_cast<std::uint32_t>(io->input->size());
    io->outLength = grow(io->outLength);
    if (!io->output.empty()) io->output = *ConvertPassThroughRecord(io->output, bits, otherBits);
    io->bytesReturned = grow(io->bytesReturned);
    ++moved;
  }
  ASSERT_GT(moved, 0);
  Replay replay(std::move(other));
  EXPECT_EQ(ShowAll(replay.platform()), run.shown);
  EXPECT_THAT(replay.Missing(), IsEmpty());
}

// --- allow list ------------------------------------------------------------------------------------

const char16_t kDrive0[] = u"\\\\.\\PHYSICALDRIVE0";

// A recording over a drive that answers every request: a refused request is neither passed on
// nor noted in the capture.
TEST(RecordingAllowList, RefusesBeforeRecordingOrPassingOn) {
  SimulatedStorage drives;
  SimulatedStorage::Drive d;
  for (int op = 0; op < 256; ++op) d.passThrough[static_cast<std::uint8_t>(op)] = {true, 0, {1, 2, 3}, 0};
  d.smart = SimulatedStorage::IoAnswer{true, 0, Bytes(528, 1), std::nullopt};
  drives.SetDrive(0, d);
  Recorder recorder(NewCapture("test", "0"));
  RecordingStorage recording(drives, recorder);
  const DeviceHandle h = recording.CreateFileW(kDrive0, GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  const std::size_t calls = recorder.capture().calls.size();
  for (auto r : request_tables::RefusedRequests()) {
    Bytes out(r.outLength, 0xEE);
    std::uint32_t returned = 99;
    EXPECT_FALSE(recording.DeviceIoControl(h, r.controlCode, r.input.empty() ? nullptr : r.input.data(),
                                           static_cast<std::uint32_t>(r.input.size()), out.data(), r.outLength,
                                           &returned))
        << r.name;
    EXPECT_EQ(recording.GetLastError(), ERROR_INVALID_FUNCTION) << r.name;
    EXPECT_EQ(returned, 0u) << r.name;
  }
  EXPECT_TRUE(drives.Requests().empty());
  EXPECT_EQ(recorder.capture().calls.size(), calls);
}

// A hand-made capture that holds a successful answer to FORMAT UNIT, as a hostile file might: the
// replay refuses the request rather than answering it.
TEST(ReplayAllowList, RefusesARequestTheCaptureHoldsAnAnswerFor) {
  const auto format = request_tables::Refused("FORMAT UNIT");
  Capture capture = NewCapture("test", "0");
  capture.calls.push_back(OpenCall{true, kDrive0, GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0, 0x40, 0});
  IoCall answer;
  answer.handle = 0x40;
  answer.controlCode = format.controlCode;
  answer.input = format.input;
  answer.inLength = static_cast<std::uint32_t>(format.input.size());
  answer.outLength = format.outLength;
  answer.ok = true;
  answer.output = Bytes(format.outLength, 0x5A);
  answer.bytesReturned = format.outLength;
  capture.calls.push_back(answer);
  // The same request through the replay's answer table: it would be answered without the list.
  Replay replay(std::move(capture));
  ReplayStorage& storage = replay.storage();
  const DeviceHandle h = storage.CreateFileW(kDrive0, GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  ASSERT_NE(h, kInvalidHandle);
  Bytes record = format.input;
  record.resize(format.outLength, 0);
  const Bytes before = record;
  std::uint32_t returned = 99;
  EXPECT_FALSE(storage.DeviceIoControl(h, format.controlCode, record.data(), answer.inLength, record.data(),
                                       format.outLength, &returned));
  EXPECT_EQ(storage.GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(returned, 0u);
  EXPECT_EQ(record, before);
  EXPECT_THAT(replay.Missing(), IsEmpty());
}

TEST(ReplayAllowList, ANullCountIsRefused) {
  Capture capture = NewCapture("test", "0");
  capture.calls.push_back(OpenCall{true, kDrive0, 0, 3, OPEN_EXISTING, 0, 0x40, 0});
  Replay replay(std::move(capture));
  const DeviceHandle h = replay.storage().CreateFileW(kDrive0, 0, 3, OPEN_EXISTING, 0);
  DISK_GEOMETRY g{};
  EXPECT_FALSE(replay.storage().DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, nullptr));
  EXPECT_EQ(replay.storage().GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_THAT(replay.Missing(), IsEmpty());
}

}  // namespace
}  // namespace tolvex::capture
