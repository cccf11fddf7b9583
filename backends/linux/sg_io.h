// One SCSI command through SG_IO, and what became of it, sorted into the categories of the typed
// commands (platform/commands.h) from the status, host status and driver status the kernel gives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "backends/linux/system_calls.h"
#include "platform/commands.h"

namespace tolvex::sg {

enum class Direction { None, FromDevice, ToDevice };

struct Command {
  std::span<const std::uint8_t> cdb;  // 6 to 16 bytes
  Direction direction = Direction::None;
  std::span<std::uint8_t> data;   // read into or sent from; empty for no transfer
  std::span<std::uint8_t> sense;  // room for sense data; may be empty
  std::uint32_t timeoutMs = 0;
};

// Good: status GOOD (or CONDITION MET); Sense: CHECK CONDITION, the sense data says why; Status:
// another status from the device (BUSY, RESERVATION CONFLICT, ...); TransportError: the host
// adapter or the driver did not complete the command; SystemError: the SG_IO request itself failed.
struct Result {
  CommandCategory category = CommandCategory::SystemError;
  std::uint8_t status = 0;           // the device's SCSI status, when it answered
  std::uint32_t senseLength = 0;     // sense bytes written, never more than the room
  std::uint32_t transferred = 0;     // data bytes moved: the length less the residue
  bool timedOut = false;             // TransportError: the command ran out of time
  int error = 0;                     // SystemError: the errno value

  bool DeviceAnswered() const {
    return category == CommandCategory::Good || category == CommandCategory::Sense ||
           category == CommandCategory::Status;
  }
};

// Sends `command` on the open device `fd`. A command that is not one of the reading commands of
// the allow list, or that sends data to the device, fails with EPERM and never reaches the kernel.
Result Execute(const SystemCalls& calls, int fd, const Command& command);

}  // namespace tolvex::sg
