#include "backends/win32/records/testing/simulated_storage.h"

#include "platform/device_path.h"
#include "protocol/ata_smart.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace tolvex {

DeviceHandle SimulatedStorage::CreateFileA(const std::string& path, std::uint32_t access,
                                           std::uint32_t share, std::uint32_t disposition,
                                           std::uint32_t flags) {
  return OpenNamed(path, ParseDevicePath(path).value_or(-1), false, access, share, disposition, flags);
}

DeviceHandle SimulatedStorage::CreateFileW(const std::u16string& path, std::uint32_t access,
                                           std::uint32_t share, std::uint32_t disposition,
                                           std::uint32_t flags) {
  std::string narrow;
  for (char16_t c : path) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return OpenNamed(narrow, ParseDevicePath(path).value_or(-1), true, access, share, disposition, flags);
}

DeviceHandle SimulatedStorage::OpenNamed(const std::string& path, int index, bool wide,
                                    std::uint32_t access, std::uint32_t share,
                                    std::uint32_t disposition, std::uint32_t flags) {
  if (duringOpen) duringOpen(wide);
  DeviceHandle result = kInvalidHandle;
  const auto drive = drives_.find(index);
  if (drive == drives_.end()) {
    lastError_ = ERROR_FILE_NOT_FOUND;
  } else if (drive->second.openError != 0) {
    lastError_ = drive->second.openError;
  } else {
    result = nextHandle_++;
    handles_[result] = index;
    lastError_ = ERROR_SUCCESS;  // as a successful CreateFile does
  }
  opens_.push_back({path, index, wide, access, share, disposition, flags, result});
  return result;
}

bool SimulatedStorage::Answer(const IoAnswer& answer, void* out, std::uint32_t outLength,
                              std::uint32_t* bytesReturned) {
  if (!answer.ok || answer.error != 0) lastError_ = answer.error;
  if (!answer.ok) {
    *bytesReturned = 0;
    return false;
  }
  const auto copied = static_cast<std::uint32_t>(std::min<std::size_t>(answer.output.size(), outLength));
  if (copied > 0) std::memcpy(out, answer.output.data(), copied);
  *bytesReturned = answer.bytesReturned.value_or(copied);
  return true;
}

