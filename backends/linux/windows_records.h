// The Windows side of the Linux backend: the records of the five control codes read from the
// caller's buffers and checked, and the answers written back, with no kernel in sight. Every
// function here works on the caller's buffers and lengths alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backends/win32/records/records.h"
#include "protocol/sat.h"
#include "backends/win32/records/storage_control.h"

namespace tolvex::windows_records {

// A value read from a record, or the Windows code that refuses the record.
template <typename T>
struct Checked {
  std::optional<T> value;
  std::uint32_t error = ERROR_SUCCESS;
  static Checked Refuse(std::uint32_t code) { return {std::nullopt, code}; }
  explicit operator bool() const { return value.has_value(); }
  const T& operator*() const { return *value; }
  const T* operator->() const { return &*value; }
};

// Whether a handle opened with `access` may send `controlCode`: a control code names the access
// it needs in bits 14 and 15 (1 read, 2 write).
bool AccessAllows(std::uint32_t controlCode, std::uint32_t access);

// Copies a fixed-size answer into the caller's buffer, which must hold it.
template <typename Record>
bool PutAnswer(const Record& record, void* out, std::uint32_t outLength, std::uint32_t* bytesReturned) {
  if (outLength < sizeof record) return false;
  RtlMoveMemory(out, &record, sizeof record);
  *bytesReturned = sizeof record;
  return true;
}

// --- geometry ------------------------------------------------------------------------------------

// The geometry Windows' disk class driver reports for a disk of `bytes` bytes in blocks of
// `blockSize`: 255 tracks per cylinder and 63 sectors per track, and for a disk smaller than one
// such cylinder 1 track, 1 sector per track and as many cylinders as the number of its last
// sector.
DISK_GEOMETRY DiskGeometry(std::uint64_t bytes, std::uint32_t blockSize, bool removable);

// --- descriptor ----------------------------------------------------------------------------------

enum class PropertyQuery { Standard, Exists };

// The STORAGE_PROPERTY_QUERY of a device-property request, with room for at least the version
// and size words of the answer, so that a caller can learn the full size.
Checked<PropertyQuery> ReadPropertyQuery(const void* in, std::uint32_t inLength, std::uint32_t outLength);

struct DescriptorFields {
  std::uint32_t busType = 0;
  bool removable = false;
  bool commandQueueing = false;
  // Vendor, product, revision, serial: raw bytes, or none for offset 0.
  std::array<std::optional<std::string>, 4> strings;
};

// The whole STORAGE_DEVICE_DESCRIPTOR: the 40-byte head, then each string with its zero byte.
std::vector<std::uint8_t> DeviceDescriptor(const DescriptorFields& fields);

// --- NVMe Identify through the protocol-specific properties ----------------------------------------

// The Identify a protocol-specific query asks for: the CNS value (1 with the adapter's property,
// 0 with the device's), after the record and its data area were checked to lie inside both buffers.
struct ProtocolQuery {
  std::uint32_t cns;
};

// Whether the query's PropertyId names a protocol-specific property; such a query is read by
// ReadProtocolQuery rather than ReadPropertyQuery.
bool IsProtocolQuery(const void* in, std::uint32_t inLength);
Checked<ProtocolQuery> ReadProtocolQuery(const void* in, std::uint32_t inLength, std::uint32_t outLength);

// The STORAGE_PROTOCOL_DATA_DESCRIPTOR around the Identify data, written over the caller's output
// buffer as Windows writes it; returns the bytes written. `namespaceId`, when known, stands in the
// answer's sub-value: the namespace the data describes.
std::uint32_t PutProtocolAnswer(const void* in, std::span<const std::uint8_t> identify, void* out,
                                std::uint32_t namespaceId = 0);

// --- SMART ---------------------------------------------------------------------------------------

inline constexpr std::uint32_t kIdentifySize = 512;

// The drive registers of a SENDCMDINPARAMS, in a request with room for the whole answer.
Checked<IDEREGS> ReadSmartRequest(const void* in, std::uint32_t inLength, std::uint32_t outLength);

// The ATA command to send for the registers: IDENTIFY DEVICE only, one block.
Checked<sat::TaskFile> SmartCommand(const IDEREGS& registers);

// The SENDCMDOUTPARAMS around the IDENTIFY data; returns the bytes written.
std::uint32_t PutSmartAnswer(std::span<const std::uint8_t, kIdentifySize> identify, void* out);

// --- SCSI pass-through ---------------------------------------------------------------------------

// A checked SCSI_PASS_THROUGH record, worked on in a copy of the caller's buffers, as Windows'
// buffered requests do, so that `in` and `out` may be one buffer and nothing outside either is
// touched. The sense and data areas lie after the head, inside the buffer they are read from or
// written to, and apart from each other; an area of length 0 is empty and its offset never used.
class PassThroughExchange {
 public:
  static Checked<PassThroughExchange> Read(const void* in, std::uint32_t inLength,
                                           std::uint32_t outLength);

  const SCSI_PASS_THROUGH32& Head() const { return head_; }
  std::span<const std::uint8_t> Cdb() const { return {head_.Cdb, head_.CdbLength}; }
  bool DataIn() const { return head_.DataIn == SCSI_IOCTL_DATA_IN; }
  std::span<std::uint8_t> Data() { return Area(dataOffset_, head_.DataTransferLength); }
  std::span<std::uint8_t> Sense() { return Area(senseOffset_, head_.SenseInfoLength); }

  // Writes the device's answer into the record and the answered areas to `out`; returns the
  // bytes returned: up to the end of the last area written, at least the head.
  std::uint32_t Complete(std::uint8_t scsiStatus, std::uint32_t senseWritten, std::uint32_t transferred,
                         void* out);

 private:
  std::span<std::uint8_t> Area(std::uint32_t offset, std::uint32_t length) {
    if (length == 0) return {};
    return std::span<std::uint8_t>(work_).subspan(offset, length);
  }

  SCSI_PASS_THROUGH32 head_{};
  std::uint32_t dataOffset_ = 0, senseOffset_ = 0, outLength_ = 0;
  std::vector<std::uint8_t> work_;
};

}  // namespace tolvex::windows_records
