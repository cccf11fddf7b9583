#include "backends/linux/windows_records.h"

#include <algorithm>
#include <cstring>

namespace tolvex::windows_records {

bool AccessAllows(std::uint32_t controlCode, std::uint32_t access) {
  constexpr std::uint32_t kFileReadData = 0x1, kFileWriteData = 0x2;
  constexpr std::uint32_t kMaximumAllowed = 0x02000000, kGenericAll = 0x10000000;
  const std::uint32_t needed = (controlCode >> 14) & 3;
  const bool read = (access & (GENERIC_READ | kGenericAll | kMaximumAllowed | kFileReadData)) != 0;
  const bool write = (access & (GENERIC_WRITE | kGenericAll | kMaximumAllowed | kFileWriteData)) != 0;
  return ((needed & 1) == 0 || read) && ((needed & 2) == 0 || write);
}

DISK_GEOMETRY DiskGeometry(std::uint64_t bytes, std::uint32_t blockSize, bool removable) {
  constexpr std::uint32_t kSectorsPerTrack = 63, kTracksPerCylinder = 255;
  const std::uint64_t sectors = bytes / blockSize;
  DISK_GEOMETRY g{};
  g.MediaType = removable ? RemovableMedia : FixedMedia;
  g.BytesPerSector = static_cast<std::int32_t>(blockSize);
  g.TracksPerCylinder = kTracksPerCylinder;
  g.SectorsPerTrack = kSectorsPerTrack;
  g.Cylinders = static_cast<std::int64_t>(sectors / (kTracksPerCylinder * kSectorsPerTrack));
  if (g.Cylinders == 0) {
    // The class driver's geometry for disks under one cylinder (memory sticks and the like), so
    // that they still show a usable size: cylinders of one sector, up to the last sector number.
    g.TracksPerCylinder = 1;
    g.SectorsPerTrack = 1;
    g.Cylinders = static_cast<std::int64_t>(std::max<std::uint64_t>(sectors, 1) - 1);
  }
  return g;
}

Checked<PropertyQuery> ReadPropertyQuery(const void* in, std::uint32_t inLength, std::uint32_t outLength) {
  constexpr std::uint32_t kSelectorsLength = 8;  // PropertyId and QueryType
  constexpr std::uint32_t kPropertyExistsQuery = 1;
  if (inLength < kSelectorsLength) return Checked<PropertyQuery>::Refuse(ERROR_INVALID_PARAMETER);
  std::uint32_t propertyId = 0, queryType = 0;
  std::memcpy(&propertyId, in, 4);
  std::memcpy(&queryType, static_cast<const std::uint8_t*>(in) + 4, 4);
  if (propertyId != StorageDeviceProperty) return Checked<PropertyQuery>::Refuse(ERROR_NOT_SUPPORTED);
  if (queryType == kPropertyExistsQuery) return {PropertyQuery::Exists};
  if (queryType != PropertyStandardQuery) return Checked<PropertyQuery>::Refuse(ERROR_INVALID_PARAMETER);
  if (outLength < 8) return Checked<PropertyQuery>::Refuse(ERROR_INSUFFICIENT_BUFFER);
  return {PropertyQuery::Standard};
}

std::vector<std::uint8_t> DeviceDescriptor(const DescriptorFields& fields) {
  std::vector<std::uint8_t> full(sizeof(STORAGE_DEVICE_DESCRIPTOR), 0);
  std::uint32_t offsets[4] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!fields.strings[i]) continue;
    offsets[i] = static_cast<std::uint32_t>(full.size());
    full.insert(full.end(), fields.strings[i]->begin(), fields.strings[i]->end());
    full.push_back(0);
  }
  STORAGE_DEVICE_DESCRIPTOR head{};
  head.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
  head.Size = static_cast<std::uint32_t>(full.size());
  head.DeviceType = 0;  // direct-access block device
  head.RemovableMedia = fields.removable ? 1 : 0;
  head.CommandQueueing = fields.commandQueueing ? 1 : 0;
  head.VendorIdOffset = offsets[0];
  head.ProductIdOffset = offsets[1];
  head.ProductRevisionOffset = offsets[2];
  head.SerialNumberOffset = offsets[3];
  head.BusType = fields.busType;
  std::memcpy(full.data(), &head, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
  return full;
}

bool IsProtocolQuery(const void* in, std::uint32_t inLength) {
  if (in == nullptr || inLength < 4) return false;
  std::uint32_t propertyId = 0;
  std::memcpy(&propertyId, in, 4);
  return propertyId == StorageAdapterProtocolSpecificProperty || propertyId == StorageDeviceProtocolSpecificProperty;
}

