// The real kernel32 backend, run under Wine (or Windows): Wine presents \\.\PHYSICALDRIVE0.
#include "backends/win32/records/pass_through.h"
#include "backends/win32/records/protocol_query.h"
#include "backends/win32/win32_storage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inventory/inventory.h"
#include "testing/recording_view.h"
#include "report/report.h"
#include "backends/win32/records/testing/request_tables.h"
#include "backends/win32/win32_text.h"
#include "text/utf8.h"

#include <windows.h>
#include <winioctl.h>

namespace tolvex {
namespace {

// Passes every call to the real backend and remembers what happened to the handles.
class WatchedStorage final : public StorageControl {
 public:
  struct Open {
    std::string path;
    DeviceHandle handle;
    std::uint32_t error;
  };
  Win32Storage real;
  std::vector<Open> opens;
  std::vector<DeviceHandle> closed;
  std::vector<DeviceHandle> failedCloses;
  std::vector<std::uint32_t> controlCodes;

  DeviceHandle CreateFileA(const std::string& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t disposition, std::uint32_t flags) override {
    DeviceHandle h = real.CreateFileA(path, access, share, disposition, flags);
    opens.push_back({path, h, real.GetLastError()});
    return h;
  }
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t disposition, std::uint32_t flags) override {
    DeviceHandle h = real.CreateFileW(path, access, share, disposition, flags);
    opens.push_back({ToUtf8(path), h, real.GetLastError()});
    return h;
  }
  bool CloseHandle(DeviceHandle handle) override {
    bool ok = real.CloseHandle(handle);
    (ok ? closed : failedCloses).push_back(handle);
    return ok;
  }
  std::u16string DosDeviceNames() override { return real.DosDeviceNames(); }
  std::uint32_t GetLastError() const override { return real.GetLastError(); }
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t id, std::uint32_t language,
                               char* buffer, std::uint32_t size) override {
    return real.FormatMessageA(flags, id, language, buffer, size);
  }

 private:
  bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                           void* out, std::uint32_t outLength, std::uint32_t& bytesReturned) override {
    controlCodes.push_back(code);
    return real.DeviceIoControl(handle, code, in, inLength, out, outLength, &bytesReturned);
  }
  void SetLastError(std::uint32_t code) override { SetLastErrorOf(real, code); }
};

struct RealBackend : ::testing::Test {
  WatchedStorage storage;
  Win32AnsiCodec ansi;
  Win32NumberFormat numbers;
  Platform platform{storage, ansi, numbers};
};

TEST_F(RealBackend, EnumerationListsDriveZeroAndOpensOneNumberPastTheLast) {
  RecordingView view;
  GetPhysicalDrives(platform, view);

  ASSERT_FALSE(view.driveLines.empty());
  EXPECT_TRUE(view.boxes.empty());
  for (std::size_t i = 0; i < view.driveLines.size(); ++i) {
    const std::string line = ToUtf8(view.driveLines[i]);
    const std::string prefix = "\\\\.\\PHYSICALDRIVE" + std::to_string(i) + " : ";
    EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "GB") << line;
  }
  // One open per listed drive, then the one that ended the list with "file not found": the
  // system's device names say which is the highest drive (a removed disk leaves its number free).
  ASSERT_TRUE(storage.KnownDriveCount());
  ASSERT_EQ(storage.opens.size(), view.driveLines.size() + 1);
  for (std::size_t i = view.driveLines.size(); i < storage.opens.size(); ++i) {
    EXPECT_EQ(storage.opens[i].handle, kInvalidHandle);
    EXPECT_EQ(storage.opens[i].error, static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(storage.opens[i].path, "\\\\.\\PHYSICALDRIVE" + std::to_string(i));
  }
  // Every handle that opened was closed, and closed for real.
  ASSERT_EQ(storage.closed.size(), view.driveLines.size());
  EXPECT_TRUE(storage.failedCloses.empty());
  for (std::size_t i = 0; i < storage.closed.size(); ++i)
    EXPECT_EQ(storage.closed[i], storage.opens[i].handle);
}

