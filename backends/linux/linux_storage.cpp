#include "backends/linux/linux_storage.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <type_traits>

#include "backends/linux/ata_pass_through.h"
#include "backends/linux/disk_names.h"
#include "backends/linux/errors.h"
#include "backends/linux/nvme_identify.h"
#include "backends/linux/nvme_inquiry.h"
#include "backends/linux/sg_io.h"
#include "protocol/ata.h"
#include "protocol/nvme.h"
#include "protocol/nvme_log.h"
#include "protocol/scsi.h"
#include "protocol/sense.h"

namespace tolvex {

namespace {

// The room a SCSI command's sense data comes back in: the longest there is, so that a caller
// sees every descriptor (the ATA registers of a wrapped command may stand after others).
constexpr std::size_t kSenseRoom = scsi::kMaximumSenseLength;

// Zero means the caller set no timeout and gets the default. The cap is applied before the
// multiplication, so a request of 4294967295 seconds becomes the maximum instead of wrapping to
// some arbitrary short time.
std::uint32_t TimeoutMilliseconds(std::uint32_t seconds) {
  if (seconds == 0) seconds = LinuxStorage::kDefaultTimeoutSeconds;
  return std::min(seconds, LinuxStorage::kMaxTimeoutSeconds) * 1000u;
}

// The Windows code of an SG_IO request that did not reach the device or did not come back.
std::uint32_t FailureCode(const sg::Result& result) {
  if (result.category == CommandCategory::SystemError) return linux_errors::FromErrno(result.error);
  return result.timedOut ? ERROR_SEM_TIMEOUT : ERROR_IO_DEVICE;
}

// Reads through the facts of the handle being answered, if any: each file once per handle.
template <typename Facts>
sysfs::Files ReadOncePerHandle(sysfs::Files files, std::shared_ptr<Facts*> answering) {
  files.read = [read = std::move(files.read), answering = std::move(answering)](const sysfs::Path& path) {
    Facts* facts = *answering;
    if (facts == nullptr) return read(path);
    auto [it, added] = facts->files.try_emplace(path);
    if (added) it->second = read(path);
    return it->second;
  };
  return files;
}

// The geometry Windows' disk class driver reports for a disk of `bytes` bytes in blocks of
// `blockSize`: 255 tracks per cylinder and 63 sectors per track, and for a disk smaller than one
// such cylinder 1 track, 1 sector per track and as many cylinders as the number of its last
// sector.
Geometry ClassDriverGeometry(std::uint64_t bytes, std::uint32_t blockSize, bool removable) {
  constexpr std::uint32_t kSectorsPerTrack = 63, kTracksPerCylinder = 255;
  const std::uint64_t sectors = bytes / blockSize;
  Geometry g;
  g.mediaType = removable ? kRemovableMedia : kFixedMedia;
  g.bytesPerSector = static_cast<std::int32_t>(blockSize);
  g.tracksPerCylinder = kTracksPerCylinder;
  g.sectorsPerTrack = kSectorsPerTrack;
  g.cylinders = static_cast<std::int64_t>(sectors / (kTracksPerCylinder * kSectorsPerTrack));
  if (g.cylinders == 0) {
    // The class driver's geometry for disks under one cylinder (memory sticks and the like), so
    // that they still show a usable size: cylinders of one sector, up to the last sector number.
    g.tracksPerCylinder = 1;
    g.sectorsPerTrack = 1;
    g.cylinders = static_cast<std::int64_t>(std::max<std::uint64_t>(sectors, 1) - 1);
  }
  return g;
}

// The descriptor as Windows' storage driver hands it to a caller with 512 bytes of room: a head
// of 40 bytes, then each string the drive has with a zero byte after it, in order. A string is
// what of it comes before its first zero byte and the end of the 512 bytes; one that starts past
// them is empty.
Descriptor DescriptorOf(const sysfs::DiskIdentity& id, bool removable) {
  constexpr std::size_t kHead = 40, kRoom = 512;
  Descriptor descriptor{id.busType, removable, {}};
  const std::optional<std::string>* strings[4] = {&id.vendor, &id.product, &id.revision, &id.serial};
  std::size_t at = kHead;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!*strings[i]) continue;
    const std::string& text = **strings[i];
    const std::size_t length = std::min({text.find('\0'), text.size(), at < kRoom ? kRoom - at : 0});
    descriptor.strings[i] = Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    at += text.size() + 1;
  }
  return descriptor;
}

