#include "backends/win32/records/record_allow_list.h"

#include <cstddef>
#include <cstring>

#include "backends/win32/records/records.h"
#include "platform/allow_list.h"
#include "protocol/ata.h"
#include "protocol/ata_smart.h"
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

// The NVMe Identify data of the namespace or the controller.
bool IsNvmeIdentifyQuery(const void* in, std::uint32_t inLength) {
  constexpr std::size_t kAt = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
  std::uint32_t protocol = 0, dataType = 0, cns = 0;
  if (!ReadAt(in, inLength, kAt + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolType), protocol) ||
      !ReadAt(in, inLength, kAt + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType), dataType) ||
      !ReadAt(in, inLength, kAt + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue), cns))
    return false;
  return protocol == ProtocolTypeNvme && dataType == NVMeDataTypeIdentify &&
         (cns == NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE || cns == NVME_IDENTIFY_CNS_CONTROLLER);
}

// The whole SMART / Health log of the controller, exactly as MakeNvmeHealthLogQuery asks for it:
// the adapter's property, a standard query, from offset 0 (sub-values 1 and 2), no log specific
// identifier (3), the asynchronous event retained and no log specific field (4), the 512-byte log
// right after the record. Any other log, offset or form is refused, the event not retained too.
bool IsNvmeHealthLogQuery(std::uint32_t propertyId, std::uint32_t queryType, const void* in,
                          std::uint32_t inLength) {
  STORAGE_PROTOCOL_SPECIFIC_DATA p{};
  if (!ReadAt(in, inLength, offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters), p)) return false;
  return propertyId == StorageAdapterProtocolSpecificProperty && queryType == PropertyStandardQuery &&
         p.ProtocolType == ProtocolTypeNvme && p.DataType == NVMeDataTypeLogPage &&
         p.ProtocolDataRequestValue == NVME_LOG_PAGE_HEALTH_INFO && p.ProtocolDataRequestSubValue == 0 &&
         p.ProtocolDataRequestSubValue2 == 0 && p.ProtocolDataRequestSubValue3 == 0 &&
         p.ProtocolDataRequestSubValue4 == kLogPageRetainAsynEvent && p.ProtocolDataOffset == sizeof p &&
         p.ProtocolDataLength == kNvmeHealthLogSize;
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
    case StorageDeviceProtocolSpecificProperty:
      return IsNvmeIdentifyQuery(in, inLength) || IsNvmeHealthLogQuery(propertyId, queryType, in, inLength);
    default:
      return false;
  }
}

// The SMART interface's records, as StorageControl::SendAta builds them: SMART_RCV_DRIVE_DATA
// carrying IDENTIFY DEVICE, or SMART READ DATA or READ THRESHOLDS of one 512-byte block;
// SMART_SEND_DRIVE_COMMAND carrying RETURN STATUS alone, without data. The registers of a SMART
// record must be those of a command the allow list admits (IsReadingAtaCommand: the signature,
// the count and the sector number). Every other function through either code (ENABLE, DISABLE,
// AUTOSAVE, SAVE ATTRIBUTE VALUES, EXECUTE OFF-LINE IMMEDIATE, READ LOG, WRITE LOG, a vendor's) is
// refused.
bool IsSmartRecord(std::uint32_t controlCode, const void* in, std::uint32_t inLength) {
  // The whole request head must be there, not only the registers.
  if (in == nullptr || inLength < kSmartRequestLength) return false;
  SENDCMDINPARAMS request{};
  std::memcpy(&request, in, kSmartRequestLength);
  const IDEREGS& r = request.irDriveRegs;
  const bool receive = controlCode == SMART_RCV_DRIVE_DATA;
  if (receive && r.bCommandReg == ata::kIdentifyDevice) return true;
  if (r.bCommandReg != ata::kSmart) return false;
  AtaCommand command;
  command.registers = {r.bFeaturesReg, r.bSectorCountReg, r.bSectorNumberReg, r.bCylLowReg,
                       r.bCylHighReg,  r.bDriveHeadReg,   r.bCommandReg};
  if (receive) {
    if (request.cBufferSize != kSmartBlock ||
        (r.bFeaturesReg != ata::smart::kReadData && r.bFeaturesReg != ata::smart::kReadThresholds))
      return false;
    command.protocol = AtaProtocol::PioDataIn;
    command.dataBlocks = 1;
  } else {
    if (request.cBufferSize != 0 || r.bFeaturesReg != ata::smart::kReturnStatus) return false;
    command.protocol = AtaProtocol::NonData;
    command.dataBlocks = 0;
  }
  return IsReadingAtaCommand(command);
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
    case SMART_SEND_DRIVE_COMMAND:
      return IsSmartRecord(controlCode, in, inLength);
    case IOCTL_SCSI_PASS_THROUGH:
      return IsReadingPassThrough(in, inLength);
    default:
      return false;
  }
}

}  // namespace tolvex
