#include "backends/linux/sg_io.h"

#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

#include "platform/allow_list.h"

namespace tolvex::sg {

namespace {

// SG_IO completion codes (scsi/sg.h leaves them to the SCSI headers).
constexpr unsigned kHostTimeOut = 0x03;
constexpr unsigned kDriverTimeOut = 0x06;
constexpr unsigned kDriverSense = 0x08;
constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;
constexpr std::uint8_t kStatusConditionMet = 0x04;

int SgDirection(Direction direction, bool transfer) {
  if (!transfer) return SG_DXFER_NONE;
  return direction == Direction::FromDevice ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
}

}  // namespace

Result Execute(const SystemCalls& calls, int fd, const Command& command) {
  const bool transfer = !command.data.empty() && command.direction != Direction::None;
  // The last gate before a kernel that takes any command from a process with CAP_SYS_RAWIO: the
  // backend's own commands (the ATA command's translation) pass the same list as the callers'.
  if (!IsReadingCommand(command.cdb) || (transfer && command.direction == Direction::ToDevice)) {
    Result refused;
    refused.error = EPERM;
    return refused;
  }
  std::uint8_t noSense[1] = {};
  sg_io_hdr_t io{};
  io.interface_id = 'S';
  io.cmd_len = static_cast<unsigned char>(command.cdb.size());
  // The kernel only reads the command.
  io.cmdp = const_cast<unsigned char*>(command.cdb.data());
  io.dxfer_direction = SgDirection(command.direction, transfer);
  io.dxfer_len = transfer ? static_cast<unsigned>(command.data.size()) : 0;
  io.dxferp = transfer ? command.data.data() : nullptr;
  io.mx_sb_len = static_cast<unsigned char>(std::min<std::size_t>(command.sense.size(), 255));
  io.sbp = command.sense.empty() ? noSense : command.sense.data();
  io.timeout = command.timeoutMs;

  Result result;
  if (int rc = calls.ioctl(fd, SG_IO, &io); rc < 0) {
    result.category = CommandCategory::SystemError;
    result.error = FailureErrno(rc);
    return result;
  }
  // The low nibble of the driver status is the driver's verdict; older kernels add suggestion
  // bits above it.
  const unsigned driver = io.driver_status & 0x0Fu;
  if (io.host_status != 0 || (driver != 0 && driver != kDriverSense)) {
    result.category = CommandCategory::TransportError;
    result.timedOut = io.host_status == kHostTimeOut || driver == kDriverTimeOut;
    return result;
  }
  result.status = io.status;
  result.category = io.status == kStatusGood || io.status == kStatusConditionMet ? CommandCategory::Good
                    : io.status == kStatusCheckCondition                         ? CommandCategory::Sense
                                                                                 : CommandCategory::Status;
  result.senseLength = std::min<std::uint32_t>(io.sb_len_wr, io.mx_sb_len);
  const auto resid = static_cast<std::uint32_t>(std::max(io.resid, 0));
  result.transferred = io.dxfer_len - std::min(resid, io.dxfer_len);
  return result;
}

}  // namespace tolvex::sg
