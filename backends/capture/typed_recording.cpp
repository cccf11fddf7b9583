#include "backends/capture/typed_recording.h"

#include <algorithm>
#include <type_traits>

namespace tolvex::capture::typed {

namespace {

// A result as the interface promises it (drives.h: data of the command's length, a count no
// larger, at most the sense a file may hold), so that whatever the live drives returned, the file
// reads back and a replay answers with what the run got.
template <typename Command, typename Result>
Result Kept(const Command& command, Result result) {
  if constexpr (std::is_same_v<Result, NvmeResult>) {
    if (!result.data.empty()) result.data.resize(DataLength(command), 0);
  } else {
    result.data.resize(DataLength(command), 0);
  }
  if constexpr (std::is_same_v<Result, ScsiResult>) {
    result.transferred = std::min(result.transferred, command.dataInLength);
    if (result.sense.size() > kMaxSenseLength) result.sense.resize(kMaxSenseLength);
  }
  return result;
}

}  // namespace

DeviceHandle RecordingDrives::Open(std::int32_t index, OpenPurpose purpose) {
  const DeviceHandle handle = inner_.Open(index, purpose);
  OpenCall call{index, purpose, std::nullopt, inner_.LastError(), std::nullopt};
  if (handle != kInvalidHandle) {
    call.handle = handle;
    open_.insert(handle);
  } else {
    call.reason = inner_.OpenFailureReason();
  }
  calls_.push_back(call);
  return handle;
}

bool RecordingDrives::Close(DeviceHandle handle) {
  const bool ok = inner_.Close(handle);
  if (open_.erase(handle) > 0) calls_.push_back(CloseCall{handle, ok, inner_.LastError()});
  return ok;
}

std::optional<GeometryAnswer> RecordingDrives::ReadGeometry(DeviceHandle handle) {
  auto answer = inner_.ReadGeometry(handle);
  if (IsOpen(handle)) calls_.push_back(GeometryCall{handle, answer, inner_.LastError()});
  return answer;
}

std::optional<Descriptor> RecordingDrives::ReadDescriptor(DeviceHandle handle) {
  auto answer = inner_.ReadDescriptor(handle);
  if (IsOpen(handle)) calls_.push_back(DescriptorCall{handle, answer, inner_.LastError()});
  return answer;
}

std::optional<std::uint32_t> RecordingDrives::ReadDeviceNumber(DeviceHandle handle) {
  auto answer = inner_.ReadDeviceNumber(handle);
  if (IsOpen(handle)) calls_.push_back(DeviceNumberCall{handle, answer, inner_.LastError()});
  return answer;
}

DriveNames RecordingDrives::Names(std::int32_t index) {
  DriveNames names = inner_.Names(index);
  calls_.push_back(NamesCall{index, names});
  return names;
}

std::optional<std::string> RecordingDrives::SystemMessage(std::uint32_t code) {
  auto text = inner_.SystemMessage(code);
  calls_.push_back(MessageCall{code, text, inner_.LastError()});
  return text;
}

ScsiResult RecordingDrives::SendScsi(DeviceHandle handle, const ScsiCommand& command) {
  ScsiResult result = Kept(command, inner_.Scsi(handle, command));
  if (IsOpen(handle)) calls_.push_back(ScsiCall{handle, command, result});
  return result;
}

AtaResult RecordingDrives::SendAta(DeviceHandle handle, const AtaCommand& command) {
  AtaResult result = Kept(command, inner_.Ata(handle, command));
  if (IsOpen(handle)) calls_.push_back(AtaCall{handle, command, result});
  return result;
}

NvmeResult RecordingDrives::SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) {
  NvmeResult result = Kept(command, inner_.NvmeAdmin(handle, command));
  if (IsOpen(handle)) calls_.push_back(NvmeCall{handle, command, result});
  return result;
}

Recording::Recording(const Platform& live, std::string programName, std::string programVersion)
    : recorder_(capture::NewCapture(std::move(programName), std::move(programVersion))),
      drives_(live.drives),
      ansi_(live.ansi, recorder_),
      numbers_(live.numbers, recorder_),
      platform_{drives_, ansi_, numbers_} {}

Capture Recording::Result(const FactMap& facts) const {
  const capture::Capture& noted = recorder_.capture();
  Capture capture;
  capture.programName = noted.programName;
  capture.programVersion = noted.programVersion;
  capture.system = noted.system;
  capture.date = noted.date;
  capture.calls = drives_.calls();
  capture.toText = noted.toText;
  capture.fromText = noted.fromText;
  capture.numbers = noted.numbers;
  for (const auto& [key, value] : facts) capture.facts.push_back({key.first, key.second, value});
  return capture;
}

}  // namespace tolvex::capture::typed
