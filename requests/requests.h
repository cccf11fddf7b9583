// The requests the core sends a drive, as typed calls over StorageControl: each builds its record
// with the sizes of the records themselves and gives back what came back, so that the inventory
// and the report read fields rather than count bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/storage_control.h"

namespace tolvex::requests {

// IOCTL_DISK_GET_DRIVE_GEOMETRY: the record as the system wrote it and the count it gave;
// nothing when the request failed.
struct GeometryAnswer {
  DISK_GEOMETRY geometry;
  std::uint32_t bytesReturned;
};
std::optional<GeometryAnswer> ReadGeometry(StorageControl& storage, DeviceHandle handle);

// IOCTL_STORAGE_QUERY_PROPERTY for the standard device descriptor. The request may fill the
// first kDescriptorAnswerLength bytes of the buffer; the rest stays zero, so every string of the
// answer ends in a zero byte inside the buffer.
inline constexpr std::uint32_t kDescriptorAnswerLength = 512;
struct DescriptorAnswer {
  // Twice the answer and a byte, as the report has always read it: a string may start anywhere
  // in the answer and still end inside the buffer.
  std::uint8_t buffer[2 * kDescriptorAnswerLength + 1];
  std::uint32_t bytesReturned;
  STORAGE_DEVICE_DESCRIPTOR head;  // the fixed part at the buffer's start
};
std::optional<DescriptorAnswer> ReadDeviceDescriptor(StorageControl& storage, DeviceHandle handle);

// IOCTL_STORAGE_GET_DEVICE_NUMBER; nothing when the request failed.
std::optional<STORAGE_DEVICE_NUMBER> ReadDeviceNumber(StorageControl& storage, DeviceHandle handle);

// SMART_RCV_DRIVE_DATA with IDENTIFY DEVICE for drive `driveNumber`: the identify data after the
// answer's head (zero where the driver wrote nothing); nothing when the request failed.
inline constexpr std::size_t kIdentifyLength = 512;
std::optional<std::vector<std::uint8_t>> ReadSmartIdentify(StorageControl& storage, DeviceHandle handle,
                                                           std::uint8_t driveNumber);

// One SCSI command with data from the device, in the pass-through record of this process.
struct PassThroughResult {
  enum class Category {
    Good,            // the device completed the command (GOOD or CONDITION MET)
    CheckCondition,  // the device refused it; `sense` says why
    TransportError,  // the call went through but the command did not run (BUSY, RESERVATION
                     // CONFLICT, TASK SET FULL, TASK ABORTED and the like)
    SystemError,     // the call itself failed; `systemError` says why
  };
  Category category = Category::SystemError;
  // The last error right after the call: the failure's code, or after a success the code of the
  // latest failure since the handle was opened.
  std::uint32_t systemError = 0;
  std::uint8_t scsiStatus = 0;
  std::vector<std::uint8_t> sense;  // as many bytes as the answer says it wrote
  // The whole data area after the call, at least kMinimumDataArea bytes: what the device sent,
  // then zeros.
  std::vector<std::uint8_t> data;
  std::uint32_t dataTransferred = 0;  // as the answer says
  std::uint32_t bytesReturned = 0;

  bool CallSucceeded() const { return category != Category::SystemError; }
};

// The record's sense and data areas: 32 bytes of sense and a data area of 512 bytes, or of the
// transfer length when that is longer.
inline constexpr std::uint32_t kSenseAreaLength = 32;
inline constexpr std::uint32_t kMinimumDataArea = 512;
inline constexpr std::uint32_t kTimeoutSeconds = 2;

// Sends `cdb` (at most 16 bytes) asking for `dataInLength` bytes from the device. The drive only
// sees it when the storage's allow list admits it.
PassThroughResult SendPassThrough(StorageControl& storage, DeviceHandle handle, std::span<const std::uint8_t> cdb,
                                  std::uint32_t dataInLength);

}  // namespace tolvex::requests
