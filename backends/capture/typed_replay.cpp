#include "backends/capture/typed_replay.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "backends/capture/replay.h"
#include "platform/device_path.h"
#include "protocol/nvme_log.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace tolvex::capture::typed {

namespace {

template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

std::string PathOf(std::int32_t drive) { return ToUtf8(DevicePath(drive)); }

std::string OpenedAs(const std::pair<std::int32_t, OpenPurpose>& open) {
  return PathOf(open.first) + (open.second == OpenPurpose::List ? " (opened for the drive list)" : " (opened for a report)");
}

std::string HexByte(std::uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(value));
  return text;
}

std::string Describe(const ScsiCommand& c) {
  return "SCSI command " + HexExcerpt(c.cdb) + " reading " + std::to_string(c.dataInLength) + " bytes";
}

std::string Describe(const AtaCommand& c) {
  const AtaRegisters& r = c.registers;
  std::string text = "ATA command " + HexByte(r.command) + " (features " + HexByte(r.features) + ", count " +
                     HexByte(r.count) + ", LBA " + HexByte(r.lbaHigh) + HexByte(r.lbaMid) + HexByte(r.lbaLow) +
                     ", device " + HexByte(r.device) + (c.previous ? ", 48-bit" : "") + ")";
  text += c.protocol == AtaProtocol::PioDataIn ? ", PIO data-in of " : ", no data, ";
  return text + std::to_string(c.dataBlocks) + (c.dataBlocks == 1 ? " block" : " blocks") + ", drive number " +
         std::to_string(c.driveNumber);
}

std::string Describe(const NvmeAdminCommand& c) {
  std::string text = "NVMe admin command " + HexByte(c.opcode) + " for namespace " + std::to_string(c.namespaceId) +
                     " (command dwords 10 to 15:";
  for (std::uint32_t dword : c.cdw) text += " " + std::to_string(dword);
  return text + ") reading " + std::to_string(c.dataLength) + " bytes";
}

}  // namespace

ReplayDrives::ScsiKey ReplayDrives::KeyOf(const OpenKey& open, const ScsiCommand& command) {
  return {open, std::string(command.cdb.begin(), command.cdb.end()), command.dataInLength};
}

ReplayDrives::AtaKey ReplayDrives::KeyOf(const OpenKey& open, const AtaCommand& command) {
  const auto bytes = [](const AtaRegisters& r) {
    return Registers{r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command};
  };
  std::optional<Registers> previous;
  if (command.previous) previous = bytes(*command.previous);
  return {open, bytes(command.registers), previous, command.protocol, command.dataBlocks, command.driveNumber};
}

ReplayDrives::NvmeKey ReplayDrives::KeyOf(const OpenKey& open, const NvmeAdminCommand& command) {
  // A capture is data, not a drive: RAE only says whether the read clears the drive's pending
  // event, not what the log holds, so a log recorded before the program set it still answers.
  auto cdw = command.cdw;
  if (command.opcode == nvme::kAdminGetLogPage) cdw[0] |= nvme::kRetainAsynchronousEvent;
  return {open, command.opcode, command.namespaceId, cdw, command.dataLength};
}

ReplayDrives::ReplayDrives(const Capture& capture) {
  // A call names its open by the recorded handle; what a replay matches is the open's drive and
  // purpose. A call on a handle no open returned can never be asked again.
  std::map<Handle, OpenKey> open;
  std::vector<std::int32_t> listOpened;
  const auto tied = [&open](Handle handle) -> const OpenKey* {
    const auto it = open.find(handle);
    return it == open.end() ? nullptr : &it->second;
  };
  for (const Call& call : capture.calls) {
    std::visit(Overloaded{
                   [&](const OpenCall& c) {
                     const OpenKey key{c.drive, c.purpose};
                     opens_[key].list.push_back(&c);
                     if (c.purpose == OpenPurpose::List) listOpened.push_back(c.drive);
                     gaps_.NoteOpen(c.drive, c.purpose == OpenPurpose::List, c.handle.has_value());
                     if (c.handle) open[*c.handle] = key;
                   },
                   [&](const CloseCall& c) {
                     if (const auto it = open.find(c.handle); it != open.end()) {
                       closes_[it->second].list.push_back(&c);
                       open.erase(it);
                     }
                   },
                   [&](const GeometryCall& c) {
                     if (const OpenKey* key = tied(c.handle)) geometries_[*key].list.push_back(&c);
                   },
                   [&](const DescriptorCall& c) {
                     if (const OpenKey* key = tied(c.handle)) descriptors_[*key].list.push_back(&c);
                   },
                   [&](const DeviceNumberCall& c) {
                     if (const OpenKey* key = tied(c.handle)) numbers_[*key].list.push_back(&c);
                   },
                   [&](const ScsiCall& c) {
                     if (const OpenKey* key = tied(c.handle)) scsi_[KeyOf(*key, c.command)].list.push_back(&c);
                   },
                   [&](const AtaCall& c) {
                     if (const OpenKey* key = tied(c.handle)) ata_[KeyOf(*key, c.command)].list.push_back(&c);
                   },
                   [&](const NvmeCall& c) {
                     if (const OpenKey* key = tied(c.handle)) nvme_[KeyOf(*key, c.command)].list.push_back(&c);
                   },
                   [&](const NamesCall& c) { names_[c.drive].list.push_back(&c); },
                   [&](const MessageCall& c) { messages_[c.code].list.push_back(&c); },
               },
               call);
  }
  walkReach_ = RecordedWalkReach(std::move(listOpened));
  // The replay's own text for a missing answer says, for a capture without the drive list, what
  // the capture does hold, wherever the text is shown.
  noAnswerText_ = gaps_.NoAnswerText();
}

void ReplayDrives::NoAnswer(const std::string& description) { gaps_.Note(description); }

