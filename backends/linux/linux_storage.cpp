#include "backends/linux/linux_storage.h"

#include <fcntl.h>
#include <linux/fs.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "backends/linux/disk_names.h"
#include "backends/linux/errors.h"
#include "backends/linux/nvme_identify.h"
#include "backends/linux/nvme_inquiry.h"
#include "backends/linux/sg_io.h"
#include "platform/device_path.h"
#include "protocol/scsi.h"

namespace tolvex {

namespace {

using windows_records::Checked;
using windows_records::PassThroughExchange;

std::uint32_t TimeoutMilliseconds(std::uint32_t seconds) {
  if (seconds == 0) seconds = LinuxStorage::kDefaultTimeoutSeconds;
  return std::min(seconds, LinuxStorage::kMaxTimeoutSeconds) * 1000u;
}

// The Windows code of an SG_IO request that did not reach the device or did not come back.
std::uint32_t FailureCode(const sg::Result& result) {
  if (result.category == sg::Result::Category::OsError) return linux_errors::FromErrno(result.error);
  return result.timedOut ? ERROR_SEM_TIMEOUT : ERROR_IO_DEVICE;
}

// Reads through the facts of the handle being answered, if any: each file once per handle.
template <typename Facts>
sysfs::Files ReadOncePerHandle(sysfs::Files files, std::shared_ptr<Facts*> answering) {
  files.read = [read = std::move(files.read), answering = std::move(answering)](const std::filesystem::path& path) {
    Facts* facts = *answering;
    if (facts == nullptr) return read(path);
    auto [it, added] = facts->files.try_emplace(path);
    if (added) it->second = read(path);
    return it->second;
  };
  return files;
}

}  // namespace

LinuxStorage::LinuxStorage(std::filesystem::path root, SystemCalls calls, sysfs::Files files)
    : tree_(std::move(root), ReadOncePerHandle(std::move(files), answering_)), calls_(std::move(calls)) {}

const std::vector<std::string>& LinuxStorage::Drives() const {
  if (!drives_) drives_ = sysfs::WholeDisks(tree_);
  return *drives_;
}

bool LinuxStorage::RemovableOf(const OpenDrive& drive) const {
  if (!drive.facts.removable) drive.facts.removable = sysfs::Removable(tree_, drive.name);
  return *drive.facts.removable;
}

const sysfs::DiskIdentity& LinuxStorage::IdentityOf(const OpenDrive& drive) const {
  if (!drive.facts.identity) drive.facts.identity = sysfs::Identify(tree_, drive.name);
  return *drive.facts.identity;
}

int LinuxStorage::DriveCount() const { return static_cast<int>(Drives().size()); }

std::optional<std::string> LinuxStorage::KernelName(int index) const {
  if (index < 0 || index >= DriveCount()) return std::nullopt;
  return Drives()[static_cast<std::size_t>(index)];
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
  const std::filesystem::path folder = tree_.DeviceNode("disk").parent_path() / "disk" / "by-id";
  for (std::string& entry : tree_.List(folder)) {
    std::error_code error;
    // The link's text only: where it points is compared as a path, not opened or resolved.
    const std::filesystem::path target = std::filesystem::read_symlink(folder / entry, error);
    if (error || target.empty()) continue;
    std::filesystem::path named = target.is_absolute() ? target : (folder / target).lexically_normal();
    byId_->push_back({std::move(entry), std::move(named)});
  }
  return *byId_;
}

std::vector<std::string> LinuxStorage::ByIdNames(int index) const {
  std::vector<std::string> names;
  const auto name = KernelName(index);
  if (!name) return names;
  const std::filesystem::path node = tree_.DeviceNode(*name);
  for (const ByIdLink& link : ByIdLinks())
    if (link.named == node) names.push_back(link.name);
  std::sort(names.begin(), names.end());
  return names;
}

bool LinuxStorage::Fail(std::uint32_t code) {
  lastError_ = code;
  return false;
}

DeviceHandle LinuxStorage::CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                       std::uint32_t, std::uint32_t, std::uint32_t) {
  return OpenIndex(ParseDevicePath(path), desiredAccess);
}

DeviceHandle LinuxStorage::CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                                       std::uint32_t, std::uint32_t, std::uint32_t) {
  return OpenIndex(ParseDevicePath(path), desiredAccess);
}