Checked<ProtocolQuery> ReadProtocolQuery(const void* in, std::uint32_t inLength, std::uint32_t outLength) {
  using Result = Checked<ProtocolQuery>;
  constexpr std::uint32_t kSpecific = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
  constexpr std::uint32_t kHead = kSpecific + sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
  if (inLength < kHead) return Result::Refuse(ERROR_INVALID_PARAMETER);
  std::uint32_t propertyId = 0, queryType = 0;
  STORAGE_PROTOCOL_SPECIFIC_DATA p{};
  const auto* bytes = static_cast<const std::uint8_t*>(in);
  std::memcpy(&propertyId, bytes, 4);
  std::memcpy(&queryType, bytes + 4, 4);
  std::memcpy(&p, bytes + kSpecific, sizeof p);
  if (queryType != PropertyStandardQuery) return Result::Refuse(ERROR_INVALID_PARAMETER);
  if (p.ProtocolType != ProtocolTypeNvme || p.DataType != NVMeDataTypeIdentify)
    return Result::Refuse(ERROR_NOT_SUPPORTED);
  // The controller's data with the adapter's property, the namespace's with the device's; the
  // sub-value names no other namespace than the disk's own.
  const bool controller = propertyId == StorageAdapterProtocolSpecificProperty &&
                          p.ProtocolDataRequestValue == NVME_IDENTIFY_CNS_CONTROLLER;
  const bool ownNamespace = propertyId == StorageDeviceProtocolSpecificProperty &&
                            p.ProtocolDataRequestValue == NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE;
  if (!controller && !ownNamespace) return Result::Refuse(ERROR_NOT_SUPPORTED);
  if (p.ProtocolDataRequestSubValue != 0) return Result::Refuse(ERROR_INVALID_PARAMETER);
  // The data area: from the record's start, a whole structure, inside the output buffer.
  const std::uint64_t end = std::uint64_t{kSpecific} + p.ProtocolDataOffset + p.ProtocolDataLength;
  if (p.ProtocolDataOffset < sizeof p || p.ProtocolDataLength < kNvmeIdentifySize) return Result::Refuse(ERROR_INVALID_PARAMETER);
  if (end > outLength) return Result::Refuse(ERROR_INSUFFICIENT_BUFFER);
  return {ProtocolQuery{p.ProtocolDataRequestValue}};
}

std::uint32_t PutProtocolAnswer(const void* in, std::span<const std::uint8_t> identify, void* out,
                                std::uint32_t namespaceId) {
  constexpr std::uint32_t kSpecific = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
  STORAGE_PROTOCOL_DATA_DESCRIPTOR answer{};
  std::memcpy(&answer.ProtocolSpecificData, static_cast<const std::uint8_t*>(in) + kSpecific,
              sizeof answer.ProtocolSpecificData);
  answer.Version = sizeof answer;
  answer.Size = sizeof answer;
  answer.ProtocolSpecificData.ProtocolDataLength = static_cast<std::uint32_t>(identify.size());
  answer.ProtocolSpecificData.FixedProtocolReturnData = 0;
  if (namespaceId != 0) answer.ProtocolSpecificData.ProtocolDataRequestSubValue = namespaceId;
  const std::uint32_t dataAt = kSpecific + answer.ProtocolSpecificData.ProtocolDataOffset;
  auto* bytes = static_cast<std::uint8_t*>(out);
  // The data first: `in` and `out` may be one buffer, and the record is read from it above.
  RtlMoveMemory(bytes + dataAt, identify.data(), identify.size());
  RtlMoveMemory(bytes, &answer, sizeof answer);
  return dataAt + static_cast<std::uint32_t>(identify.size());
}

Checked<IDEREGS> ReadSmartRequest(const void* in, std::uint32_t inLength, std::uint32_t outLength) {
  constexpr std::uint32_t kRequestSize = offsetof(SENDCMDINPARAMS, bBuffer);
  constexpr std::uint32_t kAnswerSize = offsetof(SENDCMDOUTPARAMS, bBuffer) + kIdentifySize;
  if (inLength < kRequestSize) return Checked<IDEREGS>::Refuse(ERROR_INVALID_PARAMETER);
  if (outLength < kAnswerSize) return Checked<IDEREGS>::Refuse(ERROR_INSUFFICIENT_BUFFER);
  IDEREGS registers{};
  std::memcpy(&registers, static_cast<const std::uint8_t*>(in) + offsetof(SENDCMDINPARAMS, irDriveRegs),
              sizeof registers);
  return {registers};
}