TEST_F(RealBackend, ReportOnDriveZeroRunsToTheEndAndClosesItsHandle) {
  RecordingView panel;
  DriveReport report = ReportDrive(platform, 0, panel);

  ASSERT_TRUE(report.opened) << "open failed with " << report.openError;
  ASSERT_EQ(storage.opens.size(), 1u);
  EXPECT_EQ(storage.opens[0].path, "\\\\.\\PHYSICALDRIVE0");
  ASSERT_EQ(storage.closed.size(), 1u);
  EXPECT_EQ(storage.closed[0], storage.opens[0].handle);
  EXPECT_FALSE(report.closeFailed);
  // Whatever Wine answers, the geometry and the descriptor were asked for, and the report printed.
  ASSERT_GE(storage.controlCodes.size(), 2u);
  EXPECT_EQ(storage.controlCodes[0], static_cast<std::uint32_t>(IOCTL_DISK_GET_DRIVE_GEOMETRY));
  EXPECT_EQ(storage.controlCodes[1], static_cast<std::uint32_t>(IOCTL_STORAGE_QUERY_PROPERTY));
  EXPECT_FALSE(panel.outputLines.empty());
  // The handle is gone: closing it again is refused by the system.
  EXPECT_FALSE(storage.real.CloseHandle(storage.opens[0].handle));
  EXPECT_EQ(storage.real.GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
}

TEST(Win32Storage, FailuresCarryTheSystemErrorCode) {
  Win32Storage storage;
  EXPECT_EQ(storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE4000", 0, 3, 3, 0), kInvalidHandle);
  EXPECT_EQ(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

  EXPECT_EQ(storage.CreateFileA("\\\\.\\PHYSICALDRIVE4001", 0, 3, 3, 0), kInvalidHandle);
  EXPECT_EQ(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));

  // A handle value that names nothing.
  std::uint8_t out[24] = {};
  std::uint32_t returned = 0xFFFF;
  EXPECT_FALSE(storage.DeviceIoControl(0x7FF0, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, 24,
                                       &returned));
  EXPECT_EQ(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(returned, 0u);  // always written
}

TEST(Win32Storage, KeepsTheCodeOfItsOwnLastCall) {
  Win32Storage storage;
  ASSERT_EQ(storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE4000", 0, 3, 3, 0), kInvalidHandle);
  // Other calls of the program in between do not change what the storage reports.
  ::SetLastError(ERROR_GEN_FAILURE);
  EXPECT_EQ(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
}

// The system's own rule: a successful open sets 0, a successful request leaves the code alone.
// The storage keeps the code of its latest open or failure, not whatever the thread holds later.
TEST(Win32Storage, LastErrorIsSetByOpensAndFailuresOnly) {
  Win32Storage storage;
  ::SetLastError(1234);
  const DeviceHandle h = storage.CreateFileA("\\\\.\\PHYSICALDRIVE0", 0, 3, 3, 0);
  ASSERT_NE(h, kInvalidHandle);
  EXPECT_EQ(storage.GetLastError(), 0u);
  EXPECT_EQ(::GetLastError(), 0u);  // the thread's own value too, as after an open on Windows

  std::uint8_t out[24] = {};
  std::uint32_t returned = 0;
  // A request on a handle value that names nothing fails.
  EXPECT_FALSE(storage.DeviceIoControl(0x7FF0, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, 24, &returned));
  const std::uint32_t failure = storage.GetLastError();
  EXPECT_EQ(failure, static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
  ::SetLastError(1234);  // some other call of the program
  EXPECT_TRUE(storage.DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, 24, &returned));
  EXPECT_EQ(storage.GetLastError(), failure);
  EXPECT_TRUE(storage.CloseHandle(h));
  EXPECT_EQ(storage.GetLastError(), failure);
}

TEST(Win32Storage, FormatMessageGivesTheSystemTextOrNothing) {
  Win32Storage storage;
  char buffer[256];
  std::uint32_t n = storage.FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                           ERROR_ACCESS_DENIED, 0, buffer, 256);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(buffer).size(), n);  // the count leaves out the terminating zero
  EXPECT_EQ(buffer[n - 1], '\n');            // the system's own line break stays

  EXPECT_EQ(storage.FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   0x2000FFFF, 0, buffer, 256),
            0u);
  // A text that does not fit gives nothing.
  EXPECT_EQ(storage.FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   ERROR_ACCESS_DENIED, 0, buffer, 4),
            0u);
}

// Wine answers the extended geometry of its drive 0, a reading request the program does not send:
// through the backend it fails with the allow list's code, so the request never reached the
// system. The refused table fails the same way, without a byte of output; an admitted
// pass-through does reach the system, which answers it with its own code.
TEST(Win32Storage, OnlyAdmittedRequestsReachTheSystem) {
  Win32Storage storage;
  const DeviceHandle h = storage.CreateFileA("\\\\.\\PHYSICALDRIVE0", 0, 3, 3, 0);
  ASSERT_NE(h, kInvalidHandle);
  const auto geometryEx = request_tables::Refused("IOCTL_DISK_GET_DRIVE_GEOMETRY_EX");
  std::uint8_t out[256] = {};
  DWORD direct = 0;
  ASSERT_TRUE(::DeviceIoControl(reinterpret_cast<HANDLE>(h), geometryEx.controlCode, nullptr, 0, out, sizeof out,
                                &direct, nullptr));
  std::uint32_t returned = 99;
  EXPECT_FALSE(storage.DeviceIoControl(h, geometryEx.controlCode, nullptr, 0, out, sizeof out, &returned));
  EXPECT_EQ(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_FUNCTION));
  EXPECT_EQ(returned, 0u);

  for (auto r : request_tables::RefusedRequests()) {
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(r.outLength, r.input.size()) + 1, 0xEE);
    std::copy(r.input.begin(), r.input.end(), buffer.begin());
    const auto before = buffer;
    returned = 99;
    EXPECT_FALSE(storage.DeviceIoControl(h, r.controlCode, r.input.empty() ? nullptr : buffer.data(),
                                         static_cast<std::uint32_t>(r.input.size()),
                                         r.outLength == 0 ? nullptr : buffer.data(), r.outLength, &returned))
        << r.name;
    EXPECT_EQ(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_FUNCTION)) << r.name;
    EXPECT_EQ(returned, 0u) << r.name;
    EXPECT_EQ(buffer, before) << r.name;
  }

  auto inquiry = MakeInquiryRequest<PassThroughBuffers>();
  storage.DeviceIoControl(h, IOCTL_SCSI_PASS_THROUGH, &inquiry, inquiry.spt.Length, &inquiry, sizeof inquiry,
                          &returned);
  EXPECT_NE(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_FUNCTION));

  EXPECT_FALSE(storage.DeviceIoControl(h, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, out, 24, nullptr));
  EXPECT_EQ(storage.GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(storage.CloseHandle(h));
}

// The health log query keeps the asynchronous event with the SDK's own RetainAsynEvent bit.
TEST(SdkRecords, TheHealthLogQueryRetainsTheEventAsTheSdkSetsIt) {
  ::STORAGE_PROTOCOL_DATA_SUBVALUE_GET_LOG_PAGE retain{};
  retain.RetainAsynEvent = 1;
  EXPECT_EQ(MakeNvmeHealthLogQuery().ProtocolSpecific.ProtocolDataRequestSubValue4, retain.AsUlong);
}

}  // namespace
}  // namespace tolvex