bool SimulatedStorage::AnswerPassThrough(const Drive& drive, const void* in, std::uint32_t inLength,
                                         void* out, std::uint32_t outLength,
                                         std::uint32_t* bytesReturned) {
  *bytesReturned = 0;
  SCSI_PASS_THROUGH head{};
  if (inLength < sizeof head || outLength < sizeof head) {
    lastError_ = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::memcpy(&head, in, sizeof head);
  const bool vpd = head.Cdb[0] == 0x12 && (head.Cdb[1] & 0x01) != 0 && !drive.vpdPages.empty();
  static const PassThroughAnswer kCheckCondition{true, 0, {}, 0x02};
  const PassThroughAnswer* found = nullptr;
  if (vpd) {
    const auto page = drive.vpdPages.find(head.Cdb[2]);
    found = page == drive.vpdPages.end() ? &kCheckCondition : &page->second;
  } else if (const auto answer = drive.passThrough.find(head.Cdb[0]); answer != drive.passThrough.end()) {
    found = &answer->second;
  }
  if (found == nullptr) {
    lastError_ = drive.unsupportedError;
    return false;
  }
  const PassThroughAnswer& a = *found;
  if (!a.ok || a.error != 0) lastError_ = a.error;
  if (!a.ok) return false;
  auto* bytes = static_cast<std::uint8_t*>(out);
  const std::size_t room = head.DataBufferOffset < outLength ? outLength - head.DataBufferOffset : 0;
  const std::size_t n = std::min({a.data.size(), room, static_cast<std::size_t>(head.DataTransferLength)});
  if (n > 0) std::memcpy(bytes + head.DataBufferOffset, a.data.data(), n);
  // As the system does, SenseInfoLength comes back as the sense bytes written.
  const std::size_t senseRoom = head.SenseInfoOffset < outLength ? outLength - head.SenseInfoOffset : 0;
  const std::size_t sense = std::min({a.sense.size(), senseRoom, std::size_t{head.SenseInfoLength}});
  if (sense > 0) std::memcpy(bytes + head.SenseInfoOffset, a.sense.data(), sense);
  head.SenseInfoLength = static_cast<std::uint8_t>(sense);
  head.ScsiStatus = a.scsiStatus;
  head.DataTransferLength = static_cast<std::uint32_t>(n);
  std::memcpy(out, &head, sizeof head);
  *bytesReturned = static_cast<std::uint32_t>(head.DataBufferOffset + n);
  return true;
}

bool SimulatedStorage::AnswerProtocolQuery(const Drive& drive, const void* in, std::uint32_t inLength, void* out,
                                           std::uint32_t outLength, std::uint32_t* bytesReturned) {
  constexpr std::uint32_t kSpecific = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
  STORAGE_PROTOCOL_SPECIFIC_DATA p{};
  if (inLength < kSpecific + sizeof p) {
    lastError_ = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::memcpy(&p, static_cast<const std::uint8_t*>(in) + kSpecific, sizeof p);
  const auto& answers = p.DataType == NVMeDataTypeLogPage ? drive.nvmeLogPages : drive.nvmeIdentify;
  const auto answer = answers.find(p.ProtocolDataRequestValue);
  if (p.ProtocolType != ProtocolTypeNvme || answer == answers.end()) {
    lastError_ = ERROR_NOT_SUPPORTED;
    return false;
  }
  const IoAnswer& a = answer->second;
  if (!a.ok || a.error != 0) lastError_ = a.error;
  if (!a.ok) return false;
  const std::uint64_t dataAt = std::uint64_t{kSpecific} + p.ProtocolDataOffset;
  if (dataAt + a.output.size() > outLength || p.ProtocolDataOffset < sizeof p) {
    lastError_ = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  STORAGE_PROTOCOL_DATA_DESCRIPTOR head{sizeof head, sizeof head, p};
  head.ProtocolSpecificData.ProtocolDataLength = static_cast<std::uint32_t>(a.output.size());
  auto* bytes = static_cast<std::uint8_t*>(out);
  if (!a.output.empty()) std::memcpy(bytes + dataAt, a.output.data(), a.output.size());
  std::memcpy(bytes, &head, sizeof head);
  *bytesReturned = a.bytesReturned.value_or(static_cast<std::uint32_t>(dataAt + a.output.size()));
  return true;
}

bool SimulatedStorage::SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                           std::uint32_t inLength, void* out, std::uint32_t outLength,
                                           std::uint32_t& bytesReturned) {
  const auto* inBytes = static_cast<const std::uint8_t*>(in);
  requests_.push_back({handle, controlCode,
                       in ? std::vector<std::uint8_t>(inBytes, inBytes + inLength) : std::vector<std::uint8_t>{},
                       inLength, outLength});
  if (duringRequest) duringRequest(controlCode);
  const auto open = handles_.find(handle);
  if (open == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const Drive& drive = drives_.at(open->second);
  const std::optional<IoAnswer>* scripted = nullptr;
  switch (controlCode) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: scripted = &drive.geometry; break;
    case IOCTL_STORAGE_QUERY_PROPERTY:
      if (inLength >= 4 && in != nullptr) {
        std::uint32_t propertyId = 0;
        std::memcpy(&propertyId, in, 4);
        if (propertyId == StorageAdapterProtocolSpecificProperty || propertyId == StorageDeviceProtocolSpecificProperty)
          return AnswerProtocolQuery(drive, in, inLength, out, outLength, &bytesReturned);
      }
      scripted = &drive.descriptor;
      break;
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: scripted = &drive.deviceNumber; break;
    case SMART_RCV_DRIVE_DATA:
    case SMART_SEND_DRIVE_COMMAND: {
      // The SMART command by its feature; anything else through the receive code is `smart`.
      constexpr std::size_t kRegisters = offsetof(SENDCMDINPARAMS, irDriveRegs);
      const auto* bytes = static_cast<const std::uint8_t*>(in);
      if (inLength > kRegisters + offsetof(IDEREGS, bCommandReg) &&
          bytes[kRegisters + offsetof(IDEREGS, bCommandReg)] == ata::kSmart) {
        const auto function = drive.smartFunctions.find(bytes[kRegisters + offsetof(IDEREGS, bFeaturesReg)]);
        if (function == drive.smartFunctions.end()) break;
        return Answer(function->second, out, outLength, &bytesReturned);
      }
      if (controlCode == SMART_RCV_DRIVE_DATA) scripted = &drive.smart;
      break;
    }
    case IOCTL_SCSI_PASS_THROUGH:
      return AnswerPassThrough(drive, in, inLength, out, outLength, &bytesReturned);
    default: break;
  }
  if (scripted == nullptr || !scripted->has_value()) {
    lastError_ = drive.unsupportedError;
    return false;
  }
  return Answer(**scripted, out, outLength, &bytesReturned);
}

bool SimulatedStorage::CloseHandle(DeviceHandle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const bool fails = drives_.at(open->second).closeFails;
  handles_.erase(open);
  ++closed_;
  if (fails) lastError_ = ERROR_INVALID_HANDLE;
  return !fails;
}

std::uint32_t SimulatedStorage::FormatMessageA(std::uint32_t, std::uint32_t messageId, std::uint32_t,
                                               char* buffer, std::uint32_t size) {
  const auto text = messages_.find(messageId);
  if (text == messages_.end()) {
    lastError_ = ERROR_MR_MID_NOT_FOUND;
    return 0;
  }
  if (text->second.size() + 1 > size) {
    lastError_ = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  std::memcpy(buffer, text->second.c_str(), text->second.size() + 1);
  return static_cast<std::uint32_t>(text->second.size());
}

std::vector<SimulatedStorage::Request> SimulatedStorage::RequestsFor(std::uint32_t controlCode) const {
  std::vector<Request> matching;
  for (const auto& r : requests_)
    if (r.controlCode == controlCode) matching.push_back(r);
  return matching;
}

std::vector<int> SimulatedStorage::OpenedIndexes() const {
  std::vector<int> indexes;
  for (const auto& o : opens_) indexes.push_back(o.index);
  return indexes;
}

void SimulatedStorage::ClearRecords() {
  requests_.clear();
  opens_.clear();
  closed_ = 0;
}

}  // namespace tolvex
