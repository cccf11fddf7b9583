// The Windows storage calls (CreateFile, DeviceIoControl over the storage records, CloseHandle,
// FormatMessage) as one interface, and the typed drive calls (platform/drives.h) answered through
// them, with exactly the records, lengths and order the Windows programs send.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "backends/win32/records/protocol_query.h"
#include "backends/win32/records/record_allow_list.h"
#include "backends/win32/records/records.h"
#include "platform/drives.h"

namespace tolvex {

// One past the highest N of the names "PhysicalDriveN" (any case, N in plain decimal) among
// zero-ended device names; none when no name is one.
std::optional<std::int32_t> PhysicalDriveCount(std::u16string_view names);

class StorageControl : public Drives {
 public:

  // Opens a device by name. Returns a handle with the last error set to 0 (ERROR_SUCCESS), or
  // kInvalidHandle with the last error set to the failure's code. The path is narrow text in the
  // system ANSI code page.
  virtual DeviceHandle CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                   std::uint32_t shareMode, std::uint32_t creationDisposition,
                                   std::uint32_t flagsAndAttributes) = 0;
  // The same with a wide (UTF-16) path.
  virtual DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                                   std::uint32_t shareMode, std::uint32_t creationDisposition,
                                   std::uint32_t flagsAndAttributes) = 0;

  // Synchronous device control. `in` and `out` may be the same buffer (the SCSI pass-through
  // record is used in place); either may be null with a length of 0. `bytesReturned` must not be
  // null and is always written. Returns false with the last error set on failure; a success
  // leaves it unchanged.
  //
  // Not virtual: every request of every caller passes here. A request that is not one of the
  // reading requests of allow_list.h fails with ERROR_INVALID_FUNCTION before any backend sees it;
  // a null count or a length without a buffer fails with ERROR_INVALID_PARAMETER.
  bool DeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                       std::uint32_t inLength, void* out, std::uint32_t outLength,
                       std::uint32_t* bytesReturned) {
    if (bytesReturned == nullptr) return Refuse(ERROR_INVALID_PARAMETER);
    *bytesReturned = 0;
    if ((in == nullptr && inLength > 0) || (out == nullptr && outLength > 0))
      return Refuse(ERROR_INVALID_PARAMETER);
    if (!IsReadingRequest(controlCode, in, inLength)) return Refuse(ERROR_INVALID_FUNCTION);
    return SendDeviceIoControl(handle, controlCode, in, inLength, out, outLength, *bytesReturned);
  }

  // Returns false with the last error set on failure; a success leaves it unchanged.
  virtual bool CloseHandle(DeviceHandle handle) = 0;

  // The system's MS-DOS device names (QueryDosDeviceW without a name), each ended by a zero; empty
  // when the system gives none. Listing them opens no device.
  virtual std::u16string DosDeviceNames() { return {}; }

  // The last error, as the system keeps it for a thread: a successful open sets it to 0, every
  // failed call sets it to its code, and the other successful calls leave it as it was. So after a
  // successful request it is the code of the latest failure since the handle was opened, or 0.
  virtual std::uint32_t GetLastError() const = 0;

  // Writes the system text for `messageId` as narrow text and a terminating zero into `buffer`.
  // Returns the count of bytes written without the zero, or 0 with the last error set when the
  // code has no text (ERROR_MR_MID_NOT_FOUND) or the text does not fit (ERROR_INSUFFICIENT_BUFFER).
  virtual std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t messageId,
                                       std::uint32_t languageId, char* buffer,
                                       std::uint32_t size) = 0;

 protected:
  // The backend's part of DeviceIoControl, for an admitted request only: the buffers are as the
  // caller gave them (a non-zero length has a buffer behind it) and `bytesReturned` is already 0.
  virtual bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                   std::uint32_t inLength, void* out, std::uint32_t outLength,
                                   std::uint32_t& bytesReturned) = 0;

  // The typed calls, each sent as the Windows program sends it.
 public:
  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) final;
  bool Close(DeviceHandle handle) final { return CloseHandle(handle); }
  std::uint32_t LastError() const final { return GetLastError(); }
  std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) final;
  std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) final;
  std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) final;
  DriveNames Names(std::int32_t) override { return {}; }
  // One past the highest PhysicalDriveN among the device names: every drive has its name there, so
  // the walk need not look past it. None without a name, and the walk looks ahead on its own.
  std::optional<std::int32_t> KnownDriveCount() override { return PhysicalDriveCount(DosDeviceNames()); }
  std::optional<std::string> SystemMessage(std::uint32_t code) final;

 protected:
  ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) final;
  AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) final;
  NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) final;

 private:
  AtaResult SmartReceive(DeviceHandle handle, const AtaCommand& command);
  AtaResult SmartSend(DeviceHandle handle, const AtaCommand& command);
  AtaResult Translated(DeviceHandle handle, const AtaCommand& command);
  NvmeResult NvmeIdentify(DeviceHandle handle, const NvmeAdminCommand& command);
  NvmeResult NvmeHealthLog(DeviceHandle handle);
  template <std::uint32_t DataSize>
  NvmeResult SendProtocolQuery(DeviceHandle handle, ProtocolQueryBufferOf<DataSize>& buffer);

  bool Refuse(std::uint32_t code) {
    SetLastError(code);
    return false;
  }
};

// A plain byte copy; records are moved in and out of byte buffers with it.
inline void RtlMoveMemory(void* destination, const void* source, std::size_t length) {
  std::memmove(destination, source, length);
}

}  // namespace tolvex
