// Taking the serial numbers out of a capture, so that it can be handed on without naming the
// user's hardware. Every serial number the answers carry is replaced by a placeholder of the same
// length: the storage device descriptor's serial string, the serial words (10 to 19) of ATA
// IDENTIFY data (from SMART and from ATA PASS-THROUGH), the unit serial number page (0x80) of
// SCSI INQUIRY, and the serial of NVMe Identify Controller data (protocol-specific queries).
//
// Blanks and zero bytes around a serial stay as they were, so every field keeps its layout; one
// serial gets the same placeholder wherever it appears ("ANON0001", "ANON0002", ... as long as
// the serial). The IDENTIFY integrity word is recomputed where the drive set one. The recorded
// ANSI conversions of the replaced fields follow them.
#pragma once

#include "backends/capture/capture.h"

namespace tolvex::capture {

// Returns how many serial fields were replaced.
int Anonymize(Capture& capture);

// The placeholder for the `number`-th distinct serial (from 1), `length` characters long.
std::string Placeholder(int number, std::size_t length);

}  // namespace tolvex::capture
