#include "backends/linux/linux_storage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/nvme_ioctl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "backends/linux/errors.h"
#include "backends/linux/nvme_inquiry.h"

namespace tolvex {

SystemCalls SystemCalls::Kernel() {
  SystemCalls calls;
  calls.open = [](const std::string& path, int flags) {
    int fd = ::open(path.c_str(), flags);
    return fd < 0 ? -errno : fd;
  };
  calls.ioctl = [](int fd, unsigned long request, void* argument) {
    int result = ::ioctl(fd, request, argument);
    return result < 0 ? -errno : result;
  };
  calls.close = [](int fd) { return ::close(fd) < 0 ? -errno : 0; };
  return calls;
}

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\PHYSICALDRIVE";
constexpr std::uint32_t kSectorsPerTrack = 63, kTracksPerCylinder = 255;
constexpr std::uint32_t kIdentifySize = 512;
constexpr std::uint32_t kSmartAnswerSize = offsetof(SENDCMDOUTPARAMS, bBuffer) + kIdentifySize;
constexpr std::uint32_t kSmartRequestSize = offsetof(SENDCMDINPARAMS, bBuffer);

// SG_IO completion codes (scsi/sg.h leaves them to the SCSI headers).
constexpr unsigned kHostTimeOut = 0x03;
constexpr unsigned kDriverTimeOut = 0x06;
constexpr unsigned kDriverSense = 0x08;
constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kSenseIllegalRequest = 0x05;

// "\\.\PHYSICALDRIVE" and a decimal index without sign or leading zeros, letters in any case as
// Windows matches device names.
std::optional<int> ParseDevicePath(const std::string& path) {
  constexpr std::size_t prefixLength = sizeof(kDevicePrefix) - 1;
  if (path.size() <= prefixLength || path.size() > prefixLength + 9) return std::nullopt;
  for (std::size_t i = 0; i < prefixLength; ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (c >= 0x80 || std::toupper(c) != kDevicePrefix[i]) return std::nullopt;
  }
  std::string digits = path.substr(prefixLength);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  return std::stoi(digits);
}

// A control code names the access its caller's handle needs in bits 14 and 15 (1 read, 2 write).
bool AccessAllows(std::uint32_t controlCode, std::uint32_t access) {
  constexpr std::uint32_t kFileReadData = 0x1, kFileWriteData = 0x2;
  constexpr std::uint32_t kMaximumAllowed = 0x02000000, kGenericAll = 0x10000000;
  std::uint32_t needed = (controlCode >> 14) & 3;
  bool read = (access & (GENERIC_READ | kGenericAll | kMaximumAllowed | kFileReadData)) != 0;
  bool write = (access & (GENERIC_WRITE | kGenericAll | kMaximumAllowed | kFileWriteData)) != 0;
  return ((needed & 1) == 0 || read) && ((needed & 2) == 0 || write);
}

bool IsAta(std::uint32_t busType) { return busType == BusTypeSata || busType == BusTypeAta; }

std::uint32_t TimeoutMilliseconds(std::uint32_t seconds) {
  if (seconds == 0) seconds = LinuxStorage::kDefaultTimeoutSeconds;
  return std::min(seconds, LinuxStorage::kMaxTimeoutSeconds) * 1000u;
}

// The sense key of fixed or descriptor format sense data.
std::optional<std::uint8_t> SenseKey(const std::uint8_t* sense, unsigned length) {
  if (length < 2) return std::nullopt;
  std::uint8_t code = sense[0] & 0x7F;
  if ((code == 0x70 || code == 0x71) && length >= 3) return sense[2] & 0x0F;
  if (code == 0x72 || code == 0x73) return sense[1] & 0x0F;
  return std::nullopt;
}

// The Windows code for an SG_IO request the kernel ran but the path to the device did not
// complete; 0 when the device itself answered (its status may still be an error).
std::uint32_t TransportError(const sg_io_hdr_t& io) {
  if (io.host_status == kHostTimeOut || (io.driver_status & 0x0F) == kDriverTimeOut)
    return ERROR_SEM_TIMEOUT;
  // The low nibble is the driver's verdict; older kernels add suggestion bits above it.
  unsigned driver = io.driver_status & 0x0Fu;
  if (io.host_status != 0 || (driver != 0 && driver != kDriverSense)) return ERROR_IO_DEVICE;
  return ERROR_SUCCESS;
}

}  // namespace

