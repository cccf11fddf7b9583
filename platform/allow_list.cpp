#include "platform/allow_list.h"

#include <algorithm>
#include <optional>

#include "protocol/ata.h"
#include "protocol/ata_smart.h"
#include "protocol/nvme.h"
#include "protocol/nvme_log.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"
#include "protocol/scsi_log.h"
#include "protocol/sense.h"

namespace tolvex {

namespace {

bool IsIdentify(std::uint8_t command) {
  return command == ata::kIdentifyDevice || command == ata::kIdentifyPacketDevice;
}

// ATA PASS-THROUGH: PROTOCOL PIO data-in, T_DIR from the device.
bool IsAtaIdentify(std::span<const std::uint8_t> cdb, std::size_t commandByte) {
  return sat::ProtocolOf(cdb[1]) == sat::kProtocolPioDataIn && (cdb[2] & sat::kTDirFromDevice) != 0 &&
         IsIdentify(cdb[commandByte]);
}

// What an ATA command moves, whichever road it takes: nothing, one 512-byte block from the
// device, or anything else (which no health command is admitted with).
enum class AtaData { None, OneBlockIn, Other };

// The health commands: the three SMART reads and CHECK POWER MODE (28-bit), and READ LOG EXT of
// the log directory and of three Device Statistics pages (48-bit, one page). Every register the
// device reads is pinned; the sector number may be 0 or 1, as the systems' SMART interfaces give it.
bool IsSmartRead(const AtaRegisters& r, AtaData data) {
  if (r.lbaMid != ata::smart::kSignatureMid || r.lbaHigh != ata::smart::kSignatureHigh || r.lbaLow > 1)
    return false;
  switch (r.features) {
    case ata::smart::kReadData:
    case ata::smart::kReadThresholds:
      return data == AtaData::OneBlockIn && r.count == 1;
    case ata::smart::kReturnStatus:
      return data == AtaData::None && r.count <= 1;
    default:
      return false;
  }
}

bool IsReadLogPage(const AtaRegisters& r) {
  if (r.features != 0 || r.count != 1 || r.lbaHigh != 0) return false;
  switch (r.lbaLow) {
    case ata::log::kDirectory:
      return r.lbaMid == 0;
    case ata::log::kDeviceStatistics:
      return r.lbaMid == ata::devstat::kSupportedPages || r.lbaMid == ata::devstat::kGeneral ||
             r.lbaMid == ata::devstat::kTemperature;
    default:
      return false;
  }
}

// The earlier bytes hold only zeros (the device and command registers have none).
bool EarlierBytesZero(const AtaRegisters& r) {
  return r.features == 0 && r.count == 0 && r.lbaLow == 0 && r.lbaMid == 0 && r.lbaHigh == 0;
}

bool IsHealthCommand(const AtaRegisters& r, const std::optional<AtaRegisters>& earlier, AtaData data) {
  switch (r.command) {
    case ata::kSmart:
      return !earlier && IsSmartRead(r, data);
    case ata::kCheckPowerMode:
      return !earlier && data == AtaData::None && r.features == 0 && r.count == 0 && r.lbaLow == 0 &&
             r.lbaMid == 0 && r.lbaHigh == 0;
    case ata::kReadLogExt:
      return earlier && EarlierBytesZero(*earlier) && data == AtaData::OneBlockIn && IsReadLogPage(r);
    default:
      return false;
  }
}

// A health command in ATA PASS-THROUGH (12) or (16). Its transfer is read from the CDB: PIO
// data-in of the count's 512-byte blocks to the device's direction, or non-data with no length.
bool IsHealthPassThrough(std::span<const std::uint8_t> cdb) {
  const bool sixteen = cdb[0] == sat::kAtaPassThrough16;
  AtaRegisters r;
  std::optional<AtaRegisters> earlier;
  if (sixteen) {
    namespace b = sat::cdb16;
    r = {cdb[b::kFeatures], cdb[b::kCount], cdb[b::kLbaLow], cdb[b::kLbaMid], cdb[b::kLbaHigh], cdb[b::kDevice],
         cdb[b::kCommand]};
    const AtaRegisters before{cdb[b::kFeatures - 1], cdb[b::kCount - 1], cdb[b::kLbaLow - 1], cdb[b::kLbaMid - 1],
                              cdb[b::kLbaHigh - 1], 0, 0};
    // Without EXTEND the translation drops the earlier bytes; they must say nothing either way.
    if ((cdb[1] & sat::kExtend) != 0)
      earlier = before;
    else if (!EarlierBytesZero(before))
      return false;
  } else {
    namespace b = sat::cdb12;
    r = {cdb[b::kFeatures], cdb[b::kCount], cdb[b::kLbaLow], cdb[b::kLbaMid], cdb[b::kLbaHigh], cdb[b::kDevice],
         cdb[b::kCommand]};
  }
  constexpr std::uint8_t kTransfer = sat::kTType | sat::kTDirFromDevice | sat::kBytBlok | sat::kTLengthMask;
  constexpr std::uint8_t kOneBlockIn = sat::kTDirFromDevice | sat::kBytBlok | sat::kTLengthInCount;
  AtaData data = AtaData::Other;
  const std::uint8_t protocol = sat::ProtocolOf(cdb[1]);
  if (protocol == sat::kProtocolPioDataIn && (cdb[2] & kTransfer) == kOneBlockIn && r.count == 1 &&
      (!earlier || earlier->count == 0))
    data = AtaData::OneBlockIn;
  else if (protocol == sat::kProtocolNonData && (cdb[2] & sat::kTLengthMask) == 0)
    data = AtaData::None;
  return IsHealthCommand(r, earlier, data);
}

bool IsReadingPassThrough(std::span<const std::uint8_t> cdb, std::size_t size, std::size_t commandByte) {
  return cdb.size() == size && (IsAtaIdentify(cdb, commandByte) || IsHealthPassThrough(cdb));
}

// LOG SENSE of the cumulative values of a page the health decoders read, without saving them.
bool IsReadingLogSense(std::span<const std::uint8_t> cdb) {
  if (cdb.size() != scsi::kLogSenseCdbSize || cdb[1] != 0 || cdb[scsi::kLogCdbSubpage] != 0 || cdb[4] != 0 ||
      cdb[scsi::kLogCdbPointer] != 0 || cdb[scsi::kLogCdbPointer + 1] != 0 || cdb[9] != 0)
    return false;
  const std::uint8_t control = cdb[scsi::kLogCdbPage] & scsi::kPageControlMask;
  switch (cdb[scsi::kLogCdbPage] & scsi::kPageCodeMask) {
    case scsi::log_page::kSupportedPages:
    case scsi::log_page::kTemperature:
    case scsi::log_page::kStartStopCycles:
    case scsi::log_page::kInformationalExceptions:
      return control == scsi::kPageControlCumulative;
    default:
      return false;
  }
}

bool IsReadingRequestSense(std::span<const std::uint8_t> cdb) {
  return cdb.size() == scsi::kRequestSenseCdbSize && (cdb[1] & ~scsi::kDescriptorFormat) == 0 && cdb[2] == 0 &&
         cdb[3] == 0 && cdb[5] == 0;
}

bool NoMoreDwords(const NvmeAdminCommand& command) {
  for (std::size_t i = 1; i < command.cdw.size(); ++i)
    if (command.cdw[i] != 0) return false;
  return true;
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
    case scsi::kReadCapacity10:
      // The one form the program sends: every other byte zero (no block address, no PMI, no
      // control byte).
      return cdb.size() == scsi::kReadCapacity10CdbSize &&
             std::all_of(cdb.begin() + 1, cdb.end(), [](std::uint8_t b) { return b == 0; });
    case scsi::kLogSense:
      return IsReadingLogSense(cdb);
    case scsi::kRequestSense:
      return IsReadingRequestSense(cdb);
    case sat::kAtaPassThrough12:
      return IsReadingPassThrough(cdb, sat::kAtaPassThrough12Size, sat::cdb12::kCommand);
    case sat::kAtaPassThrough16:
      return IsReadingPassThrough(cdb, sat::kAtaPassThrough16Size, sat::cdb16::kCommand);
    default:
      return false;
  }
}

bool IsReadingAtaCommand(const AtaCommand& command) {
  const bool oneBlockIn = command.protocol == AtaProtocol::PioDataIn && command.dataBlocks == 1;
  if (IsIdentify(command.registers.command)) return !command.previous && oneBlockIn;
  const bool none = command.protocol == AtaProtocol::NonData && command.dataBlocks == 0;
  return IsHealthCommand(command.registers, command.previous,
                         oneBlockIn ? AtaData::OneBlockIn : none ? AtaData::None : AtaData::Other);
}

bool IsReadingNvmeCommand(const NvmeAdminCommand& command) {
  switch (command.opcode) {
    case nvme::kAdminIdentify: {
      const std::uint32_t cns = command.cdw[0];
      return command.dataLength == nvme::kIdentifySize && (cns == nvme::kCnsNamespace || cns == nvme::kCnsController) &&
             NoMoreDwords(command);
    }
    case nvme::kAdminGetLogPage:
      // The whole SMART / Health log of the controller, in the one form the program sends. RAE
      // set: with it clear the read would acknowledge a pending health event, a change of the
      // controller's state that the host's own software may be waiting for.
      return command.namespaceId == nvme::kAllNamespaces && command.dataLength == nvme::kSmartHealthSize &&
             command.cdw[0] == nvme::GetLogPageDword10(nvme::kLogSmartHealth, nvme::kSmartHealthSize) &&
             NoMoreDwords(command);
    default:
      return false;
  }
}

}  // namespace tolvex
