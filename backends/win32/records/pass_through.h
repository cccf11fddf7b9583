// The request record of every SCSI pass-through request: the platform's SCSI_PASS_THROUGH head,
// then the sense area, then the data area, sent and answered in place.
#pragma once

#include <algorithm>
#include <cstdint>

#include "backends/win32/records/records.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"

namespace tolvex {

template <typename Head>
struct PassThroughBuffersOf {
  Head spt;
  std::uint8_t SenseBuffer[32];
  std::uint8_t DataBuffer[512];
};

using PassThroughBuffers32 = PassThroughBuffersOf<SCSI_PASS_THROUGH32>;
using PassThroughBuffers64 = PassThroughBuffersOf<SCSI_PASS_THROUGH64>;
using PassThroughBuffers = PassThroughBuffersOf<SCSI_PASS_THROUGH>;

static_assert(sizeof(PassThroughBuffers32) == 588);
static_assert(offsetof(PassThroughBuffers32, SenseBuffer) == 44);
static_assert(offsetof(PassThroughBuffers32, DataBuffer) == 76);
static_assert(sizeof(PassThroughBuffers64) == 600);
static_assert(offsetof(PassThroughBuffers64, SenseBuffer) == 56);
static_assert(offsetof(PassThroughBuffers64, DataBuffer) == 88);

// A zero-filled record with the head both probes share; the offsets are derived from the layout.
template <typename Buffers>
Buffers MakePassThroughBuffers(std::uint8_t cdbLength, std::uint32_t transferLength) {
  Buffers b{};
  b.spt.Length = sizeof(b.spt);
  b.spt.CdbLength = cdbLength;
  b.spt.SenseInfoLength = sizeof(b.SenseBuffer);
  b.spt.DataIn = SCSI_IOCTL_DATA_IN;
  b.spt.DataTransferLength = transferLength;
  b.spt.TimeOutValue = 2;
  b.spt.SenseInfoOffset = b.spt.Length;
  b.spt.DataBufferOffset = b.spt.SenseInfoOffset + sizeof(b.SenseBuffer);
  return b;
}

// ATA PASS-THROUGH (12) carrying IDENTIFY DEVICE.
template <typename Buffers>
Buffers MakeAtaIdentifyRequest() {
  constexpr auto cdb = sat::PioDataIn12(sat::IdentifyDevice());
  auto b = MakePassThroughBuffers<Buffers>(static_cast<std::uint8_t>(cdb.size()), 512);
  std::copy(cdb.begin(), cdb.end(), b.spt.Cdb);
  return b;
}

// Standard INQUIRY with an allocation length of 192 bytes.
template <typename Buffers>
Buffers MakeInquiryRequest() {
  constexpr std::uint8_t kAllocationLength = 192;
  constexpr auto cdb = scsi::StandardInquiryCdb(kAllocationLength);
  auto b = MakePassThroughBuffers<Buffers>(static_cast<std::uint8_t>(cdb.size()), kAllocationLength);
  std::copy(cdb.begin(), cdb.end(), b.spt.Cdb);
  return b;
}

// INQUIRY of one vital product data page (EVPD set). 255 bytes: what every VPD page the program
// reads fits in, and the most an old device or a USB bridge that reads only the low byte of the
// allocation length takes.
inline constexpr std::uint8_t kVpdAllocationLength = 255;

template <typename Buffers>
Buffers MakeVpdInquiryRequest(std::uint8_t page) {
  const auto cdb = scsi::VpdInquiryCdb(page, kVpdAllocationLength);
  auto b = MakePassThroughBuffers<Buffers>(static_cast<std::uint8_t>(cdb.size()), kVpdAllocationLength);
  std::copy(cdb.begin(), cdb.end(), b.spt.Cdb);
  return b;
}

// READ CAPACITY (16) with room for its whole parameter data.
template <typename Buffers>
Buffers MakeReadCapacity16Request() {
  constexpr auto cdb = scsi::ReadCapacity16Cdb(scsi::kReadCapacity16Size);
  auto b = MakePassThroughBuffers<Buffers>(static_cast<std::uint8_t>(cdb.size()), scsi::kReadCapacity16Size);
  std::copy(cdb.begin(), cdb.end(), b.spt.Cdb);
  return b;
}

}  // namespace tolvex