bool IsIdentify(std::uint8_t command) {
  return command == ata::kIdentifyDevice || command == ata::kIdentifyPacketDevice;
}

// INQUIRY, with a vital product data page or the standard data.
bool IsInquiry(std::span<const std::uint8_t> cdb, bool vpd) {
  return cdb.size() == scsi::kInquiryCdbSize && cdb[0] == scsi::kInquiry && ((cdb[1] & scsi::kEvpd) != 0) == vpd &&
         (vpd || cdb[scsi::kCdbPageCode] == 0);
}

// An INQUIRY answered without the device: as much of `answer` as both the allocation length and
// the data length take, with status GOOD.
ScsiResult Answered(std::span<const std::uint8_t> answer, const ScsiCommand& command) {
  const std::size_t allocation =
      (std::size_t{command.cdb[scsi::kCdbAllocationLength]} << 8) | command.cdb[scsi::kCdbAllocationLength + 1];
  const std::size_t count = std::min({allocation, std::size_t{command.dataInLength}, answer.size()});
  ScsiResult result;
  result.category = CommandCategory::Good;
  result.data.assign(command.dataInLength, 0);
  std::copy_n(answer.begin(), count, result.data.begin());
  result.transferred = static_cast<std::uint32_t>(count);
  return result;
}

}  // namespace

class LinuxStorage::Call {
 public:
  Call(LinuxStorage& storage, DeviceHandle handle, Needs needs) : slot_(*storage.answering_) {
    const auto it = storage.open_.find(handle);
    if (it == storage.open_.end()) return;
    const bool refused = (needs != Needs::Sysfs && it->second.fd < 0) ||
                         (needs == Needs::Report && it->second.purpose == OpenPurpose::List);
    if (refused) {
      refusal = ERROR_ACCESS_DENIED;
      return;
    }
    drive_ = &it->second;
    slot_ = &drive_->facts;
  }
  ~Call() { slot_ = nullptr; }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  explicit operator bool() const { return drive_ != nullptr; }
  const OpenDrive& operator*() const { return *drive_; }
  const OpenDrive* operator->() const { return drive_; }

  // Why the call may not go on, when it may not.
  std::uint32_t refusal = ERROR_INVALID_HANDLE;

 private:
  DriveFacts*& slot_;
  const OpenDrive* drive_ = nullptr;
};

LinuxStorage::LinuxStorage(sysfs::Path root, SystemCalls calls, sysfs::Files files)
    : tree_(std::move(root), ReadOncePerHandle(std::move(files), answering_)), calls_(std::move(calls)) {}

const std::vector<std::string>& LinuxStorage::Disks() const {
  if (!disks_) disks_ = sysfs::WholeDisks(tree_);
  return *disks_;
}

// The facts can be filled in through a const record because they are only a cache. They belong to
// the open handle, so reopening the drive reads them again.
bool LinuxStorage::RemovableOf(const OpenDrive& drive) const {
  if (!drive.facts.removable) drive.facts.removable = sysfs::Removable(tree_, drive.name);
  return *drive.facts.removable;
}

// The reference points into the handle's record in open_, so it must not be kept past CloseHandle.
const sysfs::DiskIdentity& LinuxStorage::IdentityOf(const OpenDrive& drive) const {
  if (!drive.facts.identity) drive.facts.identity = sysfs::Identify(tree_, drive.name);
  return *drive.facts.identity;
}

template <typename Result>
Result LinuxStorage::Failed(std::uint32_t code, std::size_t dataLength) {
  lastError_ = code;
  Result result;
  result.category = CommandCategory::SystemError;
  result.systemError = code;
  if constexpr (!std::is_same_v<Result, NvmeResult>) result.data.assign(dataLength, 0);
  return result;
}

template <typename Result>
Result LinuxStorage::Finished(Result result) const {
  result.systemError = lastError_;
  return result;
}

int LinuxStorage::DriveCount() const { return static_cast<int>(Disks().size()); }

std::optional<std::string> LinuxStorage::KernelName(int index) const {
  if (index < 0 || index >= DriveCount()) return std::nullopt;
  return Disks()[static_cast<std::size_t>(index)];
}

std::optional<std::uint64_t> LinuxStorage::TrueSizeBytes(int index) const {
  auto name = KernelName(index);
  if (!name) return std::nullopt;
  // The byte count the drive's last geometry request read is the number sysfs shows in sectors;
  // asked right after a report, it saves reading the file.
  if (auto known = sizes_.find(index); known != sizes_.end()) return known->second;
  return sysfs::SizeBytes(tree_, *name);
}

