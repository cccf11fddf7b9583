#include "backends/win32/records/record_allow_list.h"

#include <cstddef>
#include <cstring>

#include "backends/win32/records/records.h"
#include "platform/allow_list.h"
#include "protocol/ata.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"

namespace tolvex {

namespace {

// A field of a record the caller handed in, when the input holds it.
template <typename Field>
bool ReadAt(const void* in, std::uint32_t inLength, std::size_t offset, Field& field) {
  if (in == nullptr || std::size_t{inLength} < offset + sizeof field) return false;
  std::memcpy(&field, static_cast<const std::uint8_t*>(in) + offset, sizeof field);
  return true;
}

bool IsPropertyQuery(const void* in, std::uint32_t inLength) {
  std::uint32_t propertyId = 0, queryType = 0;
  if (!ReadAt(in, inLength, offsetof(STORAGE_PROPERTY_QUERY, PropertyId), propertyId) ||
      !ReadAt(in, inLength, offsetof(STORAGE_PROPERTY_QUERY, QueryType), queryType))
    return false;
  if (queryType != PropertyStandardQuery && queryType != PropertyExistsQuery) return false;
  switch (propertyId) {
    case StorageDeviceProperty:
    case StorageAccessAlignmentProperty:
    case StorageDeviceSeekPenaltyProperty:
      return true;
    case StorageAdapterProtocolSpecificProperty:
    case StorageDeviceProtocolSpecificProperty: {
      // Only the NVMe Identify data of the namespace or the controller.
      constexpr std::size_t kAt = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
      std::uint32_t protocol = 0, dataType = 0, cns = 0;
      if (!ReadAt(in, inLength, kAt + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolType), protocol) ||
          !ReadAt(in, inLength, kAt + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType), dataType) ||
          !ReadAt(in, inLength, kAt + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue), cns))
        return false;
      return protocol == ProtocolTypeNvme && dataType == NVMeDataTypeIdentify &&
             (cns == NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE || cns == NVME_IDENTIFY_CNS_CONTROLLER);
    }
    default:
      return false;
  }
}

bool IsSmartIdentify(const void* in, std::uint32_t inLength) {
  std::uint8_t command = 0;
  constexpr std::size_t kAt = offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bCommandReg);
  // The whole request head must be there, not only the command byte.
  return inLength >= offsetof(SENDCMDINPARAMS, bBuffer) && ReadAt(in, inLength, kAt, command) &&
         command == ata::kIdentifyDevice;
}

bool IsReadingPassThrough(const void* in, std::uint32_t inLength) {
  SCSI_PASS_THROUGH head{};
  if (!ReadAt(in, inLength, 0, head) || head.Length != sizeof head) return false;
  if (head.CdbLength > sizeof head.Cdb) return false;
  const bool dataIn = head.DataIn == SCSI_IOCTL_DATA_IN;
  const bool noData = head.DataIn == SCSI_IOCTL_DATA_UNSPECIFIED && head.DataTransferLength == 0;
  return (dataIn || noData) && IsReadingCommand(std::span<const std::uint8_t>(head.Cdb, head.CdbLength));
}

}  // namespace

bool IsReadingRequest(std::uint32_t controlCode, const void* in, std::uint32_t inLength) {
  switch (controlCode) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
    case IOCTL_DISK_GET_LENGTH_INFO:
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      return true;
    case IOCTL_STORAGE_QUERY_PROPERTY:
      return IsPropertyQuery(in, inLength);
    case SMART_RCV_DRIVE_DATA:
      return IsSmartIdentify(in, inLength);
    case IOCTL_SCSI_PASS_THROUGH:
      return IsReadingPassThrough(in, inLength);
    default:
      return false;
  }
}

}  // namespace tolvex
