#include "backends/win32/records/storage_control.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <limits>
#include <vector>

#include "backends/win32/records/pass_through.h"
#include "backends/win32/records/protocol_query.h"
#include "platform/allow_list.h"
#include "platform/device_path.h"
#include "protocol/ata.h"
#include "protocol/ata_smart.h"
#include "protocol/nvme.h"
#include "protocol/nvme_log.h"
#include "protocol/sat.h"
#include "protocol/sense.h"

namespace tolvex {

namespace {

// The descriptor query may fill the first 512 bytes; the buffer is twice that and a byte, as the
// program has always read it, so that a string may start anywhere in the answer and still end in
// a zero byte inside the buffer.
constexpr std::uint32_t kDescriptorAnswerLength = 512;
constexpr std::size_t kDescriptorBufferLength = 2 * kDescriptorAnswerLength + 1;

// The pass-through record's areas: 32 bytes of sense, and a data area of 512 bytes or of the
// transfer length when that is longer.
constexpr std::uint32_t kSenseAreaLength = 32;
constexpr std::uint32_t kMinimumDataArea = 512;

// The bytes of one descriptor string: from its offset to its first zero byte, within the answer
// (`end` is the answer's last byte).
Bytes DescriptorString(const std::uint8_t* buffer, std::uint32_t offset, std::size_t end) {
  const std::size_t start = std::min<std::size_t>(offset, kDescriptorBufferLength);
  if (start > end) return {};
  const std::uint8_t* first = buffer + start;
  const std::uint8_t* last = buffer + end + 1;
  return Bytes(first, std::find(first, last, std::uint8_t{0}));
}

enum class AtaRoad { SmartReceive, SmartSend, Translated, None };

// The roads an ATA command takes, for the commands the allow list admits (and nothing else, however
// the call came). The SMART interface carries the ones it has a function for: IDENTIFY DEVICE and
// the two SMART reads of a block as SMART_RCV_DRIVE_DATA, RETURN STATUS as
// SMART_SEND_DRIVE_COMMAND. CHECK POWER MODE and READ LOG EXT have none: they go as ATA
// PASS-THROUGH (16) in the SCSI pass-through, which the storage stack translates for an ATA disk,
// so that the core reads a directly attached disk through Drives::Ata on every system. IDENTIFY
// PACKET DEVICE goes nowhere: the program asks a packet device nothing through the SMART interface.
AtaRoad RoadOf(const AtaCommand& command) {
  if (!IsReadingAtaCommand(command)) return AtaRoad::None;
  switch (command.registers.command) {
    case ata::kIdentifyDevice:
      return AtaRoad::SmartReceive;
    case ata::kSmart:
      return command.registers.features == ata::smart::kReturnStatus ? AtaRoad::SmartSend : AtaRoad::SmartReceive;
    case ata::kCheckPowerMode:
    case ata::kReadLogExt:
      return AtaRoad::Translated;
    default:
      return AtaRoad::None;
  }
}

// The SMART interface's request: the registers, the drive by its number, the size of the data.
SENDCMDINPARAMS SmartRequest(const AtaCommand& command, std::uint32_t bufferSize) {
  SENDCMDINPARAMS request{};
  request.cBufferSize = bufferSize;
  request.irDriveRegs.bFeaturesReg = command.registers.features;
  request.irDriveRegs.bSectorCountReg = command.registers.count;
  request.irDriveRegs.bSectorNumberReg = command.registers.lbaLow;
  request.irDriveRegs.bCylLowReg = command.registers.lbaMid;
  request.irDriveRegs.bCylHighReg = command.registers.lbaHigh;
  request.irDriveRegs.bDriveHeadReg = command.registers.device;
  request.irDriveRegs.bCommandReg = command.registers.command;
  request.bDriveNumber = command.driveNumber;
  return request;
}

// The driver's word on the command in the answer's DRIVERSTATUS: a non-zero bDriverError (with
// the drive's error register in bIDEError) means the drive or the driver refused it.
bool DriverError(const std::vector<std::uint8_t>& answer) {
  return answer[offsetof(SENDCMDOUTPARAMS, DriverStatus) + offsetof(DRIVERSTATUS, bDriverError)] != 0;
}

// A status register that says the command failed.
bool Failed(std::uint8_t status) { return (status & (ata::kStatusError | ata::kStatusDeviceFault)) != 0; }

CommandCategory CategoryOf(std::uint8_t status) {
  constexpr std::uint8_t kGood = 0x00, kCheckCondition = 0x02, kConditionMet = 0x04;
  if (status == kGood || status == kConditionMet) return CommandCategory::Good;
  if (status == kCheckCondition) return CommandCategory::Sense;
  return CommandCategory::Status;
}

}  // namespace

DeviceHandle StorageControl::Open(std::int32_t index, OpenPurpose purpose) {
  const Text path = DevicePath(index);
  if (purpose == OpenPurpose::List) {
    // The list asks for no access, with the narrow call; the path is ASCII in every code page.
    return CreateFileA(std::string(path.begin(), path.end()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                       0);
  }
  return CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
}

std::optional<std::int32_t> PhysicalDriveCount(std::u16string_view names) {
  constexpr std::u16string_view kPrefix = u"PhysicalDrive";
  std::optional<std::int32_t> count;
  while (!names.empty()) {
    const std::size_t end = std::min(names.find(u'\0'), names.size());
    const std::u16string_view name = names.substr(0, end);
    names.remove_prefix(std::min(end + 1, names.size()));
    if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 10) continue;
    const bool prefixed = std::equal(kPrefix.begin(), kPrefix.end(), name.begin(), [](char16_t a, char16_t b) {
      const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
      return lower(a) == lower(b);
    });
    const std::u16string_view digits = name.substr(kPrefix.size());
    // The system writes the number without leading zeros; another spelling names no drive.
    if (!prefixed || (digits.size() > 1 && digits[0] == u'0') ||
        !std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
      continue;
    std::int64_t number = 0;
    for (char16_t c : digits) number = number * 10 + (c - u'0');
    if (number >= std::numeric_limits<std::int32_t>::max()) continue;
    count = std::max(count.value_or(0), static_cast<std::int32_t>(number + 1));
  }
  return count;
}

std::optional<std::string> StorageControl::SystemMessage(std::uint32_t code) {
  char buffer[256] = {};
  const std::uint32_t written =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, code, 0, buffer, sizeof buffer);
  if (written == 0 || written >= sizeof buffer) return std::nullopt;
  return std::string(buffer, written);
}

std::optional<GeometryAnswer> StorageControl::ReadGeometry(DeviceHandle handle) {
  DISK_GEOMETRY geometry{};
  std::uint32_t bytesReturned = 0;
  if (!DeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &geometry, sizeof geometry, &bytesReturned))
    return std::nullopt;
  GeometryAnswer answer;
  answer.geometry = {geometry.Cylinders, geometry.MediaType, geometry.TracksPerCylinder, geometry.SectorsPerTrack,
                     geometry.BytesPerSector};
  answer.complete = bytesReturned == sizeof geometry;
  return answer;
}