const std::vector<LinuxStorage::ByIdLink>& LinuxStorage::ByIdLinks() const {
  if (byId_) return *byId_;
  byId_.emplace();
  const sysfs::Path folder = tree_.DeviceNode("disk").parent_path() / "disk" / "by-id";
  for (std::string& entry : tree_.List(folder)) {
    // The link's text only: where it points is compared as a path, not opened or resolved.
    char text[PATH_MAX];
    const ssize_t length = ::readlink((folder / entry).c_str(), text, sizeof text);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) continue;
    const sysfs::Path target{std::string(text, static_cast<std::size_t>(length))};
    sysfs::Path named = target.is_absolute() ? target : (folder / target.string()).lexically_normal();
    byId_->push_back({std::move(entry), std::move(named)});
  }
  return *byId_;
}

std::vector<std::string> LinuxStorage::ByIdNames(int index) const {
  std::vector<std::string> names;
  const auto name = KernelName(index);
  if (!name) return names;
  const sysfs::Path node = tree_.DeviceNode(*name);
  for (const ByIdLink& link : ByIdLinks())
    if (link.named == node) names.push_back(link.name);
  std::sort(names.begin(), names.end());
  return names;
}

DriveNames LinuxStorage::Names(std::int32_t index) { return {KernelName(index), ByIdNames(index), TrueSizeBytes(index)}; }

std::optional<std::string> LinuxStorage::SystemMessage(std::uint32_t code) {
  const auto text = linux_errors::MessageText(code);
  if (!text) {
    lastError_ = ERROR_MR_MID_NOT_FOUND;
    return std::nullopt;
  }
  return std::string(*text);
}

DeviceHandle LinuxStorage::Open(std::int32_t index, OpenPurpose purpose) {
  openFailure_.reset();
  const auto name = KernelName(index);
  if (!name) {
    lastError_ = ERROR_FILE_NOT_FOUND;
    return kInvalidHandle;
  }
  // Read-only whatever it is for: the layer only reads identity data. Non-blocking so that a
  // removable drive without a medium still opens, as on Windows.
  const std::string node = tree_.DeviceNode(*name).string();
  int fd = calls_.open(node, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd == -EACCES || fd == -EPERM) {
    // Refused for want of rights: the drive is still there, and sysfs answers for it.
    fd = -1;
  } else if (fd < 0) {
    lastError_ = linux_errors::FromErrno(FailureErrno(fd));
    openFailure_ = node + ": " + linux_errors::ErrnoText(FailureErrno(fd));
    return kInvalidHandle;
  }
  const DeviceHandle handle = nextHandle_++;
  open_[handle] = {fd, index, *name, purpose, {}};
  lastError_ = ERROR_SUCCESS;  // as a successful open does on Windows
  return handle;
}

bool LinuxStorage::Close(DeviceHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const int fd = it->second.fd;
  open_.erase(it);
  if (fd < 0) return true;  // nothing of the kernel's to give back
  const int result = calls_.close(fd);
  if (result < 0) lastError_ = linux_errors::FromErrno(FailureErrno(result));
  return result >= 0;
}

