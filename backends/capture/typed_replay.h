// Answering a run from a capture of typed calls (typed_capture.h): drives that give back what the
// recorded run got, so that the same program prints the same on any machine.
//
// Each call is matched by all of its command and by the open it belongs to, which is named by the
// drive and the purpose it was opened for: an open by its drive and purpose; the geometry, the
// descriptor, the device number and a close by their open; a SCSI command by its open, its CDB
// bytes and its data length; an ATA command by its open, its registers, protocol, block count and
// drive number; an NVMe admin command by its open, opcode, namespace, command dwords and data
// length; the names by the drive; a system text by its code. A request that changes therefore
// finds no answer of its own while every other still finds its own. Answers to the same call come
// back in the order they were recorded, and the last one again once they run out, so that a
// window can report a drive twice. A call with no answer fails with kErrorNoAnswer and is noted in
// Missing().
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "backends/capture/missing_answers.h"
#include "backends/capture/typed_capture.h"
#include "platform/platform.h"

namespace tolvex::capture::typed {

class ReplayDrives final : public Drives {
 public:
  // Keeps pointers into `capture`, which must outlive the object.
  explicit ReplayDrives(const Capture& capture);

  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) override;
  bool Close(DeviceHandle handle) override;
  std::uint32_t LastError() const override { return lastError_; }
  std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) override;
  std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) override;
  std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) override;
  DriveNames Names(std::int32_t index) override;
  // How far the recorded drive list walked (capture.h's RecordedWalkReach): the walk of a
  // replay so opens what the recorded one opened, whether its system knew its drive count or
  // not, and a capture made before the walk went past a drive that would not open ends where it
  // ended.
  std::optional<std::int32_t> KnownDriveCount() override { return walkReach_; }
  // The recorded reason of the latest open, when it failed.
  std::optional<std::string> OpenFailureReason() const override { return openFailure_; }
  // The recorded text; this replay's own text for kErrorNoAnswer.
  std::optional<std::string> SystemMessage(std::uint32_t code) override;

  // The calls the capture held no answer for and the drives it holds (missing_answers.h).
  const MissingAnswers& Gaps() const { return gaps_; }
  const std::vector<std::string>& Missing() const { return gaps_.List(); }
  int OpenHandleCount() const { return static_cast<int>(handles_.size()); }
  std::string HeldDrives() const { return gaps_.HeldDrives(); }

 protected:
  ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) override;
  AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) override;
  NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) override;
  void SetLastError(std::uint32_t code) override { lastError_ = code; }

 private:
  using OpenKey = std::pair<std::int32_t, OpenPurpose>;
  using Registers = std::array<std::uint8_t, 7>;
  using ScsiKey = std::tuple<OpenKey, std::string, std::uint32_t>;
  using AtaKey = std::tuple<OpenKey, Registers, std::optional<Registers>, AtaProtocol, std::uint32_t, std::uint8_t>;
  using NvmeKey = std::tuple<OpenKey, std::uint8_t, std::uint32_t, std::array<std::uint32_t, 6>, std::uint32_t>;
  static ScsiKey KeyOf(const OpenKey& open, const ScsiCommand& command);
  static AtaKey KeyOf(const OpenKey& open, const AtaCommand& command);
  static NvmeKey KeyOf(const OpenKey& open, const NvmeAdminCommand& command);

  template <typename Call>
  using Answers = RecordedAnswers<Call>;
  template <typename Key, typename Call>
  using AnswerMap = std::map<Key, Answers<Call>>;

  // The recorded answer to `key`, or none after noting what `describe` says as missing.
  template <typename Key, typename Call, typename Describe>
  const Call* Find(AnswerMap<Key, Call>& answers, const Key& key, Describe describe);
  // The open a handle of this replay stands for; none for a handle it did not give out.
  const OpenKey* OpenOf(DeviceHandle handle) const;
  // Noted once; the call fails with kErrorNoAnswer.
  void NoAnswer(const std::string& description);
  // The recorded answer to a query of an open (its geometry, descriptor or device number), `what`
  // naming it where it is missing; a failure of the replay's own for a handle it did not give out.
  template <typename Call>
  decltype(Call::answer) Query(DeviceHandle handle, AnswerMap<OpenKey, Call>& answers, const char* what);
  // A command's recorded result at the length its type promises; a failure of the replay's own
  // for a handle it did not give out or a command it has no answer for.
  template <typename Call, typename Key>
  auto Answer(DeviceHandle handle, const decltype(Call::command)& command, AnswerMap<Key, Call>& answers)
      -> decltype(Call::result);

  AnswerMap<OpenKey, OpenCall> opens_;
  AnswerMap<OpenKey, CloseCall> closes_;
  AnswerMap<OpenKey, GeometryCall> geometries_;
  AnswerMap<OpenKey, DescriptorCall> descriptors_;
  AnswerMap<OpenKey, DeviceNumberCall> numbers_;
  AnswerMap<ScsiKey, ScsiCall> scsi_;
  AnswerMap<AtaKey, AtaCall> ata_;
  AnswerMap<NvmeKey, NvmeCall> nvme_;
  AnswerMap<std::int32_t, NamesCall> names_;
  AnswerMap<std::uint32_t, MessageCall> messages_;
  std::map<DeviceHandle, OpenKey> handles_;  // this replay's open handles and the opens they stand for
  DeviceHandle nextHandle_ = 0x1000;
  std::uint32_t lastError_ = 0;
  std::int32_t walkReach_ = 0;
  std::optional<std::string> openFailure_;
  MissingAnswers gaps_;
  std::string noAnswerText_;
};

// A capture and everything that answers from it, for a program's entry point or a test.
class Replay {
 public:
  explicit Replay(Capture capture);
  ~Replay();
  Replay(const Replay&) = delete;
  Replay& operator=(const Replay&) = delete;

  const Capture& capture() const { return *capture_; }
  ReplayDrives& drives() { return drives_; }
  const Platform& platform() const { return platform_; }
  const FactMap& Facts() const { return facts_; }
  const std::vector<std::string>& Missing() const { return drives_.Missing(); }
  const MissingAnswers& Gaps() const { return drives_.Gaps(); }

 private:
  struct TextServices;
  std::unique_ptr<const Capture> capture_;
  ReplayDrives drives_;
  std::unique_ptr<TextServices> text_;
  Platform platform_;
  FactMap facts_;
};

}  // namespace tolvex::capture::typed
