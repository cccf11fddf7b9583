#include "backends/win32/records/testing/simulated_storage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "backends/win32/records/testing/request_tables.h"

namespace tolvex {
namespace {

TEST(SimulatedStorage, OpensOnlyScriptedDrivesAndCountsHandles) {
  SimulatedStorage s;
  s.SetDrive(0, {});
  s.SetDrive(1, SimulatedStorage::Drive::OpenFails(ERROR_ACCESS_DENIED));
  const auto h = s.CreateFileA("\\\\.\\PHYSICALDRIVE0", 0, 3, OPEN_EXISTING, 0);
  EXPECT_NE(h, kInvalidHandle);
  EXPECT_EQ(s.CreateFileA("\\\\.\\PHYSICALDRIVE1", 0, 3, OPEN_EXISTING, 0), kInvalidHandle);
  EXPECT_EQ(s.GetLastError(), ERROR_ACCESS_DENIED);
  for (const char* path : {"\\\\.\\PHYSICALDRIVE2", "\\\\.\\PHYSICALDRIVE", "\\\\.\\PHYSICALDRIVE0x", "C:"}) {
    EXPECT_EQ(s.CreateFileA(path, 0, 3, OPEN_EXISTING, 0), kInvalidHandle) << path;
    EXPECT_EQ(s.GetLastError(), ERROR_FILE_NOT_FOUND);
  }
  EXPECT_EQ(s.OpenHandleCount(), 1);
  EXPECT_TRUE(s.CloseHandle(h));
  EXPECT_FALSE(s.CloseHandle(h));  // a handle closes once
  EXPECT_EQ(s.OpenHandleCount(), 0);
  EXPECT_EQ(s.ClosedCount(), 1);
}

TEST(SimulatedStorage, ReadsPathsByThePlatformRule) {
  SimulatedStorage s;
  s.SetDrive(3, {});
  for (const char* path : {"\\\\.\\PHYSICALDRIVE3", "\\\\.\\physicaldrive3", "\\\\.\\PhysicalDrive3"}) {
    const auto h = s.CreateFileA(path, 0, 3, OPEN_EXISTING, 0);
    EXPECT_NE(h, kInvalidHandle) << path;
    s.CloseHandle(h);
  }
  EXPECT_EQ(s.CreateFileA("\\\\.\\PHYSICALDRIVE03", 0, 3, OPEN_EXISTING, 0), kInvalidHandle);
  EXPECT_EQ(s.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(s.OpenedIndexes(), (std::vector<int>{3, 3, 3, -1}));
}

// A wide path is read before it is narrowed for the record, so that a character outside ASCII
// cannot become the "?" of "\\?\".
TEST(SimulatedStorage, ReadsAWidePathBeforeNarrowingIt) {
  SimulatedStorage s;
  s.SetDrive(3, {});
  EXPECT_EQ(s.CreateFileW(u"\\\\\u00E9\\PHYSICALDRIVE3", 0, 3, OPEN_EXISTING, 0), kInvalidHandle);
  EXPECT_EQ(s.GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(s.Opens().back().path, "\\\\?\\PHYSICALDRIVE3");
  EXPECT_EQ(s.OpenedIndexes(), (std::vector<int>{-1}));
}

// A successful open sets the last error to 0; other successes leave it; failures set it.
TEST(SimulatedStorage, LastErrorFollowsThePlatformContract) {
  SimulatedStorage s;
  SimulatedStorage::Drive d;
  d.geometry = SimulatedStorage::IoAnswer{true, 0, std::vector<std::uint8_t>(24, 1), std::nullopt};
  s.SetDrive(0, d);
  std::uint8_t out[24];
  std::uint32_t returned = 0;

  EXPECT_EQ(s.CreateFileA("\\\\.\\PHYSICALDRIVE9", 0, 3, OPEN_EXISTING, 0), kInvalidHandle);
  ASSERT_EQ(s.GetLastError(), ERROR_FILE_NOT_FOUND);
  const auto h = s.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", 0, 3, OPEN_EXISTING, 0);
  EXPECT_EQ(s.GetLastError(), ERROR_SUCCESS) << "an older code must not outlive a successful open";

  EXPECT_FALSE(s.DeviceIoControl(h, SMART_RCV_DRIVE_DATA, nullptr, 0, out, 24, &returned));
  EXPECT_EQ(s.GetLastError(), ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(s.DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, 24, &returned));
  EXPECT_TRUE(s.CloseHandle(h));
  EXPECT_EQ(s.GetLastError(), ERROR_INVALID_FUNCTION) << "successes leave the code as it was";

  char text[8];
  EXPECT_EQ(s.FormatMessageA(0x1200, 5, 0, text, sizeof text), 0u);
  EXPECT_EQ(s.GetLastError(), ERROR_MR_MID_NOT_FOUND);
  s.SetMessageText(5, "Access is denied.\r\n");
  EXPECT_EQ(s.FormatMessageA(0x1200, 5, 0, text, sizeof text), 0u);
  EXPECT_EQ(s.GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(SimulatedStorage, RecordsRequestsAndAnswersInPlace) {
  SimulatedStorage s;
  SimulatedStorage::Drive d;
  d.passThrough[0x12] = {true, 0, {1, 2, 3}, 0x02};
  s.SetDrive(0, d);
  const auto h = s.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", 0, 3, OPEN_EXISTING, 0);
  // The process's record: a 44-byte head in 32 bits, the 56-byte form in a 64-bit Windows build.
  constexpr std::uint32_t kHead = sizeof(SCSI_PASS_THROUGH), kData = kHead + 32;
  std::uint8_t record[kData + 512] = {};
  SCSI_PASS_THROUGH head{};
  head.Length = kHead;
  head.CdbLength = 6;
  head.DataIn = SCSI_IOCTL_DATA_IN;
  head.DataTransferLength = 2;
  head.DataBufferOffset = kData;
  head.Cdb[0] = 0x12;
  std::memcpy(record, &head, sizeof head);
  std::uint32_t returned = 0;
  ASSERT_TRUE(s.DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, record, kHead, record, sizeof record, &returned));
  EXPECT_EQ(record[kData], 1);
  EXPECT_EQ(record[kData + 1], 2);
  EXPECT_EQ(record[kData + 2], 0);  // nothing beyond the transfer length
  std::memcpy(&head, record, sizeof head);
  EXPECT_EQ(head.ScsiStatus, 0x02);
  EXPECT_EQ(head.DataTransferLength, 2u);
  ASSERT_EQ(s.Requests().size(), 1u);
  EXPECT_EQ(s.Requests()[0].input.size(), kHead);
  EXPECT_EQ(s.Requests()[0].input[offsetof(SCSI_PASS_THROUGH, Cdb)], 0x12);

  // Unscripted codes and operation codes fail; a closed handle is invalid.
  EXPECT_FALSE(s.DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, record, 24, &returned));
  EXPECT_EQ(s.GetLastError(), ERROR_INVALID_FUNCTION);
  s.CloseHandle(h);
  EXPECT_FALSE(s.DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, record, 24, &returned));
  EXPECT_EQ(s.GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(SimulatedStorage, MessageTextMustFitTheBuffer) {
  SimulatedStorage s;
  s.SetMessageText(5, "Access is denied.\r\n");
  char buffer[256];
  EXPECT_EQ(s.FormatMessageA(0x1200, 5, 0, buffer, 256), 19u);
  EXPECT_STREQ(buffer, "Access is denied.\r\n");
  EXPECT_EQ(s.FormatMessageA(0x1200, 5, 0, buffer, 19), 0u);
  EXPECT_EQ(s.FormatMessageA(0x1200, 6, 0, buffer, 256), 0u);
}

}  // namespace
}  // namespace tolvex

namespace tolvex {
namespace {

// A drive that answers every request it gets, so that only the allow list stands between a
// request and its answer.
SimulatedStorage AnswersEverything() {
  SimulatedStorage s;
  SimulatedStorage::Drive d;
  const SimulatedStorage::IoAnswer answer{true, 0, std::vector<std::uint8_t>(24, 1), std::nullopt};
  d.geometry = d.descriptor = d.deviceNumber = d.smart = answer;
  for (int op = 0; op < 256; ++op) d.passThrough[static_cast<std::uint8_t>(op)] = {true, 0, {1, 2, 3}, 0};
  s.SetDrive(0, d);
  return s;
}

TEST(SimulatedStorageAllowList, RefusedRequestsFailBeforeTheDriveSeesThem) {
  SimulatedStorage s = AnswersEverything();
  const auto h = s.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  for (auto r : request_tables::RefusedRequests()) {
    std::vector<std::uint8_t> out(r.outLength + 1, 0xEE);
    std::uint32_t returned = 99;
    EXPECT_FALSE(s.DeviceIoControl(h, r.controlCode, r.input.empty() ? nullptr : r.input.data(),
                                   static_cast<std::uint32_t>(r.input.size()), out.data(), r.outLength, &returned))
        << r.name;
    EXPECT_EQ(s.GetLastError(), ERROR_INVALID_FUNCTION) << r.name;
    EXPECT_EQ(returned, 0u) << r.name;
    EXPECT_EQ(out, std::vector<std::uint8_t>(r.outLength + 1, 0xEE)) << r.name;
  }
  EXPECT_TRUE(s.Requests().empty());

  const auto admitted = request_tables::AdmittedRequests();
  for (auto r : admitted) {
    std::vector<std::uint8_t> out(r.outLength, 0);
    std::uint32_t returned = 0;
    s.DeviceIoControl(h, r.controlCode, r.input.empty() ? nullptr : r.input.data(),
                      static_cast<std::uint32_t>(r.input.size()), out.data(), r.outLength, &returned);
    ASSERT_FALSE(s.Requests().empty()) << r.name;
    EXPECT_EQ(s.Requests().back().input, r.input) << r.name;
  }
  EXPECT_EQ(s.Requests().size(), admitted.size());
}

TEST(SimulatedStorageAllowList, ANullCountIsRefusedNotWrittenThrough) {
  SimulatedStorage s = AnswersEverything();
  const auto h = s.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", 0, 3, OPEN_EXISTING, 0);
  DISK_GEOMETRY g{};
  EXPECT_FALSE(s.DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g, nullptr));
  EXPECT_EQ(s.GetLastError(), ERROR_INVALID_PARAMETER);
  std::uint32_t returned = 7;
  EXPECT_FALSE(s.DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, nullptr, sizeof g, &returned));
  EXPECT_EQ(s.GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(returned, 0u);
  EXPECT_TRUE(s.Requests().empty());
}

}  // namespace
}  // namespace tolvex
