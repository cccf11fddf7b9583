// The one list of commands that may reach a drive: the reading commands the program sends, and
// nothing else. Drives::Scsi, Drives::Ata and Drives::NvmeAdmin check every command against it
// before any backend sees it, so that no caller, no capture file and no backend can send a drive
// a command that writes, erases or changes a setting.
#pragma once

#include <cstdint>
#include <span>

#include "platform/commands.h"

namespace tolvex {

// Whether a SCSI command is one the program reads with: INQUIRY (standard data or a vital product
// data page), READ CAPACITY (16), and ATA PASS-THROUGH (12) or (16) carrying IDENTIFY DEVICE or
// IDENTIFY PACKET DEVICE with the PIO data-in protocol. The CDB is exactly the command's length.
bool IsReadingCommand(std::span<const std::uint8_t> cdb);

// Whether an ATA command is one the program reads with: IDENTIFY DEVICE or IDENTIFY PACKET
// DEVICE, PIO data-in, one block, in the 28-bit form.
bool IsReadingAtaCommand(const AtaCommand& command);

// Whether an NVMe admin command is one the program reads with: Identify of the controller (CNS 1)
// or of a namespace (CNS 0), one 4096-byte structure.
bool IsReadingNvmeCommand(const NvmeAdminCommand& command);

}  // namespace tolvex
