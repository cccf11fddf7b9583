#include "backends/capture/pass_through_width.h"

#include <cstring>
#include <limits>

namespace tolvex::capture {

namespace {

// The head's fields, whatever the width: the 64-bit form holds every value of the 32-bit one.
using Head = SCSI_PASS_THROUGH64;

// Every field of one head into the other; the only narrowing, the data offset into the 32-bit
// form, is checked by the caller.
template <typename From, typename To>
void CopyFields(const From& f, To& t) {
  t.Length = f.Length;
  t.ScsiStatus = f.ScsiStatus;
  t.PathId = f.PathId;
  t.TargetId = f.TargetId;
  t.Lun = f.Lun;
  t.CdbLength = f.CdbLength;
  t.SenseInfoLength = f.SenseInfoLength;
  t.DataIn = f.DataIn;
  t.DataTransferLength = f.DataTransferLength;
  t.TimeOutValue = f.TimeOutValue;
  t.DataBufferOffset = static_cast<decltype(t.DataBufferOffset)>(f.DataBufferOffset);
  t.SenseInfoOffset = f.SenseInfoOffset;
  std::memcpy(t.Cdb, f.Cdb, sizeof t.Cdb);
}

template <typename Record>
Head Read(std::span<const std::uint8_t> bytes) {
  Record r;
  std::memcpy(&r, bytes.data(), sizeof r);
  Head h{};
  CopyFields(r, h);
  return h;
}

template <typename Record>
void Write(const Head& h, std::uint8_t* bytes) {
  Record r{};
  CopyFields(h, r);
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