std::optional<Descriptor> StorageControl::ReadDescriptor(DeviceHandle handle) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  std::vector<std::uint8_t> buffer(kDescriptorBufferLength, 0);
  std::uint32_t bytesReturned = 0;
  if (!DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                       kDescriptorAnswerLength, &bytesReturned))
    return std::nullopt;
  STORAGE_DEVICE_DESCRIPTOR head;
  RtlMoveMemory(&head, buffer.data(), sizeof head);
  Descriptor descriptor;
  descriptor.busType = head.BusType;
  descriptor.removable = head.RemovableMedia != 0;
  // A count beyond what was asked for would let the strings run past the answer.
  const std::size_t end = std::min(bytesReturned, kDescriptorAnswerLength);
  const std::uint32_t offsets[4] = {head.VendorIdOffset, head.ProductIdOffset, head.ProductRevisionOffset,
                                    head.SerialNumberOffset};
  for (std::size_t i = 0; i < 4; ++i)
    if (offsets[i] != 0) descriptor.strings[i] = DescriptorString(buffer.data(), offsets[i], end);
  return descriptor;
}

std::optional<std::uint32_t> StorageControl::ReadDeviceNumber(DeviceHandle handle) {
  STORAGE_DEVICE_NUMBER number{};
  std::uint32_t bytesReturned = 0;
  if (!DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &bytesReturned))
    return std::nullopt;
  return number.DeviceNumber;
}

