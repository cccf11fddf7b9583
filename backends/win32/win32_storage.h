// The storage interface on the real Windows device calls of kernel32.
#pragma once

#include "backends/win32/records/storage_control.h"

namespace tolvex {

class Win32Storage final : public StorageControl {
 public:
  DeviceHandle CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  bool CloseHandle(DeviceHandle handle) override;
  std::u16string DosDeviceNames() override;
  // The thread's last error as it stood right after this object's latest open or failed call (a
  // successful CreateFile sets it to 0 itself), so that nothing the caller does in between
  // (drawing a line, say) can overwrite it.
  std::uint32_t GetLastError() const override { return lastError_; }
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t messageId, std::uint32_t languageId,
                               char* buffer, std::uint32_t size) override;

 private:
  bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                           std::uint32_t inLength, void* out, std::uint32_t outLength,
                           std::uint32_t& bytesReturned) override;
  void SetLastError(std::uint32_t code) override { lastError_ = code; }

  std::uint32_t lastError_ = 0;
};

}  // namespace tolvex