DeviceHandle LinuxStorage::OpenIndex(std::optional<std::int32_t> index, std::uint32_t access) {
  auto name = index ? KernelName(*index) : std::nullopt;
  if (!name) {
    Fail(ERROR_FILE_NOT_FOUND);
    return kInvalidHandle;
  }
  // Read-only whatever was asked: the layer only reads identity data. Non-blocking so that a
  // removable drive without a medium still opens, as on Windows.
  int fd = calls_.open(tree_.DeviceNode(*name).string(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Fail(linux_errors::FromErrno(-fd));
    return kInvalidHandle;
  }
  DeviceHandle handle = nextHandle_++;
  open_[handle] = {fd, *index, *name, access, {}};
  lastError_ = ERROR_SUCCESS;  // as a successful CreateFile does
  return handle;
}

bool LinuxStorage::CloseHandle(DeviceHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return Fail(ERROR_INVALID_HANDLE);
  int fd = it->second.fd;
  open_.erase(it);
  int result = calls_.close(fd);
  return result < 0 ? Fail(linux_errors::FromErrno(-result)) : true;
}

std::uint32_t LinuxStorage::FormatMessageA(std::uint32_t, std::uint32_t messageId, std::uint32_t,
                                           char* buffer, std::uint32_t size) {
  auto text = linux_errors::MessageText(messageId);
  if (!text) {
    Fail(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || text->size() + 1 > size) {
    Fail(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text->data(), text->size());
  buffer[text->size()] = '\0';
  return static_cast<std::uint32_t>(text->size());
}

bool LinuxStorage::SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                       std::uint32_t inLength, void* out, std::uint32_t outLength,
                                       std::uint32_t& bytesReturned) {
  auto it = open_.find(handle);
  if (it == open_.end()) return Fail(ERROR_INVALID_HANDLE);
  const OpenDrive& drive = it->second;
  if (!windows_records::AccessAllows(controlCode, drive.access)) return Fail(ERROR_ACCESS_DENIED);
  struct Answering {
    DriveFacts*& slot;
    ~Answering() { slot = nullptr; }
  } answering{*answering_ = &drive.facts};
  switch (controlCode) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
      return Geometry(drive, out, outLength, &bytesReturned);
    case IOCTL_STORAGE_QUERY_PROPERTY:
      if (windows_records::IsProtocolQuery(in, inLength))
        return NvmeIdentify(drive, in, inLength, out, outLength, &bytesReturned);
      return Descriptor(drive, in, inLength, out, outLength, &bytesReturned);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      return DeviceNumber(drive, out, outLength, &bytesReturned);
    case SMART_RCV_DRIVE_DATA:
      return Smart(drive, in, inLength, out, outLength, &bytesReturned);
    case IOCTL_SCSI_PASS_THROUGH:
      return PassThrough(drive, in, inLength, out, outLength, &bytesReturned);
    default:
      return Fail(ERROR_INVALID_FUNCTION);
  }
}

bool LinuxStorage::Geometry(const OpenDrive& drive, void* out, std::uint32_t outLength,
                            std::uint32_t* bytesReturned) {
  if (outLength < sizeof(DISK_GEOMETRY)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::uint64_t bytes = 0;
  if (int r = calls_.ioctl(drive.fd, BLKGETSIZE64, &bytes); r < 0) return Fail(linux_errors::FromErrno(-r));
  int blockSize = 0;
  if (int r = calls_.ioctl(drive.fd, BLKSSZGET, &blockSize); r < 0) return Fail(linux_errors::FromErrno(-r));
  // A drive that reports no capacity has no medium in it.
  if (bytes == 0) {
    sizes_.erase(drive.index);
    return Fail(ERROR_NOT_READY);
  }
  sizes_[drive.index] = bytes;
  if (blockSize <= 0) return Fail(ERROR_GEN_FAILURE);
  const DISK_GEOMETRY geometry = windows_records::DiskGeometry(
      bytes, static_cast<std::uint32_t>(blockSize), RemovableOf(drive));
  return windows_records::PutAnswer(geometry, out, outLength, bytesReturned);
}

bool LinuxStorage::Descriptor(const OpenDrive& drive, const void* in, std::uint32_t inLength,
                              void* out, std::uint32_t outLength, std::uint32_t* bytesReturned) {
  auto query = windows_records::ReadPropertyQuery(in, inLength, outLength);
  if (!query) return Fail(query.error);
  if (*query == windows_records::PropertyQuery::Exists) return true;
  const sysfs::DiskIdentity& id = IdentityOf(drive);
  const auto full = windows_records::DeviceDescriptor(
      {id.busType, RemovableOf(drive), id.commandQueueing, {id.vendor, id.product, id.revision, id.serial}});
  // Cut to the caller's buffer; the Size word still tells the whole length.
  const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(outLength, full.size()));
  RtlMoveMemory(out, full.data(), count);
  *bytesReturned = count;
  return true;
}

bool LinuxStorage::NvmeIdentify(const OpenDrive& drive, const void* in, std::uint32_t inLength, void* out,
                                std::uint32_t outLength, std::uint32_t* bytesReturned) {
  auto query = windows_records::ReadProtocolQuery(in, inLength, outLength);
  if (!query) return Fail(query.error);
  // Only an NVMe namespace has a controller to ask.
  if (sysfs::FamilyOf(drive.name) != sysfs::Family::Nvme) return Fail(ERROR_NOT_SUPPORTED);
  std::array<std::uint8_t, nvme::kIdentifySize> data{};
  const nvme::Outcome outcome = nvme::Identify(calls_, drive.fd, query->cns, data, kDefaultTimeoutSeconds * 1000);
  std::uint32_t namespaceId = outcome.namespaceId;
  if (outcome.error == EPERM || outcome.error == EACCES) {
    if (query->cns == nvme::kCnsController) {
      nvme::ControllerFromSysfs(tree_, drive.name, data);
    } else {
      nvme::NamespaceFromSysfs(tree_, drive.name, data);
      namespaceId = nvme::NamespaceIdFromSysfs(tree_, drive.name);
    }
  } else if (outcome.error != 0) {
    return Fail(linux_errors::FromErrno(outcome.error));
  } else if (outcome.status != 0) {
    return Fail(ERROR_IO_DEVICE);  // the controller completed the command with an error
  }
  *bytesReturned = windows_records::PutProtocolAnswer(in, data, out, query->cns == nvme::kCnsNamespace ? namespaceId : 0);
  return true;
}

bool LinuxStorage::DeviceNumber(const OpenDrive& drive, void* out, std::uint32_t outLength,
                                std::uint32_t* bytesReturned) {
  const STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, static_cast<std::uint32_t>(drive.index), 0};
  if (!windows_records::PutAnswer(number, out, outLength, bytesReturned)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  return true;
}

bool LinuxStorage::Smart(const OpenDrive& drive, const void* in, std::uint32_t inLength, void* out,
                         std::uint32_t outLength, std::uint32_t* bytesReturned) {
  auto registers = windows_records::ReadSmartRequest(in, inLength, outLength);
  if (!registers) return Fail(registers.error);
  // Only ATA drives have the SMART interface.
  if (!sysfs::IsAta(IdentityOf(drive))) return Fail(ERROR_INVALID_FUNCTION);
  auto command = windows_records::SmartCommand(*registers);
  if (!command) return Fail(command.error);
  std::array<std::uint8_t, windows_records::kIdentifySize> data{};
  if (std::uint32_t code = AtaPioDataIn(drive, *command, data); code != ERROR_SUCCESS) return Fail(code);
  *bytesReturned = windows_records::PutSmartAnswer(data, out);
  return true;
}

std::uint32_t LinuxStorage::AtaPioDataIn(const OpenDrive& drive, const sat::TaskFile& command,
                                         std::span<std::uint8_t> data) {
  const auto cdb16 = sat::PioDataIn16(command);
  const auto cdb12 = sat::PioDataIn12(command);
  std::array<std::uint8_t, 32> sense{};
  // The 16-byte form first; a translation layer that lacks it may still take the 12-byte one.
  for (std::span<const std::uint8_t> cdb : {std::span<const std::uint8_t>(cdb16), std::span<const std::uint8_t>(cdb12)}) {
    std::fill(data.begin(), data.end(), 0);
    sense.fill(0);
    const sg::Result r = sg::Execute(calls_, drive.fd,
                                     {cdb, sg::Direction::FromDevice, data, sense,
                                      TimeoutMilliseconds(kDefaultTimeoutSeconds)});
    if (!r.DeviceAnswered()) return FailureCode(r);
    if (r.category == sg::Result::Category::Good) return ERROR_SUCCESS;
    const bool unknownCommand =
        sg::SenseKey(std::span(sense).first(r.senseLength)) == sg::kSenseIllegalRequest;
    if (cdb.size() != 16 || !unknownCommand) break;
  }
  // The drive rejected the command.
  return ERROR_IO_DEVICE;
}

bool LinuxStorage::PassThrough(const OpenDrive& drive, const void* in, std::uint32_t inLength,
                               void* out, std::uint32_t outLength, std::uint32_t* bytesReturned) {
  // The whole record is checked before anything is sent.
  Checked<PassThroughExchange> exchange = PassThroughExchange::Read(in, inLength, outLength);
  if (!exchange) return Fail(exchange.error);
  switch (sysfs::FamilyOf(drive.name).value_or(sysfs::Family::Loop)) {
    case sysfs::Family::Scsi:
      return ScsiCommand(drive, *exchange.value, out, bytesReturned);
    case sysfs::Family::Nvme:
      return NvmeInquiry(drive, *exchange.value, out, bytesReturned);
    default:
      // Loop, virtio, Xen and MMC disks take no SCSI commands on Linux.
      return Fail(ERROR_INVALID_FUNCTION);
  }
}

bool LinuxStorage::ScsiCommand(const OpenDrive& drive, PassThroughExchange& exchange, void* out,
                               std::uint32_t* bytesReturned) {
  if (CachedVpdPage(drive, exchange, out, bytesReturned)) return true;
  const sg::Result r = sg::Execute(
      calls_, drive.fd,
      {exchange.Cdb(), exchange.DataIn() ? sg::Direction::FromDevice : sg::Direction::ToDevice,
       exchange.Data(), exchange.Sense(), TimeoutMilliseconds(exchange.Head().TimeOutValue)});
  if (!r.DeviceAnswered()) return Fail(FailureCode(r));
  // The device answered: its status and sense data go back in the record, as on Windows,
  // whether or not the command succeeded.
  *bytesReturned = exchange.Complete(r.status, r.senseLength, r.transferred, out);
  return true;
}

bool LinuxStorage::CachedVpdPage(const OpenDrive& drive, PassThroughExchange& exchange, void* out,
                                 std::uint32_t* bytesReturned) {
  const std::span<const std::uint8_t> cdb = exchange.Cdb();
  if (cdb.size() != scsi::kInquiryCdbSize || cdb[0] != scsi::kInquiry || (cdb[1] & scsi::kEvpd) == 0 ||
      !exchange.DataIn())
    return false;
  const std::uint8_t code = cdb[scsi::kCdbPageCode];
  char name[16];
  std::snprintf(name, sizeof name, "vpd_pg%x", code);
  const auto page = tree_.Read(tree_.Block(drive.name) / "device" / name);
  // Only a whole page that says it is the one asked for; anything else goes to the device.
  if (!page || page->size() < scsi::kVpdHeadSize || static_cast<std::uint8_t>((*page)[scsi::kVpdPageCode]) != code)
    return false;
  const std::size_t allocation = (std::size_t{cdb[scsi::kCdbAllocationLength]} << 8) | cdb[scsi::kCdbAllocationLength + 1];
  const std::span<std::uint8_t> data = exchange.Data();
  const std::size_t count = std::min({allocation, data.size(), page->size()});
  std::copy_n(page->begin(), count, data.begin());
  *bytesReturned = exchange.Complete(0, 0, static_cast<std::uint32_t>(count), out);
  return true;
}

bool LinuxStorage::NvmeInquiry(const OpenDrive& drive, PassThroughExchange& exchange, void* out,
                               std::uint32_t* bytesReturned) {
  const SCSI_PASS_THROUGH32& spt = exchange.Head();
  const bool standardInquiry = spt.CdbLength >= scsi::kInquiryCdbSize && spt.Cdb[0] == scsi::kInquiry &&
                               (spt.Cdb[1] & scsi::kEvpd) == 0 && spt.Cdb[scsi::kCdbPageCode] == 0 &&
                               exchange.DataIn();
  if (!standardInquiry) return Fail(ERROR_INVALID_FUNCTION);
  // Made from the model and firmware revision the kernel shows for the controller, so that it
  // needs no privileged admin command, as INQUIRY needs none on a SCSI disk.
  const auto& controller = IdentityOf(drive).nvme;
  if (!controller) return Fail(ERROR_INVALID_FUNCTION);
  const auto inquiry = NvmeStandardInquiry(controller->model, controller->firmware);
  const std::size_t allocation = *wire::Big(spt.Cdb, scsi::kCdbAllocationLength, 2);
  std::span<std::uint8_t> data = exchange.Data();
  const std::size_t count = std::min({allocation, data.size(), inquiry.size()});
  std::copy_n(inquiry.begin(), count, data.begin());
  *bytesReturned = exchange.Complete(0, 0, static_cast<std::uint32_t>(count), out);
  return true;
}

}  // namespace tolvex