ScsiResult StorageControl::SendScsi(DeviceHandle handle, const ScsiCommand& command) {
  SCSI_PASS_THROUGH head;
  std::memset(&head, 0, sizeof head);  // padding included: the record is sent as bytes
  const auto cdbLength = static_cast<std::uint8_t>(std::min(command.cdb.size(), sizeof head.Cdb));
  head.Length = sizeof head;
  head.CdbLength = cdbLength;
  head.SenseInfoLength = kSenseAreaLength;
  // A command without data says so: no direction at all.
  head.DataIn = command.dataInLength != 0 ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_UNSPECIFIED;
  head.DataTransferLength = command.dataInLength;
  head.TimeOutValue = command.timeoutSeconds;
  // The sense area follows the head, the data area the sense area.
  head.SenseInfoOffset = head.Length;
  head.DataBufferOffset = head.SenseInfoOffset + kSenseAreaLength;
  std::copy_n(command.cdb.begin(), cdbLength, head.Cdb);

  // Head, sense and data in one record, sent and answered in place.
  const std::size_t dataOffset = static_cast<std::size_t>(head.DataBufferOffset);
  std::vector<std::uint8_t> record(dataOffset + std::max(command.dataInLength, kMinimumDataArea), 0);
  std::memcpy(record.data(), &head, sizeof head);

  ScsiResult result;
  std::uint32_t bytesReturned = 0;
  const bool ok = DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH, record.data(), head.Length, record.data(),
                                  static_cast<std::uint32_t>(record.size()), &bytesReturned);
  result.systemError = GetLastError();
  const auto data = record.begin() + static_cast<std::ptrdiff_t>(dataOffset);
  result.data.assign(data, data + command.dataInLength);
  if (!ok) return result;  // nothing else of the record is the device's
  SCSI_PASS_THROUGH answered;
  std::memcpy(&answered, record.data(), sizeof answered);
  result.status = answered.ScsiStatus;
  result.category = CategoryOf(answered.ScsiStatus);
  // The count comes back in the record; never more than was asked, nor past what the call returned.
  const std::uint32_t inAnswer =
      bytesReturned > dataOffset ? bytesReturned - static_cast<std::uint32_t>(dataOffset) : 0;
  result.transferred = std::min({answered.DataTransferLength, command.dataInLength, inAnswer});
  const std::size_t senseLength = std::min<std::size_t>(answered.SenseInfoLength, kSenseAreaLength);
  const auto sense = record.begin() + static_cast<std::ptrdiff_t>(head.SenseInfoOffset);
  result.sense.assign(sense, sense + static_cast<std::ptrdiff_t>(senseLength));
  return result;
}

AtaResult StorageControl::SendAta(DeviceHandle handle, const AtaCommand& command) {
  switch (RoadOf(command)) {
    case AtaRoad::SmartReceive:
      return SmartReceive(handle, command);
    case AtaRoad::SmartSend:
      return SmartSend(handle, command);
    case AtaRoad::Translated:
      return Translated(handle, command);
    case AtaRoad::None:
      break;
  }
  SetLastError(ERROR_INVALID_FUNCTION);
  AtaResult refused;
  refused.systemError = ERROR_INVALID_FUNCTION;
  refused.data.assign(command.dataBlocks * 512, 0);
  return refused;
}

AtaResult StorageControl::SmartReceive(DeviceHandle handle, const AtaCommand& command) {
  const SENDCMDINPARAMS request = SmartRequest(command, kSmartBlock);
  // SENDCMDOUTPARAMS: its head, then the block in place of bBuffer.
  constexpr std::size_t kHead = offsetof(SENDCMDOUTPARAMS, bBuffer);
  std::vector<std::uint8_t> answer(kSmartDataAnswerLength, 0);
  std::uint32_t bytesReturned = 0;
  AtaResult result;
  const bool ok = DeviceIoControl(handle, SMART_RCV_DRIVE_DATA, &request, kSmartRequestLength, answer.data(),
                                  kSmartDataAnswerLength, &bytesReturned);
  result.systemError = GetLastError();
  result.data.assign(answer.begin() + static_cast<std::ptrdiff_t>(kHead), answer.end());
  if (ok) result.category = DriverError(answer) ? CommandCategory::Status : CommandCategory::Good;
  return result;
}

AtaResult StorageControl::SmartSend(DeviceHandle handle, const AtaCommand& command) {
  const SENDCMDINPARAMS request = SmartRequest(command, 0);
  std::vector<std::uint8_t> answer(kSmartStatusAnswerLength, 0);
  std::uint32_t bytesReturned = 0;
  AtaResult result;
  const bool ok = DeviceIoControl(handle, SMART_SEND_DRIVE_COMMAND, &request, kSmartRequestLength, answer.data(),
                                  kSmartStatusAnswerLength, &bytesReturned);
  result.systemError = GetLastError();
  if (!ok) return result;
  // Without the whole IDEREGS the answer says nothing: RETURN STATUS answers in its registers.
  result.category = CommandCategory::TransportError;
  if (bytesReturned < kSmartStatusAnswerLength) return result;
  IDEREGS out;
  RtlMoveMemory(&out, answer.data() + offsetof(SENDCMDOUTPARAMS, bBuffer), sizeof out);
  result.registersOut = AtaRegisters{out.bFeaturesReg, out.bSectorCountReg, out.bSectorNumberReg, out.bCylLowReg,
                                     out.bCylHighReg,  out.bDriveHeadReg,   out.bCommandReg};
  result.category = DriverError(answer) || Failed(out.bCommandReg) ? CommandCategory::Status : CommandCategory::Good;
  return result;
}

