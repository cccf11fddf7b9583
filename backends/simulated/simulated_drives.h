// Scripted drives that answer the typed calls themselves: each drive has its open result, its
// geometry, descriptor and device number, and an answer for each whole command it knows (a SCSI
// command by its CDB and data-in length, an ATA command by its registers, protocol and length, an
// NVMe admin command by all its fields). A command without a script fails, as a drive refuses a
// command it does not have. Every open and every call that reaches the drives is recorded, so a
// test can see exactly what a drive was asked.
// The last error follows the platform's rule (platform/drives.h), except where a script asks for a
// code on success.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/drives.h"

namespace tolvex {

class SimulatedDrives final : public Drives {
 public:
  struct Drive {
    std::uint32_t openError = 0;  // non-zero: every open fails with this code
    std::optional<std::string> openFailureReason;  // the system's words for that failure
    // None: the call fails with `unsupportedError`.
    std::optional<GeometryAnswer> geometry;
    std::optional<Descriptor> descriptor;
    std::optional<std::uint32_t> deviceNumber;
    // The answers by whole command; the category, status, sense, data and registers come back as
    // scripted (the data cut or padded to the length asked). A SystemError answer fails the call
    // with its systemError code; any other answer with a non-zero systemError records that code as
    // the last error and still succeeds, as a layer does that notes a code on success.
    std::map<Bytes, ScsiResult> scsi;
    std::map<Bytes, AtaResult> ata;
    std::map<Bytes, NvmeResult> nvme;
    DriveNames names;
    bool closeFails = false;
    std::uint32_t unsupportedError = ERROR_INVALID_FUNCTION;
  };

  // The keys of the command maps: every field of the command, so that two commands that differ
  // in any byte are two scripts. (An ATA command's drive number is no field of the command: it
  // names the drive the command goes to, which the handle already does.)
  static Bytes KeyOf(const ScsiCommand& command);
  static Bytes KeyOf(const AtaCommand& command);
  static Bytes KeyOf(const NvmeAdminCommand& command);

  // The calls a drive answers once it is open.
  enum class Call { Geometry, Descriptor, DeviceNumber, Scsi, Ata, Nvme };

  // One command that reached a drive, in order.
  using Command = std::variant<ScsiCommand, AtaCommand, NvmeAdminCommand>;
  struct Sent {
    std::int32_t drive;
    Command command;
  };
  // One call that arrived on a handle, in order; `drive` is -1 for a handle that is not open.
  struct Request {
    std::int32_t drive;
    Call call;
  };
  struct OpenRecord {
    std::int32_t index;
    OpenPurpose purpose;
    DeviceHandle result;
  };

  // Called as each open and each call on a handle arrives, before it is answered, so that a test
  // can look at what the program shows while a call is outstanding.
  std::function<void(OpenPurpose purpose)> duringOpen;
  std::function<void(Call call)> duringRequest;

  void SetDrive(std::int32_t index, Drive drive) { drives_[index] = std::move(drive); }
  // The count of drives the system says it has; none (the default): drives are found by opening.
  void SetDriveCount(std::optional<std::int32_t> count) { driveCount_ = count; }
  Drive& DriveAt(std::int32_t index) { return drives_.at(index); }
  // The system's text for a code; a code without one has no text.
  void SetMessageText(std::uint32_t code, std::string text) { messages_[code] = std::move(text); }

  const std::vector<Sent>& Commands() const { return sent_; }
  const std::vector<Request>& Requests() const { return requests_; }
  std::size_t RequestCount(Call call) const;
  const std::vector<OpenRecord>& Opens() const { return opens_; }
  // Drive indexes that an open was attempted on, in order.
  std::vector<int> OpenedIndexes() const;
  int OpenHandleCount() const { return static_cast<int>(open_.size()); }
  int ClosedCount() const { return closed_; }
  void ClearRecords();

  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) override;
  bool Close(DeviceHandle handle) override;
  std::uint32_t LastError() const override { return lastError_; }
  std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) override;
  std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) override;
  std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) override;
  DriveNames Names(std::int32_t index) override;
  std::optional<std::int32_t> KnownDriveCount() override { return driveCount_; }
  std::optional<std::string> OpenFailureReason() const override { return openFailure_; }
  std::optional<std::string> SystemMessage(std::uint32_t code) override;

 protected:
  ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) override;
  AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) override;
  NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) override;
  void SetLastError(std::uint32_t code) override { lastError_ = code; }

 private:
  struct OpenDrive {
    std::int32_t index;
    OpenPurpose purpose;
  };
  // Records the call; the drive behind an open handle, or none with the last error set.
  const Drive* Arrived(DeviceHandle handle, Call call);
  const Drive* CommandTarget(DeviceHandle handle, Call call, const Command& command);
  template <typename Answer>
  std::optional<Answer> Scripted(DeviceHandle handle, Call call, const std::optional<Answer> Drive::*field);
  template <typename Result>
  Result Answered(const Drive& drive, const std::map<Bytes, Result>& answers, const Bytes& key,
                  std::size_t dataLength);

  std::map<std::int32_t, Drive> drives_;
  std::map<std::uint32_t, std::string> messages_;
  std::map<DeviceHandle, OpenDrive> open_;
  std::vector<Sent> sent_;
  std::vector<Request> requests_;
  std::vector<OpenRecord> opens_;
  int closed_ = 0;
  DeviceHandle nextHandle_ = 0x100;
  std::uint32_t lastError_ = ERROR_SUCCESS;
  std::optional<std::int32_t> driveCount_;
  std::optional<std::string> openFailure_;
};

}  // namespace tolvex