LinuxStorage::LinuxStorage(std::filesystem::path root, SystemCalls calls)
    : tree_(std::move(root)), calls_(std::move(calls)) {}

const std::vector<std::string>& LinuxStorage::Drives() const {
  if (!drives_) drives_ = tree_.WholeDisks();
  return *drives_;
}

const sysfs::DiskIdentity& LinuxStorage::IdentityOf(const std::string& name) {
  auto it = identities_.find(name);
  if (it == identities_.end()) it = identities_.emplace(name, tree_.Identify(name)).first;
  return it->second;
}

int LinuxStorage::DriveCount() const { return static_cast<int>(Drives().size()); }

std::optional<std::string> LinuxStorage::KernelName(int index) const {
  if (index < 0 || index >= DriveCount()) return std::nullopt;
  return Drives()[static_cast<std::size_t>(index)];
}

std::optional<std::uint64_t> LinuxStorage::TrueSizeBytes(int index) const {
  auto name = KernelName(index);
  if (!name) return std::nullopt;
  return tree_.SizeBytes(*name);
}

bool LinuxStorage::Fail(std::uint32_t code) {
  lastError_ = code;
  return false;
}

bool LinuxStorage::FailErrno(int negatedErrno) { return Fail(linux_errors::FromErrno(-negatedErrno)); }

DeviceHandle LinuxStorage::CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                       std::uint32_t, std::uint32_t, std::uint32_t) {
  return Open(path, desiredAccess);
}

DeviceHandle LinuxStorage::CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                                       std::uint32_t, std::uint32_t, std::uint32_t) {
  // Device names are ASCII; any other character cannot name a drive.
  std::string narrow;
  for (char16_t c : path) {
    if (c == 0 || c >= 0x80) {
      lastError_ = ERROR_FILE_NOT_FOUND;
      return kInvalidHandle;
    }
    narrow += static_cast<char>(c);
  }
  return Open(narrow, desiredAccess);
}

DeviceHandle LinuxStorage::Open(const std::string& path, std::uint32_t access) {
  auto index = ParseDevicePath(path);
  auto name = index ? KernelName(*index) : std::nullopt;
  if (!name) {
    lastError_ = ERROR_FILE_NOT_FOUND;
    return kInvalidHandle;
  }
  // Read-only whatever was asked: the layer only reads identity data. Non-blocking so that a
  // removable drive without a medium still opens, as on Windows.
  int fd = calls_.open(tree_.DeviceNode(*name).string(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    FailErrno(fd);
    return kInvalidHandle;
  }
  DeviceHandle handle = nextHandle_++;
  open_[handle] = {fd, *index, *name, access};
  return handle;
}

bool LinuxStorage::CloseHandle(DeviceHandle handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return Fail(ERROR_INVALID_HANDLE);
  int fd = it->second.fd;
  open_.erase(it);
  int result = calls_.close(fd);
  return result < 0 ? FailErrno(result) : true;
}

std::uint32_t LinuxStorage::FormatMessageA(std::uint32_t, std::uint32_t messageId, std::uint32_t,
                                           char* buffer, std::uint32_t size) {
  auto text = linux_errors::MessageText(messageId);
  if (!text || buffer == nullptr || text->size() + 1 > size) return 0;
  std::memcpy(buffer, text->data(), text->size());
  buffer[text->size()] = '\0';
  return static_cast<std::uint32_t>(text->size());
}

bool LinuxStorage::DeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                   std::uint32_t inLength, void* out, std::uint32_t outLength,
                                   std::uint32_t* bytesReturned) {
  std::uint32_t ignored = 0;
  if (bytesReturned == nullptr) bytesReturned = &ignored;
  *bytesReturned = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return Fail(ERROR_INVALID_HANDLE);
  // A length without a buffer behind it would send the kernel's answer nowhere.
  if ((in == nullptr && inLength > 0) || (out == nullptr && outLength > 0))
    return Fail(ERROR_INVALID_PARAMETER);
  const OpenDrive& drive = it->second;
  if (!AccessAllows(controlCode, drive.access)) return Fail(ERROR_ACCESS_DENIED);
  switch (controlCode) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY:
      return Geometry(drive, out, outLength, bytesReturned);
    case IOCTL_STORAGE_QUERY_PROPERTY:
      return Descriptor(drive, in, inLength, out, outLength, bytesReturned);
    case IOCTL_STORAGE_GET_DEVICE_NUMBER:
      return DeviceNumber(drive, out, outLength, bytesReturned);
    case SMART_RCV_DRIVE_DATA:
      return Smart(drive, in, inLength, out, outLength, bytesReturned);
    case IOCTL_SCSI_PASS_THROUGH:
      return PassThrough(drive, in, inLength, out, outLength, bytesReturned);
    default:
      return Fail(ERROR_INVALID_FUNCTION);
  }
}

