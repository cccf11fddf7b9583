// The storage control interface on Linux: "\\.\PHYSICALDRIVE<n>" names the n-th whole disk of the
// machine and the five control codes are answered from sysfs, block-device requests and SG_IO,
// the way Windows answers them for the same drive. This class holds the handles and the last
// error and routes each request: the records are read and written by windows_records.h, the
// disks are found and described by disk_names.h and disk_identity.h, and SCSI commands travel
// through sg_io.h.
//
// Drive numbers: the whole disks of /sys/block (sd, nvme namespaces, vd, xvd, mmcblk, and loop
// devices attached to a writable file) in the natural order of their kernel names, taken once,
// when the first drive is looked up, and kept for the life of the object so that a number names
// the same disk from the drive list to the report. What sysfs says of a drive is read again at
// each open, when the handle first needs it.
//
// Opening never makes a drive writable: every open is read-only whatever access is asked for.
// The access asked for still decides, as on Windows, which requests the handle may send: SMART
// and SCSI pass-through need read and write access, the other three need none.
// Not thread safe; one object per thread, as the last error is the object's own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backends/linux/disk_identity.h"
#include "backends/linux/windows_records.h"
#include "backends/linux/sysfs.h"
#include "backends/linux/system_calls.h"
#include "backends/win32/records/storage_control.h"

namespace tolvex {

class LinuxStorage final : public StorageControl {
 public:
  // `root` holds sys/block and dev (normally "/"); `calls` reaches the kernel and `files` reads
  // sysfs.
  explicit LinuxStorage(std::filesystem::path root = "/", SystemCalls calls = SystemCalls::Kernel(),
                        sysfs::Files files = sysfs::Files::Real());

  DeviceHandle CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  bool CloseHandle(DeviceHandle handle) override;
  std::uint32_t GetLastError() const override { return lastError_; }
  // The backend's own texts for the codes it produces; 0 for any other code, and when the text
  // with its terminating zero does not fit in `size`.
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t messageId,
                               std::uint32_t languageId, char* buffer,
                               std::uint32_t size) override;

  // For front ends that show data: the number of drives, and for drive `index` (the n of
  // "\\.\PHYSICALDRIVE<n>") the kernel name its device node has under /dev ("sda", "nvme0n1"),
  // and its true size in bytes, which the geometry's cylinder product under-reports by up to
  // 255 x 63 - 1 sectors. Empty for an index that names no drive or a size sysfs does not give.
  int DriveCount() const;
  std::optional<std::string> KernelName(int index) const;
  std::optional<std::uint64_t> TrueSizeBytes(int index) const;
  // The names of /dev/disk/by-id that stand for drive `index`, sorted: each entry's own link is
  // read, never followed, and counts when it names the drive's node ("../../sda"). Empty for an
  // index that names no drive, or a machine without the folder.
  std::vector<std::string> ByIdNames(int index) const;

  // Time-out of the requests the backend sends on its own behalf (SMART), and of a pass-through
  // record that asks for none.
  static constexpr std::uint32_t kDefaultTimeoutSeconds = 10;
  // The longest time-out a pass-through record may ask for; longer ones are cut to it.
  static constexpr std::uint32_t kMaxTimeoutSeconds = 600;

 private:
  bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                           std::uint32_t inLength, void* out, std::uint32_t outLength,
                           std::uint32_t& bytesReturned) override;
  void SetLastError(std::uint32_t code) override { lastError_ = code; }

  // What sysfs says of a drive, each part read when a handle first needs it and kept as long as
  // the handle: a disk swapped between two opens (a USB stick in a window left open) is read
  // afresh, and one handle never mixes two disks' strings.
  struct DriveFacts {
    std::optional<bool> removable;
    std::optional<sysfs::DiskIdentity> identity;
    // Every sysfs file a request of the handle read, by path: the identity and a VPD page asked
    // later read one file once.
    std::map<std::filesystem::path, std::optional<std::string>> files;
  };
  struct OpenDrive {
    int fd;
    int index;
    std::string name;
    std::uint32_t access;  // as asked; the descriptor itself is always read-only
    mutable DriveFacts facts;
  };

  const std::vector<std::string>& Drives() const;
  // The links of dev/disk/by-id and the paths they name, read once, with the drive list.
  struct ByIdLink {
    std::string name;
    std::filesystem::path named;
  };
  const std::vector<ByIdLink>& ByIdLinks() const;
  bool RemovableOf(const OpenDrive& drive) const;
  const sysfs::DiskIdentity& IdentityOf(const OpenDrive& drive) const;
  // Opens the drive a device path named (none: the path named no drive).
  DeviceHandle OpenIndex(std::optional<std::int32_t> index, std::uint32_t access);
  bool Fail(std::uint32_t code);

  bool Geometry(const OpenDrive& drive, void* out, std::uint32_t outLength,
                std::uint32_t* bytesReturned);
  bool Descriptor(const OpenDrive& drive, const void* in, std::uint32_t inLength, void* out,
                  std::uint32_t outLength, std::uint32_t* bytesReturned);
  // An NVMe Identify asked through a protocol-specific property: the admin command, or for a
  // caller without the right to send it, the structure made from what sysfs shows.
  bool NvmeIdentify(const OpenDrive& drive, const void* in, std::uint32_t inLength, void* out,
                    std::uint32_t outLength, std::uint32_t* bytesReturned);
  bool DeviceNumber(const OpenDrive& drive, void* out, std::uint32_t outLength,
                    std::uint32_t* bytesReturned);
  bool Smart(const OpenDrive& drive, const void* in, std::uint32_t inLength, void* out,
             std::uint32_t outLength, std::uint32_t* bytesReturned);
  bool PassThrough(const OpenDrive& drive, const void* in, std::uint32_t inLength, void* out,
                   std::uint32_t outLength, std::uint32_t* bytesReturned);
  // The two routes of a pass-through record: a SCSI disk takes the command itself; an NVMe
  // namespace has only the standard INQUIRY, translated.
  bool ScsiCommand(const OpenDrive& drive, windows_records::PassThroughExchange& exchange, void* out,
                   std::uint32_t* bytesReturned);
  // An INQUIRY of a vital product data page the kernel keeps a copy of (read from the device when
  // it found the disk, device/vpd_pg<code>): answered from that copy, without a command.
  bool CachedVpdPage(const OpenDrive& drive, windows_records::PassThroughExchange& exchange, void* out,
                     std::uint32_t* bytesReturned);
  bool NvmeInquiry(const OpenDrive& drive, windows_records::PassThroughExchange& exchange, void* out,
                   std::uint32_t* bytesReturned);
  // An ATA command with one block of data from the device, through the SCSI/ATA translation;
  // returns the Windows code of the outcome.
  std::uint32_t AtaPioDataIn(const OpenDrive& drive, const sat::TaskFile& command,
                             std::span<std::uint8_t> data);

  // The facts of the handle whose request is being answered, while one is; sysfs reads go
  // through them. Shared with the read operation of tree_'s files.
  std::shared_ptr<DriveFacts*> answering_ = std::make_shared<DriveFacts*>(nullptr);
  sysfs::Tree tree_;
  SystemCalls calls_;
  mutable std::optional<std::vector<std::string>> drives_;
  mutable std::optional<std::vector<ByIdLink>> byId_;
  // By drive index, the byte count of the latest geometry request that found a medium.
  std::map<int, std::uint64_t> sizes_;
  std::map<DeviceHandle, OpenDrive> open_;
  DeviceHandle nextHandle_ = 0x40;
  std::uint32_t lastError_ = ERROR_SUCCESS;
};

}  // namespace tolvex
