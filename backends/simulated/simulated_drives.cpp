#include "backends/simulated/simulated_drives.h"

#include <algorithm>

namespace tolvex {

namespace {

void Put(Bytes& key, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) key.push_back(static_cast<std::uint8_t>(value >> shift));
}
void Put(Bytes& key, const AtaRegisters& r) {
  key.insert(key.end(), {r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command});
}

// A result as the drive gives it: the data cut or padded to the length asked.
template <typename Result>
void Fit(Result& result, std::size_t length) {
  result.data.resize(length, 0);
}

}  // namespace

Bytes SimulatedDrives::KeyOf(const ScsiCommand& command) {
  Bytes key(command.cdb);
  key.push_back(static_cast<std::uint8_t>(command.cdb.size()));
  Put(key, command.dataInLength);
  return key;
}

Bytes SimulatedDrives::KeyOf(const AtaCommand& command) {
  Bytes key;
  Put(key, command.registers);
  key.push_back(command.previous ? 1 : 0);
  if (command.previous) Put(key, *command.previous);
  key.push_back(static_cast<std::uint8_t>(command.protocol));
  Put(key, command.dataBlocks);
  return key;
}

Bytes SimulatedDrives::KeyOf(const NvmeAdminCommand& command) {
  Bytes key{command.opcode};
  Put(key, command.namespaceId);
  for (std::uint32_t dword : command.cdw) Put(key, dword);
  Put(key, command.dataLength);
  return key;
}

DeviceHandle SimulatedDrives::Open(std::int32_t index, OpenPurpose purpose) {
  if (duringOpen) duringOpen(purpose);
  openFailure_.reset();
  DeviceHandle result = kInvalidHandle;
  const auto it = drives_.find(index);
  if (it == drives_.end()) {
    lastError_ = ERROR_FILE_NOT_FOUND;
  } else if (it->second.openError != 0) {
    lastError_ = it->second.openError;
    openFailure_ = it->second.openFailureReason;
  } else {
    result = nextHandle_++;
    open_[result] = {index, purpose};
    lastError_ = ERROR_SUCCESS;
  }
  opens_.push_back({index, purpose, result});
  return result;
}

bool SimulatedDrives::Close(DeviceHandle handle) {
  const auto it = open_.find(handle);
  if (it == open_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const bool fails = drives_.at(it->second.index).closeFails;
  open_.erase(it);
  ++closed_;
  if (fails) lastError_ = ERROR_INVALID_HANDLE;
  return !fails;
}

const SimulatedDrives::Drive* SimulatedDrives::Arrived(DeviceHandle handle, Call call) {
  const auto it = open_.find(handle);
  requests_.push_back({it == open_.end() ? -1 : it->second.index, call});
  if (duringRequest) duringRequest(call);
  if (it == open_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  return &drives_.at(it->second.index);
}

template <typename Answer>
std::optional<Answer> SimulatedDrives::Scripted(DeviceHandle handle, Call call,
                                                const std::optional<Answer> Drive::*field) {
  const Drive* drive = Arrived(handle, call);
  if (drive == nullptr) return std::nullopt;
  if (!(drive->*field)) {
    lastError_ = drive->unsupportedError;
    return std::nullopt;
  }
  return drive->*field;
}

std::optional<GeometryAnswer> SimulatedDrives::ReadGeometry(DeviceHandle handle) {
  return Scripted(handle, Call::Geometry, &Drive::geometry);
}
std::optional<Descriptor> SimulatedDrives::ReadDescriptor(DeviceHandle handle) {
  return Scripted(handle, Call::Descriptor, &Drive::descriptor);
}
std::optional<std::uint32_t> SimulatedDrives::ReadDeviceNumber(DeviceHandle handle) {
  return Scripted(handle, Call::DeviceNumber, &Drive::deviceNumber);
}

DriveNames SimulatedDrives::Names(std::int32_t index) {
  const auto it = drives_.find(index);
  return it == drives_.end() ? DriveNames{} : it->second.names;
}

std::optional<std::string> SimulatedDrives::SystemMessage(std::uint32_t code) {
  const auto text = messages_.find(code);
  if (text == messages_.end()) {
    lastError_ = ERROR_MR_MID_NOT_FOUND;
    return std::nullopt;
  }
  return text->second;
}

// The drive a command goes to, recorded; none (with the last error set) for a handle that cannot
// send commands: one not open, or one opened for the list, which asked for no access.
const SimulatedDrives::Drive* SimulatedDrives::CommandTarget(DeviceHandle handle, Call call, const Command& command) {
  const Drive* drive = Arrived(handle, call);
  if (drive == nullptr) return nullptr;
  const OpenDrive& open = open_.at(handle);
  if (open.purpose != OpenPurpose::Report) {
    lastError_ = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  sent_.push_back({open.index, command});
  return drive;
}

std::size_t SimulatedDrives::RequestCount(Call call) const {
  std::size_t count = 0;
  for (const Request& r : requests_)
    if (r.call == call) ++count;
  return count;
}

std::vector<int> SimulatedDrives::OpenedIndexes() const {
  std::vector<int> indexes;
  for (const OpenRecord& o : opens_) indexes.push_back(o.index);
  return indexes;
}

void SimulatedDrives::ClearRecords() {
  sent_.clear();
  requests_.clear();
  opens_.clear();
  closed_ = 0;
}

template <typename Result>
Result SimulatedDrives::Answered(const Drive& drive, const std::map<Bytes, Result>& answers, const Bytes& key,
                                 std::size_t dataLength) {
  const auto it = answers.find(key);
  Result result;
  if (it == answers.end()) {
    lastError_ = drive.unsupportedError;
  } else {
    result = it->second;
    if (result.category == CommandCategory::SystemError || result.systemError != 0) lastError_ = result.systemError;
  }
  result.systemError = lastError_;
  if (result.category != CommandCategory::SystemError || it == answers.end()) Fit(result, dataLength);
  return result;
}

ScsiResult SimulatedDrives::SendScsi(DeviceHandle handle, const ScsiCommand& command) {
  const Drive* drive = CommandTarget(handle, Call::Scsi, command);
  if (drive == nullptr) {
    ScsiResult refused;
    refused.systemError = lastError_;
    refused.data.assign(command.dataInLength, 0);
    return refused;
  }
  ScsiResult result = Answered(*drive, drive->scsi, KeyOf(command), command.dataInLength);
  result.transferred = std::min<std::uint32_t>(result.transferred, command.dataInLength);
  return result;
}

AtaResult SimulatedDrives::SendAta(DeviceHandle handle, const AtaCommand& command) {
  const Drive* drive = CommandTarget(handle, Call::Ata, command);
  const std::size_t length = std::size_t{command.dataBlocks} * 512;
  if (drive == nullptr) {
    AtaResult refused;
    refused.systemError = lastError_;
    refused.data.assign(length, 0);
    return refused;
  }
  return Answered(*drive, drive->ata, KeyOf(command), length);
}

NvmeResult SimulatedDrives::SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) {
  const Drive* drive = CommandTarget(handle, Call::Nvme, command);
  if (drive == nullptr) {
    NvmeResult refused;
    refused.systemError = lastError_;
    return refused;
  }
  NvmeResult result = Answered(*drive, drive->nvme, KeyOf(command), command.dataLength);
  if (result.category != CommandCategory::Good) result.data.clear();
  return result;
}

}  // namespace tolvex
