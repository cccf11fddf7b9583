#include "backends/capture/pass_through_width.h"

#include <cstring>
#include <limits>


namespace tolvex::capture {

namespace {

// The head's fields, whatever the width: the 64-bit form holds every value of the 32-bit one.
using Head = SCSI_PASS_THROUGH64;

template <typename Record>
Head Read(std::span<const std::uint8_t> bytes) {
  Record r;
  std::memcpy(&r, bytes.data(), sizeof r);
  Head h{};
  h.Length = r.Length;
  h.ScsiStatus = r.ScsiStatus;
  h.PathId = r.PathId;
  h.TargetId = r.TargetId;
  h.Lun = r.Lun;
  h.CdbLength = r.CdbLength;
  h.SenseInfoLength = r.SenseInfoLength;
  h.DataIn = r.DataIn;
  h.DataTransferLength = r.DataTransferLength;
  h.TimeOutValue = r.TimeOutValue;
  h.DataBufferOffset = r.DataBufferOffset;
  h.SenseInfoOffset = r.SenseInfoOffset;
  std::memcpy(h.Cdb, r.Cdb, sizeof h.Cdb);
  return h;
}

template <typename Record>
void Write(const Head& h, std::uint8_t* bytes) {
  Record r{};
  r.Length = h.Length;
  r.ScsiStatus = h.ScsiStatus;
  r.PathId = h.PathId;
  r.TargetId = h.TargetId;
  r.Lun = h.Lun;
  r.CdbLength = h.CdbLength;
  r.SenseInfoLength = h.SenseInfoLength;
  r.DataIn = h.DataIn;
  r.DataTransferLength = h.DataTransferLength;
  r.TimeOutValue = h.TimeOutValue;
  r.DataBufferOffset = static_cast<decltype(r.DataBufferOffset)>(h.DataBufferOffset);
  r.SenseInfoOffset = h.SenseInfoOffset;
  std::memcpy(r.Cdb, h.Cdb, sizeof r.Cdb);
  std::memcpy(bytes, &r, sizeof r);
}

}  // namespace

std::uint32_t PassThroughHeadSize(int bits) {
  return bits == 64 ? sizeof(SCSI_PASS_THROUGH64) : sizeof(SCSI_PASS_THROUGH32);
}

std::optional<SCSI_PASS_THROUGH64> ReadPassThroughHead(std::span<const std::uint8_t> record, int bits) {
  if (record.size() < PassThroughHeadSize(bits)) return std::nullopt;
  return bits == 64 ? Read<SCSI_PASS_THROUGH64>(record) : Read<SCSI_PASS_THROUGH32>(record);
}

std::optional<Bytes> ConvertPassThroughRecord(std::span<const std::uint8_t> record, int fromBits, int toBits) {
  const std::uint32_t fromHead = PassThroughHeadSize(fromBits), toHead = PassThroughHeadSize(toBits);
  if (record.size() < fromHead) return std::nullopt;
  if (fromHead == toHead) return Bytes(record.begin(), record.end());

  Head h = *ReadPassThroughHead(record, fromBits);
  if (h.Length == fromHead) h.Length = static_cast<std::uint16_t>(toHead);
  auto moved = [&](std::uint64_t offset) { return offset >= fromHead ? offset - fromHead + toHead : offset; };
  h.DataBufferOffset = moved(h.DataBufferOffset);
  const std::uint64_t sense = moved(h.SenseInfoOffset);
  if (sense > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  h.SenseInfoOffset = static_cast<std::uint32_t>(sense);
  if (toBits != 64 && h.DataBufferOffset > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;

  Bytes converted(toHead + (record.size() - fromHead));
  if (toBits == 64) {
    Write<SCSI_PASS_THROUGH64>(h, converted.data());
  } else {
    Write<SCSI_PASS_THROUGH32>(h, converted.data());
  }
  std::memcpy(converted.data() + toHead, record.data() + fromHead, record.size() - fromHead);
  return converted;
}

}  // namespace tolvex::capture