template <typename Key, typename Call, typename Describe>
const Call* ReplayDrives::Find(AnswerMap<Key, Call>& answers, const Key& key, Describe describe) {
  const auto it = answers.find(key);
  const Call* answer = it == answers.end() ? nullptr : it->second.Take();
  if (answer == nullptr) NoAnswer(describe());
  return answer;
}

const ReplayDrives::OpenKey* ReplayDrives::OpenOf(DeviceHandle handle) const {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

DeviceHandle ReplayDrives::Open(std::int32_t index, OpenPurpose purpose) {
  const OpenKey key{index, purpose};
  const OpenCall* answer = Find(opens_, key, [&] {
    return "opening " + PathOf(index) + (purpose == OpenPurpose::List ? " for the drive list" : " for a report");
  });
  openFailure_.reset();
  if (answer == nullptr) {
    lastError_ = kErrorNoAnswer;
    return kInvalidHandle;
  }
  lastError_ = answer->lastError;
  if (!answer->handle) {
    openFailure_ = answer->reason;
    return kInvalidHandle;
  }
  const DeviceHandle handle = nextHandle_;
  nextHandle_ += 4;
  handles_[handle] = key;
  return handle;
}

bool ReplayDrives::Close(DeviceHandle handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const OpenKey key = it->second;
  handles_.erase(it);
  const CloseCall* answer = Find(closes_, key, [&] { return "closing " + OpenedAs(key); });
  if (answer == nullptr) {
    lastError_ = kErrorNoAnswer;
    return false;
  }
  if (!answer->ok) lastError_ = answer->lastError;
  return answer->ok;
}

template <typename Call>
decltype(Call::answer) ReplayDrives::Query(DeviceHandle handle, AnswerMap<OpenKey, Call>& answers, const char* what) {
  const OpenKey* open = OpenOf(handle);
  if (open == nullptr) {
    lastError_ = ERROR_INVALID_HANDLE;
    return std::nullopt;
  }
  const Call* answer = Find(answers, *open, [&] { return std::string(what) + " of " + OpenedAs(*open); });
  if (answer == nullptr) lastError_ = kErrorNoAnswer;
  else if (!answer->answer) lastError_ = answer->lastError;
  return answer != nullptr ? answer->answer : std::nullopt;
}

std::optional<GeometryAnswer> ReplayDrives::ReadGeometry(DeviceHandle handle) {
  return Query(handle, geometries_, "the geometry");
}

std::optional<Descriptor> ReplayDrives::ReadDescriptor(DeviceHandle handle) {
  return Query(handle, descriptors_, "the descriptor");
}

std::optional<std::uint32_t> ReplayDrives::ReadDeviceNumber(DeviceHandle handle) {
  return Query(handle, numbers_, "the device number");
}

template <typename Call, typename Key>
auto ReplayDrives::Answer(DeviceHandle handle, const decltype(Call::command)& command, AnswerMap<Key, Call>& answers)
    -> decltype(Call::result) {
  using Result = decltype(Call::result);
  Result result;
  const Call* answer = nullptr;
  if (const OpenKey* open = OpenOf(handle); open == nullptr) {
    result.systemError = ERROR_INVALID_HANDLE;
  } else if (answer = Find(answers, KeyOf(*open, command), [&] { return Describe(command) + " on " + OpenedAs(*open); });
             answer == nullptr) {
    result.systemError = kErrorNoAnswer;
  } else {
    result = answer->result;
  }
  // The data at the length the result promises: the file leaves out the zeros at its end.
  if constexpr (std::is_same_v<Result, NvmeResult>) {
    if (!result.data.empty()) result.data.resize(DataLength(command), 0);
  } else {
    result.data.resize(DataLength(command), 0);
  }
  if (!result.CallSucceeded()) lastError_ = result.systemError;
  return result;
}

ScsiResult ReplayDrives::SendScsi(DeviceHandle handle, const ScsiCommand& command) {
  ScsiResult result = Answer(handle, command, scsi_);
  result.transferred = std::min(result.transferred, command.dataInLength);
  return result;
}

AtaResult ReplayDrives::SendAta(DeviceHandle handle, const AtaCommand& command) {
  return Answer(handle, command, ata_);
}

NvmeResult ReplayDrives::SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) {
  return Answer(handle, command, nvme_);
}

DriveNames ReplayDrives::Names(std::int32_t index) {
  // The names set no last error, found or not.
  const NamesCall* answer = Find(names_, index, [&] { return "the system's names of " + PathOf(index); });
  return answer != nullptr ? answer->names : DriveNames{};
}

std::optional<std::string> ReplayDrives::SystemMessage(std::uint32_t code) {
  if (const auto it = messages_.find(code); it != messages_.end()) {
    const MessageCall* answer = it->second.Take();
    if (!answer->text) lastError_ = answer->lastError;
    return answer->text;
  }
  if (code == kErrorNoAnswer) return noAnswerText_;
  NoAnswer("the system's text for code " + std::to_string(code));
  lastError_ = kErrorNoAnswer;
  return std::nullopt;
}

// The conversions and numbers answer as from a capture of either version.
struct Replay::TextServices {
  explicit TextServices(const Capture& typed) : ansi(typed.toText, typed.fromText), numbers(typed.numbers) {}
  ReplayAnsiCodec ansi;
  ReplayNumberFormat numbers;
};

Replay::~Replay() = default;

Replay::Replay(Capture capture)
    : capture_(std::make_unique<const Capture>(std::move(capture))),
      drives_(*capture_),
      text_(std::make_unique<TextServices>(*capture_)),
      platform_{drives_, text_->ansi, text_->numbers},
      facts_(FactsOf(capture_->facts)) {}

}  // namespace tolvex::capture::typed
