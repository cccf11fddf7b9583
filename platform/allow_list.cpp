#include "platform/allow_list.h"

#include "protocol/ata.h"
#include "protocol/nvme.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"

namespace tolvex {

namespace {

bool IsIdentify(std::uint8_t command) {
  return command == ata::kIdentifyDevice || command == ata::kIdentifyPacketDevice;
}

// ATA PASS-THROUGH: PROTOCOL (byte 1, bits 4-1) PIO data-in, T_DIR (byte 2, bit 3) from the device.
bool IsAtaIdentify(std::span<const std::uint8_t> cdb, std::size_t commandByte) {
  constexpr std::uint8_t kPioDataIn = 4, kTDirFromDevice = 0x08;
  return ((cdb[1] >> 1) & 0x0F) == kPioDataIn && (cdb[2] & kTDirFromDevice) != 0 &&
         IsIdentify(cdb[commandByte]);
}

}  // namespace

bool IsReadingCommand(std::span<const std::uint8_t> cdb) {
  if (cdb.empty()) return false;
  switch (cdb[0]) {
    case scsi::kInquiry: {
      // EVPD (byte 1, bit 0) names a vital product data page; without it the page code is 0.
      if (cdb.size() != scsi::kInquiryCdbSize || (cdb[1] & ~scsi::kEvpd) != 0) return false;
      return (cdb[1] & scsi::kEvpd) != 0 || cdb[scsi::kCdbPageCode] == 0;
    }
    case scsi::kServiceActionIn16:
      return cdb.size() == scsi::kReadCapacity16CdbSize && (cdb[1] & 0x1F) == scsi::kReadCapacity16;
    case sat::kAtaPassThrough12:
      return cdb.size() == 12 && IsAtaIdentify(cdb, 9);
    case sat::kAtaPassThrough16:
      return cdb.size() == 16 && IsAtaIdentify(cdb, 14);
    default:
      return false;
  }
}

bool IsReadingAtaCommand(const AtaCommand& command) {
  return !command.previous && command.protocol == AtaProtocol::PioDataIn && command.dataBlocks == 1 &&
         IsIdentify(command.registers.command);
}

bool IsReadingNvmeCommand(const NvmeAdminCommand& command) {
  const std::uint32_t cns = command.cdw[0];
  return command.opcode == nvme::kAdminIdentify && command.dataLength == nvme::kIdentifySize &&
         (cns == nvme::kCnsNamespace || cns == nvme::kCnsController) && command.cdw[1] == 0 &&
         command.cdw[2] == 0 && command.cdw[3] == 0 && command.cdw[4] == 0 && command.cdw[5] == 0;
}

}  // namespace tolvex
