// The typed drive calls (platform/drives.h) on Linux: drive n is the n-th whole disk of the
// machine, and each call is answered from sysfs, block-device requests, SG_IO and the NVMe admin
// command, the way Windows answers it for the same drive. This class holds the handles and the
// last error and routes each call: the disks are found and described by disk_names.h and
// disk_identity.h, and SCSI commands travel through sg_io.h.
//
// Drive numbers: the whole disks of /sys/block (sd, nvme namespaces, vd, xvd, mmcblk, and loop
// devices attached to a writable file) in the natural order of their kernel names, taken once,
// when the first drive is looked up, and kept for the life of the object so that a number names
// the same disk from the drive list to the report. What sysfs says of a drive is read again at
// each open, when the handle first needs it.
//
// Opening never makes a drive writable: every open is read-only whatever it is for. The purpose
// still decides, as the access asked for does on Windows, which calls the handle may make: a
// handle opened for the list may read the geometry, the descriptor, the device number and the
// NVMe Identify structures, and is refused the SCSI and ATA commands with ERROR_ACCESS_DENIED.
// A device node the user may not open (EACCES, EPERM: no root, a device policy) still gives a
// handle: what sysfs shows of the drive needs no rights, so its geometry, descriptor and device
// number are answered from sysfs, and every command is refused with ERROR_ACCESS_DENIED.
// Not thread safe; one object per thread, as the last error is the object's own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backends/linux/disk_identity.h"
#include "backends/linux/sysfs.h"
#include "backends/linux/system_calls.h"
#include "platform/drives.h"