bool LinuxStorage::Geometry(const OpenDrive& drive, void* out, std::uint32_t outLength,
                            std::uint32_t* bytesReturned) {
  if (outLength < sizeof(DISK_GEOMETRY)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::uint64_t bytes = 0;
  if (int r = calls_.ioctl(drive.fd, BLKGETSIZE64, &bytes); r < 0) return FailErrno(r);
  int blockSize = 0;
  if (int r = calls_.ioctl(drive.fd, BLKSSZGET, &blockSize); r < 0) return FailErrno(r);
  // A drive that reports no capacity has no medium in it.
  if (bytes == 0) return Fail(ERROR_NOT_READY);
  if (blockSize <= 0) return Fail(ERROR_GEN_FAILURE);
  DISK_GEOMETRY g{};
  g.Cylinders = static_cast<std::int64_t>(bytes / static_cast<std::uint64_t>(blockSize) /
                                          (kTracksPerCylinder * kSectorsPerTrack));
  g.MediaType = tree_.Removable(drive.name) ? RemovableMedia : FixedMedia;
  g.TracksPerCylinder = kTracksPerCylinder;
  g.SectorsPerTrack = kSectorsPerTrack;
  g.BytesPerSector = blockSize;
  RtlMoveMemory(out, &g, sizeof g);
  *bytesReturned = sizeof g;
  return true;
}

bool LinuxStorage::Descriptor(const OpenDrive& drive, const void* in, std::uint32_t inLength,
                              void* out, std::uint32_t outLength, std::uint32_t* bytesReturned) {
  constexpr std::uint32_t kSelectorsLength = 8;  // PropertyId and QueryType
  constexpr std::uint32_t kPropertyExistsQuery = 1;
  if (inLength < kSelectorsLength) return Fail(ERROR_INVALID_PARAMETER);
  std::uint32_t propertyId = 0, queryType = 0;
  std::memcpy(&propertyId, in, 4);
  std::memcpy(&queryType, static_cast<const std::uint8_t*>(in) + 4, 4);
  if (propertyId != StorageDeviceProperty) return Fail(ERROR_NOT_SUPPORTED);
  if (queryType == kPropertyExistsQuery) return true;
  if (queryType != PropertyStandardQuery) return Fail(ERROR_INVALID_PARAMETER);
  // The version and size words must fit so that a caller can learn the full size.
  if (outLength < 8) return Fail(ERROR_INSUFFICIENT_BUFFER);

  const sysfs::DiskIdentity& id = IdentityOf(drive.name);
  std::vector<std::uint8_t> full(sizeof(STORAGE_DEVICE_DESCRIPTOR), 0);
  STORAGE_DEVICE_DESCRIPTOR head{};
  head.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
  head.DeviceType = 0;  // direct-access block device
  head.RemovableMedia = id.removable ? 1 : 0;
  head.CommandQueueing = id.commandQueueing ? 1 : 0;
  head.BusType = id.busType;
  auto place = [&full](const std::optional<std::string>& text) -> std::uint32_t {
    if (!text) return 0;
    auto offset = static_cast<std::uint32_t>(full.size());
    full.insert(full.end(), text->begin(), text->end());
    full.push_back(0);
    return offset;
  };
  head.VendorIdOffset = place(id.vendor);
  head.ProductIdOffset = place(id.product);
  head.ProductRevisionOffset = place(id.revision);
  head.SerialNumberOffset = place(id.serial);
  head.Size = static_cast<std::uint32_t>(full.size());
  std::memcpy(full.data(), &head, offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties));
  // Cut to the caller's buffer; the Size word still tells the whole length.
  auto count = std::min<std::uint32_t>(outLength, head.Size);
  RtlMoveMemory(out, full.data(), count);
  *bytesReturned = count;
  return true;
}

