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
// data page), READ CAPACITY (16), LOG SENSE of the cumulative values of the supported pages,
// temperature, start-stop cycle counter or informational exceptions page (no saving, subpage 0),
// REQUEST SENSE in either format, and ATA PASS-THROUGH (12) or (16) carrying an ATA command
// IsReadingAtaCommand admits: IDENTIFY DEVICE or IDENTIFY PACKET DEVICE with the PIO data-in
// protocol, and the health commands with their own transfer (PIO data-in of one 512-byte block
// for the SMART reads and READ LOG EXT, which only the 16-byte form carries, non-data for RETURN
// STATUS and CHECK POWER MODE). The CDB is exactly the command's length.
bool IsReadingCommand(std::span<const std::uint8_t> cdb);

// Whether an ATA command is one the program reads with: IDENTIFY DEVICE or IDENTIFY PACKET
// DEVICE, PIO data-in, one block, in the 28-bit form; SMART READ DATA and READ THRESHOLDS (PIO
// data-in, one block) and RETURN STATUS (non-data) with the SMART signature; CHECK POWER MODE
// (non-data); READ LOG EXT (48-bit, PIO data-in, one page) of the log directory or of the
// Device Statistics log's list of pages, general and temperature pages. Nothing else: no other
// SMART function, no SCT log, no write of any log, no data to the device.
bool IsReadingAtaCommand(const AtaCommand& command);

// Whether an NVMe admin command is one the program reads with: Identify of the controller (CNS 1)
// or of a namespace (CNS 0), one 4096-byte structure; Get Log Page of the whole 512-byte SMART /
// Health Information log of the controller (namespace FFFFFFFFh, no offset, no log specific
// field, RAE set: the read leaves a pending asynchronous event in place).
bool IsReadingNvmeCommand(const NvmeAdminCommand& command);

}  // namespace tolvex
