// Recording a run: a storage control layer, an ANSI codec and a number format that hand every call
// to the system's own and note in a capture what it asked and what came back.
#pragma once

#include <map>
#include <set>

#include "backends/capture/capture.h"
#include "backends/win32/records/storage_layer.h"

namespace tolvex::capture {

// The capture a run is recorded into, shared by the recording pieces below.
class Recorder {
 public:
  explicit Recorder(Capture capture) : capture_(std::move(capture)) {}

  Capture& capture() { return capture_; }
  const Capture& capture() const { return capture_; }

  // Each distinct question is kept once: a conversion or number is the same every time it is asked.
  void NoteToText(const Bytes& bytes, const Text& text);
  void NoteFromText(const Text& text, const std::string& bytes);
  void NoteNumber(double value, const Text& text);

 private:
  Capture capture_;
  std::set<Bytes, BytesLess> toText_;
  std::set<Text> fromText_;
  std::set<std::uint64_t> numbers_;  // by bit pattern
};

class RecordingStorage final : public StorageLayer {
 public:
  RecordingStorage(StorageControl& inner, Recorder& recorder) : StorageLayer(inner), recorder_(recorder) {}

  DeviceHandle CreateFileA(const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                           std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                           std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
  bool CloseHandle(DeviceHandle handle) override;
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t messageId, std::uint32_t languageId,
                               char* buffer, std::uint32_t size) override;

 private:
  // Only an admitted request gets here: a refused one is neither recorded nor passed on.
  bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in, std::uint32_t inLength,
                           void* out, std::uint32_t outLength, std::uint32_t& bytesReturned) override;

  Recorder& recorder_;
};

class RecordingAnsiCodec final : public AnsiCodec {
 public:
  RecordingAnsiCodec(const AnsiCodec& inner, Recorder& recorder) : inner_(inner), recorder_(recorder) {}
  Text ToText(std::span<const std::uint8_t> bytes) const override;
  std::string FromText(const Text& text) const override;

 private:
  const AnsiCodec& inner_;
  Recorder& recorder_;
};

class RecordingNumberFormat final : public NumberFormat {
 public:
  RecordingNumberFormat(const NumberFormat& inner, Recorder& recorder) : inner_(inner), recorder_(recorder) {}
  Text FormatTwoDecimals(double value) const override;

 private:
  const NumberFormat& inner_;
  Recorder& recorder_;
};

}  // namespace tolvex::capture
