// SCSI pass-through records between the two process widths. The record's head holds a
// pointer-sized offset, so a 64-bit Windows process sends a 56-byte head where every other process
// sends 44 bytes; a capture made in one form is replayed in the other by moving the record across.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "backends/capture/capture.h"
#include "backends/win32/records/records.h"

namespace tolvex::capture {

// The head's size in the 32-bit (44) or 64-bit (56) form.
std::uint32_t PassThroughHeadSize(int bits);

// The head's fields as they stand in `record` (in the `bits` form), held in the 64-bit form, which
// has room for every value of the other; nothing when the record is shorter than its head.
std::optional<SCSI_PASS_THROUGH64> ReadPassThroughHead(std::span<const std::uint8_t> record, int bits);

// `record` (a head in the `fromBits` form and whatever follows it) in the `toBits` form. Every
// field of the head keeps its value; Length and the two offsets follow the head's size when they
// point behind it; the bytes behind the head follow unchanged. Nothing when the record is shorter
// than its head, or an offset does not fit the 32-bit form.
std::optional<Bytes> ConvertPassThroughRecord(std::span<const std::uint8_t> record, int fromBits, int toBits);

}  // namespace tolvex::capture