AtaResult StorageControl::Translated(DeviceHandle handle, const AtaCommand& command) {
  const AtaRegisters& r = command.registers;
  const sat::TaskFile task{r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command};
  const bool nonData = command.protocol == AtaProtocol::NonData;
  std::array<std::uint8_t, sat::kAtaPassThrough16Size> cdb{};
  if (nonData) {
    cdb = sat::NonData16(task);
  } else {
    const AtaRegisters p = command.previous.value_or(AtaRegisters{});
    cdb = sat::PioDataIn16Extended(task, {p.features, p.count, p.lbaLow, p.lbaMid, p.lbaHigh});
  }
  // The allow list sees the CDB too, as every SCSI command.
  const ScsiResult sent = Scsi(handle, {{cdb.begin(), cdb.end()}, command.dataBlocks * 512});
  AtaResult result;
  result.systemError = sent.systemError;
  result.data = sent.data;
  result.category = sent.category;
  if (sent.category != CommandCategory::Sense) return result;
  // A check condition that carries the registers is the command's completion: the answer CK_COND
  // asks for, or a failure the device reported in them.
  const auto out = scsi::DecodeAtaReturnedRegisters(sent.sense);
  if (!out) return result;
  result.registersOut = AtaRegisters{out->error, out->count, out->lbaLow, out->lbaMid, out->lbaHigh, out->device,
                                     out->status};
  result.category = Failed(out->status) ? CommandCategory::Status : CommandCategory::Good;
  return result;
}

NvmeResult StorageControl::SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) {
  // The storage protocol query carries the two the allow list admits, and nothing else.
  if (IsReadingNvmeCommand(command)) {
    if (command.opcode == nvme::kAdminIdentify) return NvmeIdentify(handle, command);
    if (command.opcode == nvme::kAdminGetLogPage) return NvmeHealthLog(handle);
  }
  SetLastError(ERROR_INVALID_FUNCTION);
  NvmeResult refused;
  refused.systemError = ERROR_INVALID_FUNCTION;
  return refused;
}

NvmeResult StorageControl::NvmeIdentify(DeviceHandle handle, const NvmeAdminCommand& command) {
  // The controller's structure with the adapter's property, the namespace's with the disk's.
  ProtocolQueryBuffer b = MakeNvmeIdentifyQuery(command.cdw[0]);
  NvmeResult result = SendProtocolQuery(handle, b);
  if (result.category == CommandCategory::Good && b.ProtocolSpecific.ProtocolDataRequestSubValue != 0)
    result.namespaceId = b.ProtocolSpecific.ProtocolDataRequestSubValue;
  return result;
}

NvmeResult StorageControl::NvmeHealthLog(DeviceHandle handle) {
  HealthLogQueryBuffer b = MakeNvmeHealthLogQuery();
  return SendProtocolQuery(handle, b);
}

template <std::uint32_t DataSize>
NvmeResult StorageControl::SendProtocolQuery(DeviceHandle handle, ProtocolQueryBufferOf<DataSize>& b) {
  std::uint32_t bytesReturned = 0;
  NvmeResult result;
  const bool ok =
      DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &b, sizeof b, &b, sizeof b, &bytesReturned);
  result.systemError = GetLastError();
  if (!ok) return result;
  STORAGE_PROTOCOL_DATA_DESCRIPTOR answer{};
  result.category = CommandCategory::TransportError;
  if (bytesReturned < sizeof answer) return result;
  RtlMoveMemory(&answer, &b, sizeof answer);
  const STORAGE_PROTOCOL_SPECIFIC_DATA& p = answer.ProtocolSpecificData;
  // The data must stand where it was asked for and be whole: a structure cut short says nothing
  // reliable of the fields past the cut.
  if (p.ProtocolDataOffset != sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) || p.ProtocolDataLength < DataSize ||
      bytesReturned < sizeof b)
    return result;
  result.category = CommandCategory::Good;
  result.completion = p.FixedProtocolReturnData;
  result.data.assign(std::begin(b.Data), std::end(b.Data));
  return result;
}

}  // namespace tolvex
