// The commands the core sends a drive through the typed interface (platform/drives.h), with no
// system's record in them: a SCSI CDB, ATA registers, an NVMe admin command, and what came back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolvex {

using Bytes = std::vector<std::uint8_t>;

// The five outcomes of a command: it completed; the device answered with a status other than
// GOOD that carries no sense (BUSY, RESERVATION CONFLICT, TASK SET FULL and the like); it
// refused with a check condition and its sense says why; the command did not reach the device or
// came back broken (the transport's or the host adapter's error); or the system call itself
// failed, and `systemError` says why.
enum class CommandCategory { Good, Status, Sense, TransportError, SystemError };

// A SCSI command with data from the device, or none when `dataInLength` is 0.
struct ScsiCommand {
  std::vector<std::uint8_t> cdb;  // at most 16 bytes
  std::uint32_t dataInLength = 0;
  std::uint32_t timeoutSeconds = 2;
};
struct ScsiResult {
  CommandCategory category = CommandCategory::SystemError;
  // The last error right after the call: the failure's code, or after a success the code of the
  // latest failure since the drive was opened.
  std::uint32_t systemError = 0;
  std::uint8_t status = 0;  // the SCSI status byte
  Bytes sense;              // as many bytes as the device wrote
  Bytes data;               // dataInLength bytes: what the device sent, then zeros
  std::uint32_t transferred = 0;  // the count the system says was sent, at most dataInLength

  bool CallSucceeded() const { return category != CommandCategory::SystemError; }
};

// An ATA command: its registers (the 48-bit form has a second, earlier byte of each), its protocol
// and how many 512-byte blocks come from the device.
struct AtaRegisters {
  std::uint8_t features = 0, count = 0, lbaLow = 0, lbaMid = 0, lbaHigh = 0, device = 0, command = 0;
};
enum class AtaProtocol { NonData, PioDataIn };
struct AtaCommand {
  AtaRegisters registers;
  std::optional<AtaRegisters> previous;  // the 48-bit form's high-order bytes (command unused)
  AtaProtocol protocol = AtaProtocol::PioDataIn;
  std::uint32_t dataBlocks = 0;
  // The drive's number as the device number call gave it, for a system whose driver addresses
  // ATA commands by it (Windows); others address the opened drive and ignore it.
  std::uint8_t driveNumber = 0;
};
struct AtaResult {
  CommandCategory category = CommandCategory::SystemError;
  std::uint32_t systemError = 0;
  // The registers the command left, when the system returns them: `features` holds the error
  // register and `command` the status, as the device reads them back at those addresses.
  std::optional<AtaRegisters> registersOut;
  Bytes data;  // dataBlocks x 512 bytes: what the device sent, zeros where it sent nothing

  bool CallSucceeded() const { return category != CommandCategory::SystemError; }
};

// An NVMe admin command with data from the controller.
struct NvmeAdminCommand {
  // The namespace the drive itself stands for; the backend puts in its number.
  static constexpr std::uint32_t kDriveNamespace = 0xFFFFFFFEu;
  std::uint8_t opcode = 0;
  std::uint32_t namespaceId = 0;
  std::array<std::uint32_t, 6> cdw{};  // command dwords 10 to 15
  std::uint32_t dataLength = 0;
};
struct NvmeResult {
  CommandCategory category = CommandCategory::SystemError;
  std::uint32_t systemError = 0;
  std::uint32_t completion = 0;  // dword 0 of the completion
  std::uint16_t status = 0;      // the completion's status field
  Bytes data;                    // dataLength bytes, when the command completed
  // The namespace the answer describes, when the system says; none when it does not.
  std::optional<std::uint32_t> namespaceId;

  bool CallSucceeded() const { return category != CommandCategory::SystemError; }
};

}  // namespace tolvex