bool LinuxStorage::DeviceNumber(const OpenDrive& drive, void* out, std::uint32_t outLength,
                                std::uint32_t* bytesReturned) {
  if (outLength < sizeof(STORAGE_DEVICE_NUMBER)) return Fail(ERROR_INSUFFICIENT_BUFFER);
  STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, static_cast<std::uint32_t>(drive.index), 0};
  RtlMoveMemory(out, &number, sizeof number);
  *bytesReturned = sizeof number;
  return true;
}

bool LinuxStorage::Smart(const OpenDrive& drive, const void* in, std::uint32_t inLength, void* out,
                         std::uint32_t outLength, std::uint32_t* bytesReturned) {
  if (inLength < kSmartRequestSize) return Fail(ERROR_INVALID_PARAMETER);
  if (outLength < kSmartAnswerSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
  SENDCMDINPARAMS request{};
  std::memcpy(&request, in, kSmartRequestSize);
  // Only ATA drives have the SMART interface; their driver takes only IDENTIFY here.
  if (!IsAta(IdentityOf(drive.name).busType)) return Fail(ERROR_INVALID_FUNCTION);
  if (request.irDriveRegs.bCommandReg != ID_CMD) return Fail(ERROR_INVALID_PARAMETER);

  const IDEREGS& r = request.irDriveRegs;
  std::array<std::uint8_t, kIdentifySize> data{};
  std::array<std::uint8_t, 32> sense{};
  // PIO data-in, data from the device, the length counted in 512-byte blocks in SECTOR_COUNT.
  constexpr std::uint8_t kProtocol = 4 << 1, kFlags = 0x0E;
  const std::uint8_t cdb16[16] = {0x85, kProtocol, kFlags, 0, r.bFeaturesReg, 0, 1, 0,
                                  r.bSectorNumberReg, 0, r.bCylLowReg, 0, r.bCylHighReg,
                                  r.bDriveHeadReg, r.bCommandReg, 0};
  const std::uint8_t cdb12[12] = {0xA1, kProtocol, kFlags, r.bFeaturesReg, 1,
                                  r.bSectorNumberReg, r.bCylLowReg, r.bCylHighReg,
                                  r.bDriveHeadReg, r.bCommandReg, 0, 0};
  sg_io_hdr_t io{};
  // The 16-byte form first; a translation layer that lacks it may still take the 12-byte one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    data.fill(0);
    sense.fill(0);
    io = sg_io_hdr_t{};
    io.interface_id = 'S';
    io.cmd_len = attempt == 0 ? sizeof cdb16 : sizeof cdb12;
    io.cmdp = const_cast<std::uint8_t*>(attempt == 0 ? cdb16 : cdb12);
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.dxferp = data.data();
    io.dxfer_len = kIdentifySize;
    io.sbp = sense.data();
    io.mx_sb_len = sense.size();
    io.timeout = TimeoutMilliseconds(kDefaultTimeoutSeconds);
    if (int rc = calls_.ioctl(drive.fd, SG_IO, &io); rc < 0) return FailErrno(rc);
    if (auto code = TransportError(io); code != ERROR_SUCCESS) return Fail(code);
    if (io.status == kStatusGood) break;
    if (attempt == 0 && SenseKey(sense.data(), io.sb_len_wr) == kSenseIllegalRequest) continue;
    // The drive rejected the command.
    return Fail(ERROR_IO_DEVICE);
  }
  std::vector<std::uint8_t> answer(kSmartAnswerSize, 0);
  std::uint32_t bufferSize = kIdentifySize;
  std::memcpy(answer.data(), &bufferSize, sizeof bufferSize);
  std::memcpy(answer.data() + offsetof(SENDCMDOUTPARAMS, bBuffer), data.data(), data.size());
  RtlMoveMemory(out, answer.data(), answer.size());
  *bytesReturned = kSmartAnswerSize;
  return true;
}