std::optional<GeometryAnswer> LinuxStorage::ReadGeometry(DeviceHandle handle) {
  const Call drive(*this, handle, Needs::Sysfs);
  const auto fail = [this](std::uint32_t code) {
    lastError_ = code;
    return std::nullopt;
  };
  if (!drive) return fail(drive.refusal);
  std::uint64_t bytes = 0;
  int blockSize = 0;
  if (drive->fd >= 0) {
    if (int r = calls_.ioctl(drive->fd, BLKGETSIZE64, &bytes); r < 0) return fail(linux_errors::FromErrno(FailureErrno(r)));
    if (int r = calls_.ioctl(drive->fd, BLKSSZGET, &blockSize); r < 0) return fail(linux_errors::FromErrno(FailureErrno(r)));
  } else {
    // The same two numbers as sysfs shows them to anyone: the size the block device requests
    // read, and the logical block size.
    const auto size = sysfs::SizeBytes(tree_, drive->name);
    const auto block = sysfs::LogicalBlockSize(tree_, drive->name);
    if (!size || !block || *block > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
      return fail(ERROR_GEN_FAILURE);
    bytes = *size;
    blockSize = static_cast<int>(*block);
  }
  // A drive that reports no capacity has no medium in it.
  if (bytes == 0) {
    sizes_.erase(drive->index);
    return fail(ERROR_NOT_READY);
  }
  sizes_[drive->index] = bytes;
  if (blockSize <= 0) return fail(ERROR_GEN_FAILURE);
  return GeometryAnswer{ClassDriverGeometry(bytes, static_cast<std::uint32_t>(blockSize), RemovableOf(*drive)), true};
}

std::optional<Descriptor> LinuxStorage::ReadDescriptor(DeviceHandle handle) {
  const Call drive(*this, handle, Needs::Sysfs);
  if (!drive) {
    lastError_ = drive.refusal;
    return std::nullopt;
  }
  IdentityOf(*drive);
  sysfs::DiskIdentity& identity = *drive->facts.identity;
  if (!identity.serial && !drive->facts.serialAsked) {
    drive->facts.serialAsked = true;
    identity.serial = UnitSerialFromDevice(*drive, identity);
  }
  return DescriptorOf(identity, RemovableOf(*drive));
}

std::optional<std::string> LinuxStorage::UnitSerialFromDevice(const OpenDrive& drive,
                                                              const sysfs::DiskIdentity& identity) const {
  // The kernel asks a SCSI disk for its vital product data pages only when it claims SPC-2 or
  // later, and keeps a copy of the unit serial page then; a disk that claims an older version
  // (or none) may still have the page, and Windows' storage driver asks it whatever the version.
  // USB disks keep the USB serial, ATA disks their IDENTIFY serial.
  if (sysfs::FamilyOf(drive.name) != sysfs::Family::Scsi || identity.busType == BusTypeUsb || sysfs::IsAta(identity))
    return std::nullopt;
  if (tree_.Read(tree_.Block(drive.name) / "device" / "vpd_pg80")) return std::nullopt;
  // Page 0x00 first, and page 0x80 only when it lists it, as the identity requests ask: a device
  // may stop answering after a page it does not have.
  constexpr std::uint8_t kLength = 255;
  const auto page = [&](std::uint8_t code) -> std::optional<std::string> {
    const auto cdb = scsi::VpdInquiryCdb(code, kLength);
    std::array<std::uint8_t, kLength> data{};
    std::array<std::uint8_t, kSenseRoom> sense{};
    const sg::Result r = sg::Execute(calls_, drive.fd,
                                     {cdb, sg::Direction::FromDevice, data, sense,
                                      TimeoutMilliseconds(kDefaultTimeoutSeconds)});
    if (r.category != CommandCategory::Good || r.transferred < scsi::kVpdHeadSize ||
        data[scsi::kVpdPageCode] != code)
      return std::nullopt;
    const std::size_t length = std::size_t{data[scsi::kVpdPageLength]} << 8 | data[scsi::kVpdPageLength + 1];
    const std::size_t end = std::min<std::size_t>(r.transferred, scsi::kVpdHeadSize + length);
    return std::string(data.begin() + scsi::kVpdHeadSize, data.begin() + static_cast<std::ptrdiff_t>(end));
  };
  const auto supported = page(scsi::page::kSupportedPages);
  if (!supported || supported->find(static_cast<char>(scsi::page::kUnitSerialNumber)) == std::string::npos)
    return std::nullopt;
  auto serial = page(scsi::page::kUnitSerialNumber);
  if (!serial || serial->empty()) return std::nullopt;
  return serial;
}

std::optional<std::uint32_t> LinuxStorage::ReadDeviceNumber(DeviceHandle handle) {
  const Call drive(*this, handle, Needs::Sysfs);
  if (!drive) {
    lastError_ = drive.refusal;
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(drive->index);
}

ScsiResult LinuxStorage::SendScsi(DeviceHandle handle, const ScsiCommand& command) {
  const Call drive(*this, handle, Needs::Report);
  if (!drive) return Failed<ScsiResult>(drive.refusal, command.dataInLength);
  switch (sysfs::FamilyOf(drive->name).value_or(sysfs::Family::Loop)) {
    case sysfs::Family::Scsi:
      if (auto cached = CachedVpdPage(*drive, command)) return Finished(std::move(*cached));
      return DeviceCommand(*drive, command);
    case sysfs::Family::Nvme:
      return NvmeInquiry(*drive, command);
    default:
      // Loop, virtio, Xen and MMC disks take no SCSI commands on Linux.
      return Failed<ScsiResult>(ERROR_INVALID_FUNCTION, command.dataInLength);
  }
}

ScsiResult LinuxStorage::DeviceCommand(const OpenDrive& drive, const ScsiCommand& command) {
  ScsiResult result;
  result.data.assign(command.dataInLength, 0);
  std::array<std::uint8_t, kSenseRoom> sense{};
  const sg::Result r = sg::Execute(calls_, drive.fd,
                                   {command.cdb, sg::Direction::FromDevice, result.data, sense,
                                    TimeoutMilliseconds(command.timeoutSeconds)});
  if (!r.DeviceAnswered()) {
    // Nothing of the data or the sense is the device's; the last error says what went wrong.
    ScsiResult failed = Failed<ScsiResult>(FailureCode(r), command.dataInLength);
    failed.category = r.category;
    return failed;
  }
  // The device answered: its status and sense data come back whether or not the command
  // succeeded, and of the data what it says it sent.
  std::fill(result.data.begin() + r.transferred, result.data.end(), 0);
  result.category = r.category;
  result.status = r.status;
  result.sense.assign(sense.begin(), sense.begin() + r.senseLength);
  result.transferred = r.transferred;
  return Finished(std::move(result));
}

std::optional<ScsiResult> LinuxStorage::CachedVpdPage(const OpenDrive& drive, const ScsiCommand& command) {
  if (!IsInquiry(command.cdb, true)) return std::nullopt;
  const std::uint8_t code = command.cdb[scsi::kCdbPageCode];
  char name[16] = "vpd_pg";
  *std::to_chars(name + 6, name + sizeof name - 1, code, 16).ptr = '\0';  // not snprintf: printf's code
  const auto page = tree_.Read(tree_.Block(drive.name) / "device" / name);
  // Only a whole page that says it is the one asked for; anything else goes to the device.
  if (!page || page->size() < scsi::kVpdHeadSize || static_cast<std::uint8_t>((*page)[scsi::kVpdPageCode]) != code)
    return std::nullopt;
  return Answered({reinterpret_cast<const std::uint8_t*>(page->data()), page->size()}, command);
}

ScsiResult LinuxStorage::NvmeInquiry(const OpenDrive& drive, const ScsiCommand& command) {
  if (!IsInquiry(command.cdb, false)) return Failed<ScsiResult>(ERROR_INVALID_FUNCTION, command.dataInLength);
  // Made from the model and firmware revision the kernel shows for the controller, so that it
  // needs no privileged admin command, as INQUIRY needs none on a SCSI disk.
  const auto& controller = IdentityOf(drive).nvme;
  if (!controller) return Failed<ScsiResult>(ERROR_INVALID_FUNCTION, command.dataInLength);
  return Finished(Answered(NvmeStandardInquiry(controller->model, controller->firmware), command));
}

AtaResult LinuxStorage::SendAta(DeviceHandle handle, const AtaCommand& command) {
  const std::size_t length = std::size_t{command.dataBlocks} * ata::kIdentifySize;
  const Call drive(*this, handle, Needs::Report);
  if (!drive) return Failed<AtaResult>(drive.refusal, length);
  // Only ATA drives behind libata take ATA commands here; a disk behind another translation (a
  // USB bridge) is sent the wrapped command as a SCSI command.
  if (!sysfs::IsAta(IdentityOf(*drive))) return Failed<AtaResult>(ERROR_INVALID_FUNCTION, length);
  AtaResult result;
  result.data.assign(length, 0);
  const sat_io::Outcome outcome =
      sat_io::Send(calls_, drive->fd, command, result.data, TimeoutMilliseconds(kDefaultTimeoutSeconds));
  const sg::Result& r = outcome.result;
  if (IsIdentify(command.registers.command)) {
    // As the SMART interface fails on Windows: a drive that rejects the command fails the call.
    if (!r.DeviceAnswered()) return Failed<AtaResult>(FailureCode(r), length);
    if (r.category != CommandCategory::Good) return Failed<AtaResult>(ERROR_IO_DEVICE, length);
    result.category = CommandCategory::Good;
    return Finished(std::move(result));
  }
  return HealthAnswer(outcome, std::move(result));
}

AtaResult LinuxStorage::HealthAnswer(const sat_io::Outcome& outcome, AtaResult result) {
  const std::size_t length = result.data.size();
  const sg::Result& r = outcome.result;
  if (!r.DeviceAnswered()) {
    // Nothing came from the device: the path to it failed, or the request.
    AtaResult failed = Failed<AtaResult>(FailureCode(r), length);
    failed.category = r.category;
    return failed;
  }
  const auto registers = sat_io::ReturnedRegisters(outcome.sense);
  if (!sat_io::Completed(outcome, registers)) {
    // The device refused or failed the command: ERR or DF in its status register (the registers
    // come back with the error register), or a check condition that says why.
    AtaResult failed = Failed<AtaResult>(ERROR_IO_DEVICE, length);
    const bool aborted = registers && sat_io::Failed(*registers);
    failed.category = aborted || r.category == CommandCategory::Status ? CommandCategory::Status
                                                                       : CommandCategory::Sense;
    failed.registersOut = registers;
    return failed;
  }
  // Of the data only what the translation says it moved is the device's.
  std::fill(result.data.begin() + std::min<std::size_t>(r.transferred, length), result.data.end(), 0);
  result.category = CommandCategory::Good;
  result.registersOut = registers;
  return Finished(std::move(result));
}

NvmeResult LinuxStorage::SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) {
  // Identify needs no more access than the descriptor, as the storage query that carries it on
  // Windows; but it goes to the device, through its node.
  const Call drive(*this, handle, Needs::Node);
  if (!drive) return Failed<NvmeResult>(drive.refusal, 0);
  // Only an NVMe namespace has a controller to ask.
  if (sysfs::FamilyOf(drive->name) != sysfs::Family::Nvme) return Failed<NvmeResult>(ERROR_NOT_SUPPORTED, 0);
  if (command.opcode == nvme::kAdminGetLogPage) return LogPage(*drive, command);
  const std::uint32_t cns = command.cdw[0];
  // The drive's own namespace or its controller: a handle on one namespace asks of no other.
  if (command.namespaceId != (cns == nvme::kCnsNamespace ? NvmeAdminCommand::kDriveNamespace : 0))
    return Failed<NvmeResult>(ERROR_INVALID_PARAMETER, 0);
  const std::uint32_t sysfsId = cns == nvme::kCnsNamespace ? nvme::NamespaceIdFromSysfs(tree_, drive->name) : 0;
  NvmeResult result;
  result.data.assign(nvme::kIdentifySize, 0);
  const std::span<std::uint8_t, nvme::kIdentifySize> data(result.data);
  const nvme::Outcome outcome = nvme::Identify(calls_, drive->fd, cns, sysfsId, data, kDefaultTimeoutSeconds * 1000);
  std::uint32_t namespaceId = outcome.namespaceId;
  if (outcome.error == EPERM || outcome.error == EACCES) {
    // Without the right to send it: the structure made from what sysfs shows.
    if (cns == nvme::kCnsController) {
      nvme::ControllerFromSysfs(tree_, drive->name, data);
    } else {
      nvme::NamespaceFromSysfs(tree_, drive->name, data);
      namespaceId = sysfsId;
    }
  } else if (outcome.error != 0) {
    return Failed<NvmeResult>(linux_errors::FromErrno(outcome.error), 0);
  } else if (outcome.status != 0) {
    // The controller completed the command with an error.
    NvmeResult failed = Failed<NvmeResult>(ERROR_IO_DEVICE, 0);
    failed.category = CommandCategory::Status;
    failed.status = outcome.status;
    return failed;
  }
  result.category = CommandCategory::Good;
  if (cns == nvme::kCnsNamespace && namespaceId != 0) result.namespaceId = namespaceId;
  return Finished(std::move(result));
}

NvmeResult LinuxStorage::LogPage(const OpenDrive& drive, const NvmeAdminCommand& command) {
  // The command as the allow list admitted it: the controller's SMART / Health log, whole. It
  // goes to the controller's admin queue through the namespace's node; without CAP_SYS_ADMIN the
  // kernel refuses it, and sysfs has nothing to stand in for it.
  NvmeResult result;
  result.data.assign(command.dataLength, 0);
  const nvme::Outcome outcome = nvme::GetLogPage(calls_, drive.fd, command.namespaceId, command.cdw, result.data,
                                                 kDefaultTimeoutSeconds * 1000);
  if (outcome.error != 0) return Failed<NvmeResult>(linux_errors::FromErrno(outcome.error), 0);
  if (outcome.status != 0) {
    NvmeResult failed = Failed<NvmeResult>(ERROR_IO_DEVICE, 0);
    failed.category = CommandCategory::Status;
    failed.status = outcome.status;
    failed.completion = outcome.completion;
    return failed;
  }
  result.category = CommandCategory::Good;
  result.completion = outcome.completion;
  return Finished(std::move(result));
}

}  // namespace tolvex
