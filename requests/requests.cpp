#include "requests/requests.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tolvex::requests {

std::optional<GeometryAnswer> ReadGeometry(StorageControl& storage, DeviceHandle handle) {
  GeometryAnswer answer{};
  if (!storage.DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &answer.geometry,
                               sizeof answer.geometry, &answer.bytesReturned))
    return std::nullopt;
  return answer;
}

std::optional<DescriptorAnswer> ReadDeviceDescriptor(StorageControl& storage, DeviceHandle handle) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  DescriptorAnswer answer{};
  if (!storage.DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, answer.buffer,
                               kDescriptorAnswerLength, &answer.bytesReturned))
    return std::nullopt;
  RtlMoveMemory(&answer.head, answer.buffer, sizeof answer.head);
  return answer;
}

std::optional<STORAGE_DEVICE_NUMBER> ReadDeviceNumber(StorageControl& storage, DeviceHandle handle) {
  STORAGE_DEVICE_NUMBER number{};
  std::uint32_t bytesReturned = 0;
  if (!storage.DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number,
                               &bytesReturned))
    return std::nullopt;
  return number;
}

std::optional<std::vector<std::uint8_t>> ReadSmartIdentify(StorageControl& storage, DeviceHandle handle,
                                                           std::uint8_t driveNumber) {
  SENDCMDINPARAMS request{};
  request.cBufferSize = kIdentifyLength;
  request.irDriveRegs.bFeaturesReg = 0;
  request.irDriveRegs.bSectorCountReg = 1;
  request.irDriveRegs.bSectorNumberReg = 1;
  request.irDriveRegs.bCylLowReg = 0;
  request.irDriveRegs.bCylHighReg = 0;
  request.irDriveRegs.bDriveHeadReg = 0xA0;  // for every drive: the number goes in bDriveNumber alone
  request.irDriveRegs.bCommandReg = ID_CMD;
  request.bDriveNumber = driveNumber;

  // SENDCMDOUTPARAMS: its head, then the identify data in place of bBuffer.
  struct {
    std::uint8_t head[offsetof(SENDCMDOUTPARAMS, bBuffer)];
    std::uint8_t identify[kIdentifyLength];
  } answer{};
  static_assert(sizeof answer == offsetof(SENDCMDOUTPARAMS, bBuffer) + kIdentifyLength);
  std::uint32_t bytesReturned = 0;
  if (!storage.DeviceIoControl(handle, SMART_RCV_DRIVE_DATA, &request, offsetof(SENDCMDINPARAMS, bBuffer), &answer,
                               sizeof answer, &bytesReturned))
    return std::nullopt;
  return std::vector<std::uint8_t>(std::begin(answer.identify), std::end(answer.identify));
}

namespace {

using Category = PassThroughResult::Category;

Category CategoryOf(std::uint8_t status) {
  constexpr std::uint8_t kGood = 0x00, kCheckCondition = 0x02, kConditionMet = 0x04;
  if (status == kGood || status == kConditionMet) return Category::Good;
  if (status == kCheckCondition) return Category::CheckCondition;
  return Category::TransportError;
}

}  // namespace

PassThroughResult SendPassThrough(StorageControl& storage, DeviceHandle handle, std::span<const std::uint8_t> cdb,
                                  std::uint32_t dataInLength) {
  SCSI_PASS_THROUGH head;
  std::memset(&head, 0, sizeof head);  // padding included: the record is sent as bytes
  const auto cdbLength = static_cast<std::uint8_t>(std::min(cdb.size(), sizeof head.Cdb));
  head.Length = sizeof head;
  head.CdbLength = cdbLength;
  head.SenseInfoLength = kSenseAreaLength;
  head.DataIn = SCSI_IOCTL_DATA_IN;
  head.DataTransferLength = dataInLength;
  head.TimeOutValue = kTimeoutSeconds;
  // The sense area follows the head, the data area the sense area.
  head.SenseInfoOffset = head.Length;
  head.DataBufferOffset = head.SenseInfoOffset + kSenseAreaLength;
  std::copy_n(cdb.begin(), cdbLength, head.Cdb);

  // Head, sense and data in one record, sent and answered in place.
  const std::size_t dataOffset = static_cast<std::size_t>(head.DataBufferOffset);
  std::vector<std::uint8_t> record(dataOffset + std::max(dataInLength, kMinimumDataArea), 0);
  std::memcpy(record.data(), &head, sizeof head);

  PassThroughResult result;
  const bool ok = storage.DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH, record.data(), head.Length,
                                          record.data(), static_cast<std::uint32_t>(record.size()),
                                          &result.bytesReturned);
  result.systemError = storage.GetLastError();
  SCSI_PASS_THROUGH answered;
  std::memcpy(&answered, record.data(), sizeof answered);
  result.data.assign(record.begin() + static_cast<std::ptrdiff_t>(dataOffset), record.end());
  if (!ok) return result;  // nothing else of the record is the device's
  result.scsiStatus = answered.ScsiStatus;
  result.category = CategoryOf(answered.ScsiStatus);
  result.dataTransferred = answered.DataTransferLength;
  const std::size_t senseLength = std::min<std::size_t>(answered.SenseInfoLength, kSenseAreaLength);
  const auto sense = record.begin() + static_cast<std::ptrdiff_t>(head.SenseInfoOffset);
  result.sense.assign(sense, sense + static_cast<std::ptrdiff_t>(senseLength));
  return result;
}

}  // namespace tolvex::requests