Checked<sat::TaskFile> SmartCommand(const IDEREGS& r) {
  // The answer has room for one block, so IDENTIFY is the one command passed on.
  if (r.bCommandReg != ID_CMD) return Checked<sat::TaskFile>::Refuse(ERROR_INVALID_PARAMETER);
  return {sat::TaskFile{r.bFeaturesReg, 1, r.bSectorNumberReg, r.bCylLowReg, r.bCylHighReg,
                        r.bDriveHeadReg, r.bCommandReg}};
}

std::uint32_t PutSmartAnswer(std::span<const std::uint8_t, kIdentifySize> identify, void* out) {
  std::uint8_t answer[offsetof(SENDCMDOUTPARAMS, bBuffer) + kIdentifySize] = {};
  const std::uint32_t bufferSize = kIdentifySize;
  std::memcpy(answer, &bufferSize, sizeof bufferSize);
  std::memcpy(answer + offsetof(SENDCMDOUTPARAMS, bBuffer), identify.data(), identify.size());
  RtlMoveMemory(out, answer, sizeof answer);
  return sizeof answer;
}

Checked<PassThroughExchange> PassThroughExchange::Read(const void* in, std::uint32_t inLength,
                                                       std::uint32_t outLength) {
  using Result = Checked<PassThroughExchange>;
  constexpr std::uint32_t kHead = sizeof(SCSI_PASS_THROUGH32);
  if (inLength < kHead || outLength < kHead) return Result::Refuse(ERROR_INVALID_PARAMETER);
  PassThroughExchange x;
  SCSI_PASS_THROUGH32& spt = x.head_;
  std::memcpy(&spt, in, kHead);
  if (spt.Length != kHead) return Result::Refuse(ERROR_INVALID_PARAMETER);
  if (spt.CdbLength == 0 || spt.CdbLength > sizeof spt.Cdb) return Result::Refuse(ERROR_INVALID_PARAMETER);
  if (spt.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED) return Result::Refuse(ERROR_INVALID_PARAMETER);

  // In 64 bits, so that no offset plus length wraps.
  auto inside = [](std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset >= kHead && offset + length <= limit;
  };
  const std::uint64_t senseOffset = spt.SenseInfoOffset, senseLength = spt.SenseInfoLength;
  const std::uint64_t dataOffset = spt.DataBufferOffset, dataLength = spt.DataTransferLength;
  if (senseLength > 0 && !inside(senseOffset, senseLength, outLength))
    return Result::Refuse(ERROR_INVALID_PARAMETER);
  if (dataLength > 0) {
    if (spt.DataIn == SCSI_IOCTL_DATA_UNSPECIFIED) return Result::Refuse(ERROR_INVALID_PARAMETER);
    const std::uint64_t limit = spt.DataIn == SCSI_IOCTL_DATA_IN ? outLength : inLength;
    if (!inside(dataOffset, dataLength, limit)) return Result::Refuse(ERROR_INVALID_PARAMETER);
    if (senseLength > 0 && senseOffset < dataOffset + dataLength && dataOffset < senseOffset + senseLength)
      return Result::Refuse(ERROR_INVALID_PARAMETER);
  }

  x.dataOffset_ = spt.DataBufferOffset;
  x.senseOffset_ = spt.SenseInfoOffset;
  x.outLength_ = outLength;
  x.work_.assign(std::max(inLength, outLength), 0);
  std::memcpy(x.work_.data(), in, inLength);
  return {std::move(x)};
}

std::uint32_t PassThroughExchange::Complete(std::uint8_t scsiStatus, std::uint32_t senseWritten,
                                            std::uint32_t transferred, void* out) {
  SCSI_PASS_THROUGH32 answer = head_;
  answer.ScsiStatus = scsiStatus;
  answer.SenseInfoLength = static_cast<std::uint8_t>(std::min<std::uint32_t>(senseWritten, head_.SenseInfoLength));
  answer.DataTransferLength = std::min(transferred, head_.DataTransferLength);
  std::memcpy(work_.data(), &answer, sizeof answer);
  std::uint64_t returned = sizeof answer;
  if (answer.SenseInfoLength > 0)
    returned = std::max<std::uint64_t>(returned, std::uint64_t{senseOffset_} + answer.SenseInfoLength);
  if (DataIn() && answer.DataTransferLength > 0)
    returned = std::max<std::uint64_t>(returned, std::uint64_t{dataOffset_} + answer.DataTransferLength);
  returned = std::min<std::uint64_t>(returned, outLength_);
  RtlMoveMemory(out, work_.data(), static_cast<std::size_t>(returned));
  return static_cast<std::uint32_t>(returned);
}

}  // namespace tolvex::windows_records
