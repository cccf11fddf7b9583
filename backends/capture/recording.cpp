#include "backends/capture/recording.h"

#include <algorithm>
#include <bit>

namespace tolvex::capture {

void Recorder::NoteToText(const Bytes& bytes, const Text& text) {
  if (toText_.insert(bytes).second) capture_.toText.push_back({bytes, text});
}

void Recorder::NoteFromText(const Text& text, const std::string& bytes) {
  if (fromText_.insert(text).second) capture_.fromText.push_back({Bytes(bytes.begin(), bytes.end()), text});
}

void Recorder::NoteNumber(double value, const Text& text) {
  if (numbers_.insert(std::bit_cast<std::uint64_t>(value)).second) capture_.numbers.push_back({value, text});
}

DeviceHandle RecordingStorage::CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                                           std::uint32_t flagsAndAttributes) {
  const DeviceHandle handle =
      inner_.CreateFileA(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
  recorder_.capture().calls.push_back(OpenCall{false, NarrowToText(path), desiredAccess, shareMode,
                                               creationDisposition, flagsAndAttributes, handle, inner_.GetLastError()});
  return handle;
}

DeviceHandle RecordingStorage::CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                                           std::uint32_t flagsAndAttributes) {
  const DeviceHandle handle =
      inner_.CreateFileW(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
  recorder_.capture().calls.push_back(OpenCall{true, path, desiredAccess, shareMode, creationDisposition,
                                               flagsAndAttributes, handle, inner_.GetLastError()});
  return handle;
}

bool RecordingStorage::SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                           std::uint32_t inLength, void* out, std::uint32_t outLength,
                                           std::uint32_t& bytesReturned) {
  IoCall call;
  call.handle = handle;
  call.controlCode = controlCode;
  call.inLength = inLength;
  call.outLength = outLength;
  // Both copies are taken before the call: the pass-through record is answered in place.
  if (in != nullptr) {
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    call.input = Bytes(bytes, bytes + inLength);
  }
  auto* outBytes = static_cast<std::uint8_t*>(out);
  const Bytes before = out != nullptr ? Bytes(outBytes, outBytes + outLength) : Bytes{};

  std::uint32_t returned = 0;
  call.ok = inner_.DeviceIoControl(handle, controlCode, in, inLength, out, outLength, &returned);
  call.lastError = inner_.GetLastError();
  call.bytesReturned = returned;
  bytesReturned = returned;

  if (out != nullptr) {
    std::size_t end = std::min<std::size_t>(returned, outLength);
    for (std::size_t i = outLength; i > end; --i) {
      if (outBytes[i - 1] != before[i - 1]) {
        end = i;
        break;
      }
    }
    call.output.assign(outBytes, outBytes + end);
  }
  // A count past the buffer cannot be replayed into one; the file says what the buffer held.
  call.bytesReturned = std::min(call.bytesReturned, static_cast<std::uint32_t>(call.output.size()));
  const bool ok = call.ok;
  recorder_.capture().calls.push_back(std::move(call));
  return ok;
}

bool RecordingStorage::CloseHandle(DeviceHandle handle) {
  const bool ok = inner_.CloseHandle(handle);
  recorder_.capture().calls.push_back(CloseCall{handle, ok, inner_.GetLastError()});
  return ok;
}

std::uint32_t RecordingStorage::FormatMessageA(std::uint32_t flags, std::uint32_t messageId,
                                               std::uint32_t languageId, char* buffer, std::uint32_t size) {
  const std::uint32_t result = inner_.FormatMessageA(flags, messageId, languageId, buffer, size);
  MessageCall call{flags, messageId, languageId, size, result, {}};
  if (buffer != nullptr && result > 0 && result < size) {
    call.text.assign(buffer, result);
  } else {
    call.result = 0;  // a count the buffer cannot hold breaks the call's promise; kept as no text
  }
  recorder_.capture().calls.push_back(std::move(call));
  return result;
}

Text RecordingAnsiCodec::ToText(std::span<const std::uint8_t> bytes) const {
  Text text = inner_.ToText(bytes);
  recorder_.NoteToText(Bytes(bytes.begin(), bytes.end()), text);
  return text;
}

std::string RecordingAnsiCodec::FromText(const Text& text) const {
  std::string bytes = inner_.FromText(text);
  recorder_.NoteFromText(text, bytes);
  return bytes;
}

Text RecordingNumberFormat::FormatTwoDecimals(double value) const {
  Text text = inner_.FormatTwoDecimals(value);
  recorder_.NoteNumber(value, text);
  return text;
}

}  // namespace tolvex::capture
