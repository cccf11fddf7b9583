#include "backends/capture/replay.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "backends/capture/capture_file.h"
#include "backends/capture/pass_through_width.h"
#include "platform/device_path.h"
#include "text/utf8.h"

namespace tolvex::capture {

ReplayStorage::IoKey ReplayStorage::KeyOf(PathId path, std::uint32_t code, const std::optional<Bytes>& input,
                                          std::uint32_t inLength, std::uint32_t outLength) {
  return {path, code, input.has_value(), input ? BytesLess::View(*input) : std::string_view(), inLength, outLength};
}

ReplayStorage::ReplayStorage(const Capture& capture) : capture_(capture) {
  // Requests and closes name a recorded handle; what matters is the path it was opened with.
  std::map<std::int64_t, PathId> open;
  std::vector<std::int32_t> listOpened;
  for (std::size_t index = 0; index < capture.calls.size(); ++index) {
    const Call& call = capture.calls[index];
    if (const auto* o = std::get_if<OpenCall>(&call)) {
      // The list's opens are the narrow ones that ask for no access; a report's ask for more.
      if (const auto drive = ParseDevicePath(std::u16string_view(o->path))) {
        const bool forList = !o->wide && o->access == 0;
        if (forList) listOpened.push_back(*drive);
        gaps_.NoteOpen(*drive, forList, o->handle != kInvalidHandle);
      }
      const PathId path = paths_.try_emplace(o->path, index).first->second;
      opens_[{o->wide, path, o->access, o->share, o->disposition, o->flags}].list.push_back(o);
      if (o->handle != kInvalidHandle) open[o->handle] = path;
    } else if (const auto* io = std::get_if<IoCall>(&call)) {
      // A request on a handle the recorded run never opened can never be asked again.
      if (auto it = open.find(io->handle); it != open.end())
        requests_[KeyOf(it->second, io->controlCode, io->input, io->inLength, io->outLength)].list.push_back(io);
    } else if (const auto* c = std::get_if<CloseCall>(&call)) {
      if (auto it = open.find(c->handle); it != open.end()) {
        closes_[it->second].list.push_back(c);
        open.erase(it);
      }
    } else if (const auto* m = std::get_if<MessageCall>(&call)) {
      messages_[{m->flags, m->messageId, m->languageId, m->size}].list.push_back(m);
    }
  }
  walkReach_ = RecordedWalkReach(std::move(listOpened));
  // The replay's own text for a missing answer says, for a capture without the drive list, what
  // the capture does hold, wherever the text is shown (a box, a line, standard error).
  noAnswerText_ = gaps_.NoAnswerText();
}

bool ReplayStorage::NoAnswer(const std::string& description) {
  gaps_.Note(description);
  lastError_ = kErrorNoAnswer;
  return false;
}

const Text& ReplayStorage::PathOf(PathId path) const { return std::get<OpenCall>(capture_.calls[path]).path; }

DeviceHandle ReplayStorage::OpenPath(bool wide, const Text& path, std::uint32_t access, std::uint32_t share,
                                     std::uint32_t disposition, std::uint32_t flags) {
  const auto known = paths_.find(path);
  const OpenCall* answer = nullptr;
  if (known != paths_.end()) {
    auto it = opens_.find({wide, known->second, access, share, disposition, flags});
    if (it != opens_.end()) answer = it->second.Take();
  }
  if (answer == nullptr) {
    NoAnswer(std::string(wide ? "CreateFileW " : "CreateFileA ") + ToUtf8(path) + " (access " + FullHexCode(access) +
             ", share " + FullHexCode(share) + ", disposition " + std::to_string(disposition) + ", flags " +
             FullHexCode(flags) + ")");
    return kInvalidHandle;
  }
  lastError_ = answer->lastError;
  if (answer->handle == kInvalidHandle) return kInvalidHandle;
  const DeviceHandle handle = nextHandle_;
  nextHandle_ += 4;
  handles_[handle] = known->second;
  return handle;
}

DeviceHandle ReplayStorage::CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                        std::uint32_t shareMode, std::uint32_t creationDisposition,
                                        std::uint32_t flagsAndAttributes) {
  return OpenPath(false, NarrowToText(path), desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

DeviceHandle ReplayStorage::CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                                        std::uint32_t shareMode, std::uint32_t creationDisposition,
                                        std::uint32_t flagsAndAttributes) {
  return OpenPath(true, path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}

namespace {

// A request the capture holds no answer for, as the list of missing answers names it.
std::string DescribeRequest(const Text& path, std::uint32_t controlCode, const std::optional<Bytes>& input,
                            std::uint32_t inLength, std::uint32_t outLength) {
  std::string text = "DeviceIoControl on ";
  text.append(ToUtf8(path)).append(": control code ").append(FullHexCode(controlCode)).append(", ");
  if (input) {
    text.append(std::to_string(inLength)).append(" input bytes");
    if (!input->empty()) text.append(" ").append(HexExcerpt(*input));
  } else {
    text.append("no input buffer (length ").append(std::to_string(inLength)).append(")");
  }
  return text.append(", output buffer of ").append(std::to_string(outLength)).append(" bytes");
}

}  // namespace

bool ReplayStorage::SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                        std::uint32_t inLength, void* out, std::uint32_t outLength,
                                        std::uint32_t& bytesReturned) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const PathId path = open->second;

  // The input is copied first: the pass-through record is answered in place.
  std::optional<Bytes> input;
  if (in != nullptr) input = Bytes(static_cast<const std::uint8_t*>(in), static_cast<const std::uint8_t*>(in) + inLength);
  auto describe = [&] { return DescribeRequest(PathOf(path), controlCode, input, inLength, outLength); };

  const int processBits = ThisProcessPassThroughBits(), captureBits = capture_.passThroughBits;
  const bool moveAcross = controlCode == IOCTL_SCSI_PASS_THROUGH && processBits != captureBits;
  const std::uint32_t processHead = PassThroughHeadSize(processBits), captureHead = PassThroughHeadSize(captureBits);
  std::uint32_t keyIn = inLength, keyOut = outLength;
  std::optional<Bytes> keyInput = input;
  if (moveAcross) {
    if (input) {
      keyInput = ConvertPassThroughRecord(*input, processBits, captureBits);
      if (!keyInput) return NoAnswer(describe());
      keyIn = static_cast<std::uint32_t>(keyInput->size());
    } else if (inLength >= processHead) {
      keyIn = inLength - processHead + captureHead;
    }
    if (outLength >= processHead) keyOut = outLength - processHead + captureHead;
  }

  auto found = requests_.find(KeyOf(path, controlCode, keyInput, keyIn, keyOut));
  const IoCall* answer = found == requests_.end() ? nullptr : found->second.Take();
  if (answer == nullptr) return NoAnswer(describe());

  const Bytes* output = &answer->output;
  std::optional<Bytes> moved;
  std::uint32_t returned = answer->bytesReturned;
  if (moveAcross && !output->empty()) {
    moved = ConvertPassThroughRecord(*output, captureBits, processBits);
    if (!moved) return NoAnswer(describe() + " (its recorded answer is shorter than a pass-through head)");
    output = &*moved;
    if (returned >= captureHead) returned = returned - captureHead + processHead;
  }
  // An answer recorded without output has no bytes to give, and no storage behind its data().
  const std::size_t copied = std::min<std::size_t>(output->size(), outLength);
  if (out != nullptr && copied > 0) std::memcpy(out, output->data(), copied);
  bytesReturned = out != nullptr ? std::min(returned, outLength) : 0;
  lastError_ = answer->lastError;
  return answer->ok;
}