namespace tolvex {

namespace sat_io {
struct Outcome;
}  // namespace sat_io

class LinuxStorage final : public Drives {
 public:
  // `root` holds sys/block and dev (normally "/"); `calls` reaches the kernel and `files` reads
  // sysfs.
  explicit LinuxStorage(sysfs::Path root = "/", SystemCalls calls = SystemCalls::Kernel(),
                        sysfs::Files files = sysfs::Files::Real());

  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) override;
  // The drive count below: the numbers of all disks there are.
  std::optional<std::int32_t> KnownDriveCount() override { return DriveCount(); }
  // The device node and the kernel's reason ("/dev/sdb: Input/output error") when the latest
  // open failed at the node.
  std::optional<std::string> OpenFailureReason() const override { return openFailure_; }
  bool Close(DeviceHandle handle) override;
  std::uint32_t LastError() const override { return lastError_; }
  std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) override;
  std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) override;
  std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) override;
  // The kernel name, the by-id names and the true size below.
  DriveNames Names(std::int32_t index) override;
  // The backend's own texts for the codes it produces; none for any other code.
  std::optional<std::string> SystemMessage(std::uint32_t code) override;

  // For front ends that show data: the number of drives, and for drive `index` the kernel name
  // its device node has under /dev ("sda", "nvme0n1"), and its true size in bytes, which the
  // geometry's cylinder product under-reports by up to 255 x 63 - 1 sectors. Empty for an index
  // that names no drive or a size sysfs does not give.
  int DriveCount() const;
  std::optional<std::string> KernelName(int index) const;
  std::optional<std::uint64_t> TrueSizeBytes(int index) const;
  // The names of /dev/disk/by-id that stand for drive `index`, sorted: each entry's own link is
  // read, never followed, and counts when it names the drive's node ("../../sda"). Empty for an
  // index that names no drive, or a machine without the folder.
  std::vector<std::string> ByIdNames(int index) const;

  // Time-out of the commands the backend sends on its own behalf (ATA, NVMe), and of a SCSI
  // command that asks for none.
  static constexpr std::uint32_t kDefaultTimeoutSeconds = 10;
  // The longest time-out a SCSI command may ask for; longer ones are cut to it.
  static constexpr std::uint32_t kMaxTimeoutSeconds = 600;

 private:
  ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) override;
  AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) override;
  NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) override;
  void SetLastError(std::uint32_t code) override { lastError_ = code; }

  // What sysfs says of a drive, each part read when a handle first needs it and kept as long as
  // the handle: a disk swapped between two opens (a USB stick in a window left open) is read
  // afresh, and one handle never mixes two disks' strings.
  struct DriveFacts {
    std::optional<bool> removable;
    std::optional<sysfs::DiskIdentity> identity;
    // Whether the unit serial page was asked of the device, for a disk whose kernel keeps no copy.
    bool serialAsked = false;
    // Every sysfs file a call of the handle read, by path: the identity and a VPD page asked
    // later read one file once.
    std::map<sysfs::Path, std::optional<std::string>> files;
  };
  struct OpenDrive {
    int fd;  // -1: the node refused the open, and sysfs answers for the drive
    int index;
    std::string name;
    OpenPurpose purpose;  // the descriptor itself is always read-only
    mutable DriveFacts facts;
  };
  // What a call needs of its handle: sysfs alone, the device node, or the node opened for the
  // report (the SCSI and ATA commands).
  enum class Needs { Sysfs, Node, Report };
  // The open drive of a handle for the length of one call, whose sysfs reads go through the
  // drive's facts; empty, with the code that refuses the call, for a handle not given out or one
  // without what the call needs (ERROR_ACCESS_DENIED).
  class Call;

  const std::vector<std::string>& Disks() const;
  // The links of dev/disk/by-id and the paths they name, read once, with the drive list.
  struct ByIdLink {
    std::string name;
    sysfs::Path named;
  };
  const std::vector<ByIdLink>& ByIdLinks() const;
  bool RemovableOf(const OpenDrive& drive) const;
  const sysfs::DiskIdentity& IdentityOf(const OpenDrive& drive) const;
  // The unit serial number of a SCSI disk the kernel read no vital product data page of, asked of
  // the device itself (pages 0x00 and 0x80) with the padding it sent; none for another disk, or a
  // device that does not list the page. The last error stays as it was.
  std::optional<std::string> UnitSerialFromDevice(const OpenDrive& drive, const sysfs::DiskIdentity& identity) const;
  // Records a failure's code; the result of a call that failed with it.
  template <typename Result>
  Result Failed(std::uint32_t code, std::size_t dataLength);
  template <typename Result>
  Result Finished(Result result) const;

  // The routes of a SCSI command: a SCSI disk takes the command itself, unless it is an INQUIRY
  // of a vital product data page the kernel keeps a copy of (read from the device when it found
  // the disk, device/vpd_pg<code>), answered from that copy; an NVMe namespace has only the
  // standard INQUIRY, translated.
  ScsiResult DeviceCommand(const OpenDrive& drive, const ScsiCommand& command);
  std::optional<ScsiResult> CachedVpdPage(const OpenDrive& drive, const ScsiCommand& command);
  ScsiResult NvmeInquiry(const OpenDrive& drive, const ScsiCommand& command);
  // Get Log Page, through the namespace's node to its controller.
  NvmeResult LogPage(const OpenDrive& drive, const NvmeAdminCommand& command);
  // The result of a health command (SMART, CHECK POWER MODE, READ LOG EXT) from what the
  // translation answered, `result` holding the data area it filled.
  AtaResult HealthAnswer(const sat_io::Outcome& outcome, AtaResult result);

  // The facts of the handle whose call is being answered, while one is; sysfs reads go through
  // them. Shared with the read operation of tree_'s files.
  std::shared_ptr<DriveFacts*> answering_ = std::make_shared<DriveFacts*>(nullptr);
  sysfs::Tree tree_;
  SystemCalls calls_;
  mutable std::optional<std::vector<std::string>> disks_;
  mutable std::optional<std::vector<ByIdLink>> byId_;
  // By drive index, the byte count of the latest geometry request that found a medium.
  std::map<int, std::uint64_t> sizes_;
  std::map<DeviceHandle, OpenDrive> open_;
  DeviceHandle nextHandle_ = 0x40;
  std::uint32_t lastError_ = ERROR_SUCCESS;
  std::optional<std::string> openFailure_;
};

}  // namespace tolvex