bool LinuxStorage::PassThrough(const OpenDrive& drive, const void* in, std::uint32_t inLength,
                               void* out, std::uint32_t outLength, std::uint32_t* bytesReturned) {
  // Check the whole record before anything is sent: every area must lie inside the buffers it is
  // read from or written to, after the head, and apart from the other area.
  constexpr std::uint32_t kHead = sizeof(SCSI_PASS_THROUGH32);
  if (inLength < kHead || outLength < kHead) return Fail(ERROR_INVALID_PARAMETER);
  SCSI_PASS_THROUGH32 spt{};
  std::memcpy(&spt, in, kHead);
  if (spt.Length != kHead) return Fail(ERROR_INVALID_PARAMETER);
  if (spt.CdbLength == 0 || spt.CdbLength > sizeof spt.Cdb) return Fail(ERROR_INVALID_PARAMETER);
  if (spt.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED) return Fail(ERROR_INVALID_PARAMETER);
  auto inside = [](std::uint64_t offset, std::uint64_t length, std::uint64_t limit) {
    return offset >= kHead && offset + length <= limit;
  };
  const std::uint64_t senseOffset = spt.SenseInfoOffset, senseLength = spt.SenseInfoLength;
  const std::uint64_t dataOffset = spt.DataBufferOffset, dataLength = spt.DataTransferLength;
  if (senseLength > 0 && !inside(senseOffset, senseLength, outLength))
    return Fail(ERROR_INVALID_PARAMETER);
  if (dataLength > 0) {
    if (spt.DataIn == SCSI_IOCTL_DATA_UNSPECIFIED) return Fail(ERROR_INVALID_PARAMETER);
    std::uint64_t limit = spt.DataIn == SCSI_IOCTL_DATA_IN ? outLength : inLength;
    if (!inside(dataOffset, dataLength, limit)) return Fail(ERROR_INVALID_PARAMETER);
    if (senseLength > 0 && senseOffset < dataOffset + dataLength &&
        dataOffset < senseOffset + senseLength)
      return Fail(ERROR_INVALID_PARAMETER);
  }

  // The request works on a copy, as Windows' buffered requests do, so `in` and `out` may be one
  // buffer and nothing outside either is touched.
  std::vector<std::uint8_t> work(std::max(inLength, outLength), 0);
  std::memcpy(work.data(), in, inLength);
  std::uint32_t transferred = 0, senseWritten = 0;
  std::uint8_t status = 0;
  auto family = sysfs::FamilyOf(drive.name);

  if (family == sysfs::Family::Nvme) {
    // No SCSI layer: INQUIRY for the standard data is answered from the identify data.
    bool standardInquiry = spt.Cdb[0] == 0x12 && spt.CdbLength >= 6 && (spt.Cdb[1] & 0x01) == 0 &&
                           spt.Cdb[2] == 0 && spt.DataIn == SCSI_IOCTL_DATA_IN;
    if (!standardInquiry) return Fail(ERROR_INVALID_FUNCTION);
    std::vector<std::uint8_t> identify(kNvmeIdentifySize, 0);
    nvme_admin_cmd cmd{};
    cmd.opcode = 0x06;  // Identify
    cmd.cdw10 = 1;      // the controller data structure
    cmd.addr = reinterpret_cast<std::uintptr_t>(identify.data());
    cmd.data_len = kNvmeIdentifySize;
    cmd.timeout_ms = TimeoutMilliseconds(spt.TimeOutValue);
    int rc = calls_.ioctl(drive.fd, NVME_IOCTL_ADMIN_CMD, &cmd);
    if (rc < 0) return FailErrno(rc);
    if (rc > 0) return Fail(ERROR_IO_DEVICE);  // the controller's own error status
    auto inquiry = NvmeStandardInquiry(std::span<const std::uint8_t, kNvmeIdentifySize>(
        identify.data(), kNvmeIdentifySize));
    std::uint32_t allocation = (std::uint32_t{spt.Cdb[3]} << 8) | spt.Cdb[4];
    transferred = std::min<std::uint32_t>({allocation, spt.DataTransferLength,
                                           static_cast<std::uint32_t>(inquiry.size())});
    std::memcpy(work.data() + dataOffset, inquiry.data(), transferred);
  } else if (family == sysfs::Family::Scsi) {
    std::array<std::uint8_t, 16> cdb{};
    std::memcpy(cdb.data(), spt.Cdb, spt.CdbLength);
    std::uint8_t unusedSense[1] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = spt.CdbLength;
    io.cmdp = cdb.data();
    io.dxfer_direction = dataLength == 0                       ? SG_DXFER_NONE
                         : spt.DataIn == SCSI_IOCTL_DATA_IN ? SG_DXFER_FROM_DEV
                                                               : SG_DXFER_TO_DEV;
    io.dxfer_len = spt.DataTransferLength;
    io.dxferp = dataLength > 0 ? work.data() + dataOffset : nullptr;
    io.mx_sb_len = spt.SenseInfoLength;
    io.sbp = senseLength > 0 ? work.data() + senseOffset : unusedSense;
    io.timeout = TimeoutMilliseconds(spt.TimeOutValue);
    if (int rc = calls_.ioctl(drive.fd, SG_IO, &io); rc < 0) return FailErrno(rc);
    if (auto code = TransportError(io); code != ERROR_SUCCESS) return Fail(code);
    // The device answered: its status and sense data go back in the record, as on Windows,
    // whether or not the command succeeded.
    status = io.status;
    senseWritten = std::min<std::uint32_t>(io.sb_len_wr, spt.SenseInfoLength);
    auto resid = static_cast<std::uint32_t>(std::max(io.resid, 0));
    transferred = spt.DataTransferLength - std::min(resid, spt.DataTransferLength);
  } else {
    // Loop, virtio, Xen and MMC disks take no SCSI commands on Linux.
    return Fail(ERROR_INVALID_FUNCTION);
  }

  spt.ScsiStatus = status;
  spt.SenseInfoLength = static_cast<std::uint8_t>(senseWritten);
  spt.DataTransferLength = transferred;
  std::memcpy(work.data(), &spt, kHead);
  std::uint64_t returned = kHead;
  if (senseWritten > 0) returned = std::max<std::uint64_t>(returned, senseOffset + senseWritten);
  if (spt.DataIn == SCSI_IOCTL_DATA_IN && transferred > 0)
    returned = std::max<std::uint64_t>(returned, dataOffset + transferred);
  returned = std::min<std::uint64_t>(returned, outLength);
  RtlMoveMemory(out, work.data(), static_cast<std::size_t>(returned));
  *bytesReturned = static_cast<std::uint32_t>(returned);
  return true;
}

}  // namespace tolvex