bool ReplayStorage::CloseHandle(DeviceHandle handle) {
  auto open = handles_.find(handle);
  if (open == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const PathId path = open->second;
  handles_.erase(open);
  auto found = closes_.find(path);
  const CloseCall* answer = found == closes_.end() ? nullptr : found->second.Take();
  if (answer == nullptr) return NoAnswer("CloseHandle on " + ToUtf8(PathOf(path)));
  lastError_ = answer->lastError;
  return answer->ok;
}

std::uint32_t ReplayStorage::FormatMessageA(std::uint32_t flags, std::uint32_t messageId,
                                            std::uint32_t languageId, char* buffer, std::uint32_t size) {
  auto found = messages_.find({flags, messageId, languageId, size});
  const MessageCall* answer = found == messages_.end() ? nullptr : found->second.Take();
  std::string_view text;
  std::uint32_t result = 0;
  if (answer != nullptr) {
    text = answer->text;
    result = answer->result;
  } else if (messageId == kErrorNoAnswer) {
    text = noAnswerText_;
    result = static_cast<std::uint32_t>(text.size());
  } else {
    NoAnswer("FormatMessageA for code " + std::to_string(messageId) + " (flags " + FullHexCode(flags) + ", language " +
             std::to_string(languageId) + ", buffer of " + std::to_string(size) + " bytes)");
    return 0;
  }
  if (result == 0) return 0;
  if (buffer == nullptr || text.size() + 1 > size) return 0;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return result;
}

ReplayAnsiCodec::ReplayAnsiCodec(const std::vector<Conversion>& toText, const std::vector<Conversion>& fromText) {
  for (const Conversion& c : toText) toText_.emplace(c.bytes, c.text);
  for (const Conversion& c : fromText) fromText_.emplace(c.text, std::string(c.bytes.begin(), c.bytes.end()));
}

Text ReplayAnsiCodec::ToText(std::span<const std::uint8_t> bytes) const {
  auto it = toText_.find(Bytes(bytes.begin(), bytes.end()));
  return it != toText_.end() ? it->second : fallback_.ToText(bytes);
}

std::string ReplayAnsiCodec::FromText(const Text& text) const {
  auto it = fromText_.find(text);
  return it != fromText_.end() ? it->second : fallback_.FromText(text);
}

ReplayNumberFormat::ReplayNumberFormat(const std::vector<FormattedNumber>& numbers) {
  for (const FormattedNumber& n : numbers) texts_.emplace(std::bit_cast<std::uint64_t>(n.value), n.text);
}

Text ReplayNumberFormat::FormatTwoDecimals(double value) const {
  auto it = texts_.find(std::bit_cast<std::uint64_t>(value));
  return it != texts_.end() ? it->second : fallback_.FormatTwoDecimals(value);
}

FactMap FactsOf(const std::vector<Fact>& facts) {
  FactMap map;
  for (const Fact& fact : facts) map.emplace(std::pair{fact.name, fact.drive}, fact.value);
  return map;
}

Replay::Replay(Capture capture)
    : capture_(std::make_unique<const Capture>(std::move(capture))),
      storage_(*capture_),
      ansi_(capture_->toText, capture_->fromText),
      numbers_(capture_->numbers),
      platform_{storage_, ansi_, numbers_},
      facts_(FactsOf(capture_->facts)) {}

}  // namespace tolvex::capture
