// ATA commands to a libata disk through the kernel's SCSI/ATA translation: each command the allow
// list admits wrapped in ATA PASS-THROUGH and sent through SG_IO, and the registers of its
// completion read back from the sense data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "backends/linux/sg_io.h"
#include "backends/linux/system_calls.h"
#include "platform/commands.h"

namespace tolvex::sat_io {

// What the last CDB sent for a command came back with.
struct Outcome {
  sg::Result result;
  std::vector<std::uint8_t> sense;  // as many bytes as the translation wrote
};

// Sends `command` on the open disk `fd`: PIO data-in of `data` (the command's blocks, the count
// register set to their number) or non-data with CK_COND, so that the registers come back. The
// 16-byte form first; a 28-bit command goes again as ATA PASS-THROUGH (12) when the translation
// answers ILLEGAL REQUEST, as one without the 16-byte form does. A 48-bit command has only the
// 16-byte form, with EXTEND.
Outcome Send(const SystemCalls& calls, int fd, const AtaCommand& command, std::span<std::uint8_t> data,
             std::uint32_t timeoutMs);

// The registers of the command's completion, as a system's ATA interface hands them back: the
// error register in `features` and the status register in `command`, the others in their own
// places (their later bytes). From the ATA Status Return descriptor of descriptor-format sense,
// or from the information fields of fixed-format sense that says ATA PASS-THROUGH INFORMATION
// AVAILABLE; none otherwise.
std::optional<AtaRegisters> ReturnedRegisters(std::span<const std::uint8_t> sense);

// Whether the returned status register says the command failed: ERR (the error register says
// why) or DF, a device fault.
bool Failed(const AtaRegisters& registers);

// Whether the device completed the command: status GOOD, or a check condition whose sense key is
// NO SENSE or RECOVERED ERROR (the translation's way of handing back the registers CK_COND asks
// for), and in either case no failure in the returned status register.
bool Completed(const Outcome& outcome, const std::optional<AtaRegisters>& registers);

}  // namespace tolvex::sat_io
