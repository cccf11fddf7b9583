// A layer in front of other drives that passes every call through. A layer derives from it and
// overrides only the calls it watches or changes (the terminal program's watch on opens and
// refusals, the tests' changed answers). Commands reach the inner drives through their own
// checked calls, so the allow list stands in front of both.
#pragma once

#include "platform/drives.h"

namespace tolvex {

class DrivesLayer : public Drives {
 public:
  explicit DrivesLayer(Drives& inner) : inner_(inner) {}

  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) override { return inner_.Open(index, purpose); }
  bool Close(DeviceHandle handle) override { return inner_.Close(handle); }
  std::uint32_t LastError() const override { return inner_.LastError(); }
  std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) override { return inner_.ReadGeometry(handle); }
  std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) override { return inner_.ReadDescriptor(handle); }
  std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) override {
    return inner_.ReadDeviceNumber(handle);
  }
  DriveNames Names(std::int32_t index) override { return inner_.Names(index); }
  std::optional<std::int32_t> KnownDriveCount() override { return inner_.KnownDriveCount(); }
  std::optional<std::string> OpenFailureReason() const override { return inner_.OpenFailureReason(); }
  std::optional<std::string> SystemMessage(std::uint32_t code) override { return inner_.SystemMessage(code); }

 protected:
  ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) override { return inner_.Scsi(handle, command); }
  AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) override { return inner_.Ata(handle, command); }
  NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) override {
    return inner_.NvmeAdmin(handle, command);
  }
  void SetLastError(std::uint32_t code) override { SetLastErrorOf(inner_, code); }

  Drives& inner_;
};

}  // namespace tolvex
