// Answering a run from a capture: a storage control layer, an ANSI codec and a number format that
// give back what the recorded run got, so that the same program prints the same on any machine.
//
// Requests are matched by the path their handle was opened with, the control code, the exact input
// bytes and both lengths; opens by path, kind (narrow or wide), access, share, disposition and
// flags; closes by path; system texts by flags, code, language and buffer size. Answers to the same
// request come back in the order they were recorded, and the last one again once they run out, so
// that a window can report a drive twice. A call with no answer fails with kErrorNoAnswer and is
// noted in Missing(). A SCSI pass-through record sent in the other process width than the one
// recorded is moved across (pass_through_width.h) both ways.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "backends/capture/capture.h"
#include "backends/capture/missing_answers.h"
#include "platform/platform.h"
#include "text/portable_text.h"

namespace tolvex::capture {

class ReplayStorage final : public StorageControl {
 public:
  // Keeps a reference: `capture` must outlive the object.
  explicit ReplayStorage(const Capture& capture);

  DeviceHandle CreateFileA(const std::string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                           std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                           std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
  bool CloseHandle(DeviceHandle handle) override;
  std::uint32_t GetLastError() const override { return lastError_; }
  // The recorded text; this layer's own text for kErrorNoAnswer.
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t messageId, std::uint32_t languageId,
                               char* buffer, std::uint32_t size) override;

  // How far the recorded drive list walked (RecordedWalkReach, of its opens: narrow, with no
  // access asked), so that the walk of a replay opens what the recorded one opened.
  std::optional<std::int32_t> KnownDriveCount() override { return walkReach_; }

  // The calls the capture held no answer for and the drives it holds (missing_answers.h).
  const MissingAnswers& Gaps() const { return gaps_; }
  const std::vector<std::string>& Missing() const { return gaps_.List(); }
  int OpenHandleCount() const { return static_cast<int>(handles_.size()); }
  std::string HeldDrives() const { return gaps_.HeldDrives(); }

 private:
  // Only an admitted request gets here: a recorded answer to any other is never given.
  bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in, std::uint32_t inLength,
                           void* out, std::uint32_t outLength, std::uint32_t& bytesReturned) override;
  void SetLastError(std::uint32_t code) override { lastError_ = code; }

  template <typename Call>
  using Answers = RecordedAnswers<Call>;
  // A path the capture opened, by the index in its calls of the first open of it: every table
  // names a path by that number, so that each path is held once, in its open (keys that held a
  // copy each let a file of one long path and many requests cost gigabytes).
  using PathId = std::size_t;
  using OpenKey = std::tuple<bool, PathId, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;
  // Path, control code, whether there was an input buffer, its bytes (in the capture's call, or
  // the asking caller's), the two lengths.
  using IoKey = std::tuple<PathId, std::uint32_t, bool, std::string_view, std::uint32_t, std::uint32_t>;
  static IoKey KeyOf(PathId path, std::uint32_t code, const std::optional<Bytes>& input, std::uint32_t inLength,
                     std::uint32_t outLength);
  using MessageKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

  DeviceHandle OpenPath(bool wide, const Text& path, std::uint32_t access, std::uint32_t share,
                        std::uint32_t disposition, std::uint32_t flags);
  const Text& PathOf(PathId path) const;
  bool NoAnswer(const std::string& description);

  const Capture& capture_;
  std::map<std::u16string_view, PathId> paths_;  // viewing the capture's opens
  std::map<OpenKey, Answers<OpenCall>> opens_;
  std::map<IoKey, Answers<IoCall>> requests_;
  std::map<PathId, Answers<CloseCall>> closes_;
  std::map<MessageKey, Answers<MessageCall>> messages_;
  std::map<DeviceHandle, PathId> handles_;  // this replay's open handles and their paths
  DeviceHandle nextHandle_ = 0x1000;
  std::uint32_t lastError_ = 0;
  std::int32_t walkReach_ = 0;
  MissingAnswers gaps_;
  std::string noAnswerText_;
};

// The recorded conversions; anything else through Windows-1252 (the placeholders an anonymised
// capture puts in are ASCII, which every ANSI code page spells alike).
class ReplayAnsiCodec final : public AnsiCodec {
 public:
  ReplayAnsiCodec(const std::vector<Conversion>& toText, const std::vector<Conversion>& fromText);
  Text ToText(std::span<const std::uint8_t> bytes) const override;
  std::string FromText(const Text& text) const override;

 private:
  std::map<Bytes, Text, BytesLess> toText_;
  std::map<Text, std::string> fromText_;
  Windows1252Codec fallback_;
};

// The recorded texts; any other number in the English (United States) style.
class ReplayNumberFormat final : public NumberFormat {
 public:
  explicit ReplayNumberFormat(const std::vector<FormattedNumber>& numbers);
  Text FormatTwoDecimals(double value) const override;

 private:
  std::map<std::uint64_t, Text> texts_;  // by bit pattern
  StyledNumberFormat fallback_{NumberStyle::EnglishUnitedStates()};
};

// The recorded facts, as a run asks for them.
FactMap FactsOf(const std::vector<Fact>& facts);

// A capture and everything that answers from it, for a program's entry point or a test.
class Replay {
 public:
  explicit Replay(Capture capture);
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  const Capture& capture() const { return *capture_; }
  ReplayStorage& storage() { return storage_; }
  const Platform& platform() const { return platform_; }
  // The recorded facts.
  const FactMap& Facts() const { return facts_; }
  const std::vector<std::string>& Missing() const { return storage_.Missing(); }
  const MissingAnswers& Gaps() const { return storage_.Gaps(); }

 private:
  std::unique_ptr<const Capture> capture_;
  ReplayStorage storage_;
  ReplayAnsiCodec ansi_;
  ReplayNumberFormat numbers_;
  Platform platform_;
  FactMap facts_;
};

}  // namespace tolvex::capture
