// Recording a run in typed calls: a drives layer that passes every call to the live drives and
// notes the call and its answer, and the platform of a recorded run around it.
#pragma once

#include <set>
#include <vector>

#include "backends/capture/recording.h"
#include "backends/capture/typed_capture.h"
#include "platform/drives_layer.h"
#include "platform/platform.h"

namespace tolvex::capture::typed {

class RecordingDrives final : public DrivesLayer {
 public:
  explicit RecordingDrives(Drives& inner) : DrivesLayer(inner) {}

  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) override;
  bool Close(DeviceHandle handle) override;
  std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) override;
  std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) override;
  std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) override;
  DriveNames Names(std::int32_t index) override;
  std::optional<std::string> SystemMessage(std::uint32_t code) override;

  const std::vector<Call>& calls() const { return calls_; }

 protected:
  // Only an admitted command gets here: a refused one is neither recorded nor passed on.
  ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) override;
  AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) override;
  NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) override;

 private:
  // A call on a handle no recorded open returned belongs to no open a replay could tie it to: it
  // is passed on unrecorded.
  bool IsOpen(DeviceHandle handle) const { return open_.contains(handle); }

  std::vector<Call> calls_;
  std::set<DeviceHandle> open_;
};

// A recorded run: the live platform's drives and text services, each call noted.
class Recording {
 public:
  Recording(const Platform& live, std::string programName, std::string programVersion);
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  const Platform& platform() const { return platform_; }
  // What was recorded so far, with the facts the front end noted.
  Capture Result(const FactMap& facts) const;

 private:
  // The conversions and numbers are noted as in every capture; the recorder's own calls stay empty.
  Recorder recorder_;
  RecordingDrives drives_;
  RecordingAnsiCodec ansi_;
  RecordingNumberFormat numbers_;
  Platform platform_;
};

}  // namespace tolvex::capture::typed
