#include "testing/command_tables.h"

#include <optional>
#include <utility>

namespace tolvex::command_tables {

namespace {

// ATA PASS-THROUGH byte 1: PROTOCOL in bits 4-1, EXTEND in bit 0 (16-byte form).
constexpr std::uint8_t kHardReset = 0 << 1, kNonData = 3 << 1, kPioIn = 4 << 1, kPioOut = 5 << 1, kDma = 6 << 1,
                       kDeviceReset = 9 << 1, kExtend = 0x01;
// Byte 2: T_DIR from the device, BYT_BLOK, T_LENGTH in the count (0x0E); to the device (0x06);
// CK_COND alone for a non-data command (0x20).
constexpr std::uint8_t kIn = 0x0E, kOut = 0x06, kCkCond = 0x20;

// The registers a command sets, in the order of the task file.
struct Regs {
  std::uint8_t features = 0, count = 0, low = 0, mid = 0, high = 0, command = 0;
};

constexpr std::uint8_t kSmart = 0xB0, kSignatureMid = 0x4F, kSignatureHigh = 0xC2;
constexpr std::uint8_t kReadLogExt = 0x2F, kCheckPowerMode = 0xE5;

constexpr Regs Smart(std::uint8_t feature, std::uint8_t count = 1, std::uint8_t low = 0) {
  return {feature, count, low, kSignatureMid, kSignatureHigh, kSmart};
}
constexpr Regs Log(std::uint8_t log, std::uint8_t page, std::uint8_t command = kReadLogExt, std::uint8_t count = 1) {
  return {0, count, log, page, 0, command};
}
constexpr Regs NonDataCommand(std::uint8_t command) { return {0, 0, 0, 0, 0, command}; }

NamedScsi Sat12(std::string name, std::uint8_t protocol, std::uint8_t flags, Regs r, std::uint32_t length = 512) {
  return {std::move(name), {0xA1, protocol, flags, r.features, r.count, r.low, r.mid, r.high, 0xA0, r.command, 0, 0},
          length};
}
NamedScsi Sat16(std::string name, std::uint8_t protocol, std::uint8_t flags, Regs r, Regs earlier = {},
                std::uint32_t length = 512) {
  return {std::move(name),
          {0x85, protocol, flags, earlier.features, r.features, earlier.count, r.count, earlier.low, r.low, earlier.mid,
           r.mid, earlier.high, r.high, 0xA0, r.command, 0},
          length};
}
NamedScsi Cdb(std::string name, std::vector<std::uint8_t> cdb, std::uint32_t length = 512) {
  return {std::move(name), std::move(cdb), length};
}

NamedAta Ata(std::string name, AtaProtocol protocol, std::uint32_t blocks, Regs r,
             std::optional<Regs> earlier = std::nullopt) {
  AtaCommand c;
  c.registers = {r.features, r.count, r.low, r.mid, r.high, 0xA0, r.command};
  if (earlier) c.previous = AtaRegisters{earlier->features, earlier->count, earlier->low, earlier->mid, earlier->high, 0, 0};
  c.protocol = protocol;
  c.dataBlocks = blocks;
  return {std::move(name), c};
}
NamedAta In(std::string name, Regs r, std::optional<Regs> earlier = std::nullopt, std::uint32_t blocks = 1) {
  return Ata(std::move(name), AtaProtocol::PioDataIn, blocks, r, earlier);
}
NamedAta None(std::string name, Regs r, std::optional<Regs> earlier = std::nullopt) {
  return Ata(std::move(name), AtaProtocol::NonData, 0, r, earlier);
}

constexpr std::uint32_t kController = 0xFFFFFFFFu;
constexpr std::uint32_t kSmartLog = 0x007F8002;  // SMART / Health log, 128 dwords, its event retained
constexpr std::uint32_t kRetainEvent = 0x8000;

NamedNvme Nvme(std::string name, std::uint8_t opcode, std::uint32_t nsid, std::array<std::uint32_t, 6> cdw,
               std::uint32_t length) {
  NvmeAdminCommand c;
  c.opcode = opcode;
  c.namespaceId = nsid;
  c.cdw = cdw;
  c.dataLength = length;
  return {std::move(name), c};
}
NamedNvme GetLogPage(std::string name, std::uint32_t cdw10, std::uint32_t length = 512, std::uint32_t nsid = kController,
                     std::array<std::uint32_t, 5> more = {}) {
  return Nvme(std::move(name), 0x02, nsid, {cdw10, more[0], more[1], more[2], more[3], more[4]}, length);
}

}  // namespace

std::vector<NamedScsi> AdmittedScsi() {
  return {
      Cdb("standard INQUIRY of 192 bytes", {0x12, 0, 0, 0, 0xC0, 0}, 192),
      Cdb("INQUIRY of the block device characteristics page", {0x12, 0x01, 0xB1, 0, 0x40, 0}, 64),
      Cdb("READ CAPACITY (16) of 32 bytes", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32),
      Cdb("READ CAPACITY (10)", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8),
      Sat12("IDENTIFY DEVICE through ATA PASS-THROUGH (12) as the Linux backend sends it", kPioIn, kIn, {0, 1, 0, 0, 0, 0xEC}),
      Sat16("IDENTIFY DEVICE through ATA PASS-THROUGH (16) as the Linux backend sends it", kPioIn, kIn, {0, 1, 0, 0, 0, 0xEC}),
      // The health requests.
      Cdb("LOG SENSE of the supported pages", {0x4D, 0, 0x40, 0, 0, 0, 0, 0, 4, 0}, 4),
      Cdb("LOG SENSE of the temperature page", {0x4D, 0, 0x4D, 0, 0, 0, 0, 0x01, 0x00, 0}, 256),
      Cdb("LOG SENSE of the start-stop cycle counter page", {0x4D, 0, 0x4E, 0, 0, 0, 0, 0x01, 0x00, 0}, 256),
      Cdb("LOG SENSE of the informational exceptions page", {0x4D, 0, 0x6F, 0, 0, 0, 0, 0x01, 0x00, 0}, 256),
      Cdb("REQUEST SENSE, fixed format", {0x03, 0, 0, 0, 252, 0}, 252),
      Cdb("REQUEST SENSE, descriptor format", {0x03, 0x01, 0, 0, 252, 0}, 252),
      Sat16("SMART READ DATA through ATA PASS-THROUGH (16)", kPioIn, kIn, Smart(0xD0)),
      Sat12("SMART READ DATA through ATA PASS-THROUGH (12)", kPioIn, kIn, Smart(0xD0)),
      Sat16("SMART READ THRESHOLDS through ATA PASS-THROUGH (16), sector number 1", kPioIn, kIn, Smart(0xD1, 1, 1)),
      Sat12("SMART READ THRESHOLDS through ATA PASS-THROUGH (12)", kPioIn, kIn, Smart(0xD1)),
      Sat16("SMART RETURN STATUS through ATA PASS-THROUGH (16)", kNonData, kCkCond, Smart(0xDA, 0), {}, 0),
      Sat12("SMART RETURN STATUS through ATA PASS-THROUGH (12)", kNonData, kCkCond, Smart(0xDA, 0), 0),
      Sat16("CHECK POWER MODE through ATA PASS-THROUGH (16)", kNonData, kCkCond, NonDataCommand(kCheckPowerMode), {},
            0),
      Sat12("CHECK POWER MODE through ATA PASS-THROUGH (12)", kNonData, kCkCond, NonDataCommand(kCheckPowerMode), 0),
      Sat16("READ LOG EXT of the log directory", kPioIn | kExtend, kIn, Log(0x00, 0)),
      Sat16("READ LOG EXT of the supported device statistics pages", kPioIn | kExtend, kIn, Log(0x04, 0x00)),
      Sat16("READ LOG EXT of the general statistics", kPioIn | kExtend, kIn, Log(0x04, 0x01)),
      Sat16("READ LOG EXT of the temperature statistics", kPioIn | kExtend, kIn, Log(0x04, 0x05)),
  };
}

std::vector<NamedScsi> RefusedScsi() {
  return {
      // READ CAPACITY (10) in another shape, and the commands beside its operation code that move
      // the medium's data or change the device.
      Cdb("READ CAPACITY (10) with PMI and a block address", {0x25, 0, 0, 0, 0x10, 0, 0, 0, 0x01, 0}, 8),
      Cdb("READ CAPACITY (10) with the obsolete RelAdr bit", {0x25, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, 8),
      Cdb("READ CAPACITY (10) with a control byte", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0x04}, 8),
      Cdb("READ CAPACITY (10) cut to six bytes", {0x25, 0, 0, 0, 0, 0}, 8),
      Cdb("READ CAPACITY (10) in twelve bytes", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8),
      Cdb("READ (10) of one block", {0x28, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, 512),
      Cdb("WRITE (10) of one block", {0x2A, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, 0),
      Cdb("SET LIMITS (10)", {0x33, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0),
      Cdb("SEEK (10)", {0x2B, 0, 0, 0, 0, 0x10, 0, 0, 0, 0}, 0),
      Cdb("operation code 0x24, one below READ CAPACITY (10)", {0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0),
      Cdb("SERVICE ACTION IN (16) with the action after READ CAPACITY (16)",
          {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32),
      // Logs: setting or resetting them, saving them, and the pages and values not read.
      Cdb("LOG SELECT resetting every counter", {0x4C, 0x02, 0xC0, 0, 0, 0, 0, 0, 0, 0}, 0),
      Cdb("LOG SELECT with a parameter list", {0x4C, 0, 0x40, 0, 0, 0, 0, 0, 0x10, 0}, 0),
      Cdb("LOG SENSE saving the parameters", {0x4D, 0x01, 0x4D, 0, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE with parameter pointer control", {0x4D, 0x02, 0x4D, 0, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE of the threshold values", {0x4D, 0, 0x0D, 0, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE of the default cumulative values", {0x4D, 0, 0xCD, 0, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE of the write error counter page", {0x4D, 0, 0x42, 0, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE of the self-test results page", {0x4D, 0, 0x50, 0, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE of a vendor page", {0x4D, 0, 0x70, 0, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE of a temperature subpage", {0x4D, 0, 0x4D, 0x01, 0, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE from a parameter pointer", {0x4D, 0, 0x4D, 0, 0, 0, 0x01, 0x01, 0x00, 0}),
      Cdb("LOG SENSE with a reserved byte set", {0x4D, 0, 0x4D, 0, 0x01, 0, 0, 0x01, 0x00, 0}),
      Cdb("LOG SENSE with a control byte", {0x4D, 0, 0x4D, 0, 0, 0, 0, 0x01, 0x00, 0x01}),
      Cdb("LOG SENSE cut to six bytes", {0x4D, 0, 0x4D, 0, 0, 0}),
      Cdb("LOG SENSE in twelve bytes", {0x4D, 0, 0x4D, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0}),
      Cdb("REQUEST SENSE with a reserved bit", {0x03, 0x02, 0, 0, 252, 0}, 252),
      Cdb("REQUEST SENSE with a control byte", {0x03, 0, 0, 0, 252, 0x04}, 252),
      Cdb("REQUEST SENSE in ten bytes", {0x03, 0, 0, 0, 252, 0, 0, 0, 0, 0}, 252),
      // SMART functions that change the drive or start work on it.
      Sat16("SMART ENABLE OPERATIONS through ATA PASS-THROUGH (16)", kNonData, kCkCond, Smart(0xD8, 0), {}, 0),
      Sat12("SMART DISABLE OPERATIONS through ATA PASS-THROUGH (12)", kNonData, kCkCond, Smart(0xD9, 0), 0),
      Sat16("SMART ATTRIBUTE AUTOSAVE on", kNonData, kCkCond, Smart(0xD2, 0xF1), {}, 0),
      Sat16("SMART SAVE ATTRIBUTE VALUES", kNonData, kCkCond, Smart(0xD3, 0), {}, 0),
      Sat16("SMART EXECUTE OFF-LINE IMMEDIATE, a short self-test", kNonData, kCkCond, Smart(0xD4, 0, 0x01), {}, 0),
      Sat16("SMART READ LOG of the SCT status", kPioIn, kIn, Smart(0xD5, 1, 0xE0)),
      Sat16("SMART READ LOG of the self-test log", kPioIn, kIn, Smart(0xD5, 1, 0x06)),
      Sat16("SMART WRITE LOG of the SCT command log", kPioOut, kOut, Smart(0xD6, 1, 0xE0)),
      Sat16("a vendor SMART function", kPioIn, kIn, Smart(0xE0)),
      // The SMART reads in a shape the program does not send.
      Sat16("SMART READ DATA without the signature", kPioIn, kIn, {0xD0, 1, 0, 0, 0, kSmart}),
      Sat16("SMART READ DATA with the exceeded signature", kPioIn, kIn, {0xD0, 1, 0, 0xF4, 0x2C, kSmart}),
      Sat16("SMART READ DATA with sector number 2", kPioIn, kIn, Smart(0xD0, 1, 2)),
      Sat16("SMART READ DATA of two blocks", kPioIn, kIn, Smart(0xD0, 2), {}, 1024),
      Sat16("SMART READ DATA with the DMA protocol", kDma, kIn, Smart(0xD0)),
      Sat16("SMART READ DATA with PIO data-out", kPioOut, kOut, Smart(0xD0)),
      Sat16("SMART READ DATA without a transfer length", kPioIn, 0x08, Smart(0xD0)),
      Sat16("SMART READ DATA counted in logical sectors", kPioIn, kIn | 0x10, Smart(0xD0)),
      Sat16("SMART READ DATA as a 48-bit command", kPioIn | kExtend, kIn, Smart(0xD0)),
      Sat16("SMART READ DATA with an earlier byte it drops", kPioIn, kIn, Smart(0xD0), {0, 0, 0, 1, 0, 0}),
      Sat16("SMART RETURN STATUS with PIO data-in", kPioIn, kIn, Smart(0xDA)),
      Sat16("SMART RETURN STATUS with a transfer length", kNonData, kIn, Smart(0xDA, 0), {}, 0),
      Sat16("SMART RETURN STATUS with the hard reset protocol", kHardReset, kCkCond, Smart(0xDA, 0), {}, 0),
      Sat16("SMART RETURN STATUS with the device reset protocol", kDeviceReset, kCkCond, Smart(0xDA, 0), {}, 0),
      // CHECK POWER MODE's neighbours: the commands that change the power condition.
      Sat16("CHECK POWER MODE with PIO data-in", kPioIn, kIn, {0, 1, 0, 0, 0, kCheckPowerMode}),
      Sat16("CHECK POWER MODE with a feature", kNonData, kCkCond, {0x01, 0, 0, 0, 0, kCheckPowerMode}, {}, 0),
      Sat16("CHECK POWER MODE as a 48-bit command", kNonData | kExtend, kCkCond, NonDataCommand(kCheckPowerMode), {},
            0),
      Sat16("the old CHECK POWER MODE code", kNonData, kCkCond, NonDataCommand(0x98), {}, 0),
      Sat16("STANDBY IMMEDIATE", kNonData, kCkCond, NonDataCommand(0xE0), {}, 0),
      Sat16("IDLE IMMEDIATE", kNonData, kCkCond, NonDataCommand(0xE1), {}, 0),
      Sat12("SLEEP", kNonData, kCkCond, NonDataCommand(0xE6), 0),
      Sat16("SET FEATURES disabling the write cache", kNonData, kCkCond, {0x82, 0, 0, 0, 0, 0xEF}, {}, 0),
      Sat16("FLUSH CACHE EXT", kNonData, kCkCond, NonDataCommand(0xEA), {}, 0),
      Sat16("SECURITY FREEZE LOCK", kNonData, kCkCond, NonDataCommand(0xF5), {}, 0),
      Sat16("DEVICE RESET", kNonData, kCkCond, NonDataCommand(0x08), {}, 0),
      // The logs: only the directory and three statistics pages, one page, PIO data-in, 48-bit.
      Sat16("READ LOG EXT of the SCT status", kPioIn | kExtend, kIn, Log(0xE0, 0)),
      Sat16("READ LOG EXT of the SCT data transfer log", kPioIn | kExtend, kIn, Log(0xE1, 0)),
      Sat16("READ LOG EXT of the extended error log", kPioIn | kExtend, kIn, Log(0x03, 0)),
      Sat16("READ LOG EXT of the rotating media statistics", kPioIn | kExtend, kIn, Log(0x04, 0x03)),
      Sat16("READ LOG EXT of the solid state statistics", kPioIn | kExtend, kIn, Log(0x04, 0x07)),
      Sat16("READ LOG EXT of page 101h of the statistics", kPioIn | kExtend, kIn, Log(0x04, 0x01), {0, 0, 0, 1, 0, 0}),
      Sat16("READ LOG EXT of two pages", kPioIn | kExtend, kIn, Log(0x04, 0x01, kReadLogExt, 2), {}, 1024),
      Sat16("READ LOG EXT with a log specific feature", kPioIn | kExtend, kIn, {0x01, 1, 0x04, 0x01, 0, kReadLogExt}),
      Sat16("READ LOG EXT without EXTEND", kPioIn, kIn, Log(0x04, 0x01)),
      Sat12("READ LOG EXT through ATA PASS-THROUGH (12)", kPioIn, kIn, Log(0x04, 0x01)),
      Sat16("READ LOG EXT with the DMA protocol", kDma | kExtend, kIn, Log(0x04, 0x01)),
      Sat16("READ LOG DMA EXT of the general statistics", kDma | kExtend, kIn, Log(0x04, 0x01, 0x47)),
      Sat16("READ LOG DMA EXT claiming PIO data-in", kPioIn | kExtend, kIn, Log(0x04, 0x01, 0x47)),
      Sat16("WRITE LOG EXT of the SCT command log", kPioOut | kExtend, kOut, Log(0xE0, 0, 0x3F)),
      Sat16("WRITE LOG EXT claiming PIO data-in", kPioIn | kExtend, kIn, Log(0xE0, 0, 0x3F)),
      Sat16("WRITE LOG DMA EXT of the SCT command log", kDma | kExtend, kOut, Log(0xE0, 0, 0x57)),
  };
}

std::vector<NamedAta> AdmittedAta() {
  return {
      In("IDENTIFY DEVICE as the SMART interface is given it", {0, 1, 1, 0, 0, 0xEC}),
      In("IDENTIFY PACKET DEVICE", {0, 1, 0, 0, 0, 0xA1}),
      In("SMART READ DATA", Smart(0xD0)),
      In("SMART READ DATA, sector number 1", Smart(0xD0, 1, 1)),
      In("SMART READ THRESHOLDS", Smart(0xD1, 1, 1)),
      None("SMART RETURN STATUS", Smart(0xDA, 0)),
      None("SMART RETURN STATUS, count and sector number 1", Smart(0xDA, 1, 1)),
      None("CHECK POWER MODE", NonDataCommand(kCheckPowerMode)),
      In("READ LOG EXT of the log directory", Log(0x00, 0), Regs{}),
      In("READ LOG EXT of the supported device statistics pages", Log(0x04, 0x00), Regs{}),
      In("READ LOG EXT of the general statistics", Log(0x04, 0x01), Regs{}),
      In("READ LOG EXT of the temperature statistics", Log(0x04, 0x05), Regs{}),
  };
}

std::vector<NamedAta> RefusedAta() {
  return {
      None("IDENTIFY DEVICE without data", {0, 1, 1, 0, 0, 0xEC}),
      In("IDENTIFY DEVICE of two blocks", {0, 1, 1, 0, 0, 0xEC}, std::nullopt, 2),
      In("IDENTIFY DEVICE as a 48-bit command", {0, 1, 1, 0, 0, 0xEC}, Regs{}),
      None("SMART ENABLE OPERATIONS", Smart(0xD8, 0)),
      None("SMART DISABLE OPERATIONS", Smart(0xD9, 0)),
      None("SMART ATTRIBUTE AUTOSAVE on", Smart(0xD2, 0xF1)),
      None("SMART SAVE ATTRIBUTE VALUES", Smart(0xD3, 0)),
      None("SMART EXECUTE OFF-LINE IMMEDIATE, an extended self-test", Smart(0xD4, 0, 0x02)),
      In("SMART READ LOG of the SCT status", Smart(0xD5, 1, 0xE0)),
      In("SMART WRITE LOG of the SCT command log", Smart(0xD6, 1, 0xE0)),
      None("SMART READ DATA without data", Smart(0xD0)),
      In("SMART READ DATA of no block", Smart(0xD0), std::nullopt, 0),
      In("SMART READ DATA of two blocks", Smart(0xD0, 2), std::nullopt, 2),
      In("SMART READ DATA with count 0", Smart(0xD0, 0)),
      In("SMART READ DATA with sector number 2", Smart(0xD0, 1, 2)),
      In("SMART READ DATA without the signature", {0xD0, 1, 0, 0, 0xC2, kSmart}),
      In("SMART READ DATA as a 48-bit command", Smart(0xD0), Regs{}),
      In("SMART RETURN STATUS with a block of data", Smart(0xDA)),
      None("SMART RETURN STATUS with count 2", Smart(0xDA, 2)),
      None("SMART RETURN STATUS as a 48-bit command", Smart(0xDA, 0), Regs{}),
      In("CHECK POWER MODE with a block of data", NonDataCommand(kCheckPowerMode)),
      None("CHECK POWER MODE with a count", {0, 1, 0, 0, 0, kCheckPowerMode}),
      None("CHECK POWER MODE as a 48-bit command", NonDataCommand(kCheckPowerMode), Regs{}),
      None("STANDBY IMMEDIATE", NonDataCommand(0xE0)),
      None("SLEEP", NonDataCommand(0xE6)),
      None("SET FEATURES enabling the write cache", {0x02, 0, 0, 0, 0, 0xEF}),
      None("SECURITY FREEZE LOCK", NonDataCommand(0xF5)),
      In("READ LOG EXT of the SCT status", Log(0xE0, 0), Regs{}),
      In("READ LOG EXT of the SCT data transfer log", Log(0xE1, 0), Regs{}),
      In("READ LOG EXT of the statistics' page 2", Log(0x04, 0x02), Regs{}),
      In("READ LOG EXT of page 105h of the statistics", Log(0x04, 0x05), Regs{0, 0, 0, 1, 0, 0}),
      In("READ LOG EXT with an earlier count", Log(0x04, 0x01), Regs{0, 1, 0, 0, 0, 0}),
      In("READ LOG EXT of two pages", Log(0x04, 0x01, kReadLogExt, 2), Regs{}, 2),
      In("READ LOG EXT as a 28-bit command", Log(0x04, 0x01)),
      None("READ LOG EXT without data", Log(0x04, 0x01), Regs{}),
      In("READ LOG DMA EXT of the general statistics", Log(0x04, 0x01, 0x47), Regs{}),
      In("WRITE LOG EXT of the SCT command log", Log(0xE0, 0, 0x3F), Regs{}),
      In("WRITE LOG DMA EXT of the SCT command log", Log(0xE0, 0, 0x57), Regs{}),
  };
}

std::vector<NamedNvme> AdmittedNvme() {
  constexpr std::uint32_t kDrive = NvmeAdminCommand::kDriveNamespace;
  return {
      Nvme("Identify Controller", 0x06, 0, {1, 0, 0, 0, 0, 0}, 4096),
      Nvme("Identify Namespace", 0x06, kDrive, {0, 0, 0, 0, 0, 0}, 4096),
      GetLogPage("Get Log Page of the SMART / Health log", kSmartLog),
  };
}

std::vector<NamedNvme> RefusedNvme() {
  constexpr std::uint32_t kDrive = NvmeAdminCommand::kDriveNamespace;
  return {
      Nvme("Identify of the active namespace list", 0x06, 0, {2, 0, 0, 0, 0, 0}, 4096),
      Nvme("Identify Controller cut short", 0x06, 0, {1, 0, 0, 0, 0, 0}, 512),
      GetLogPage("Get Log Page of the SMART / Health log clearing its event", kSmartLog & ~kRetainEvent),
      GetLogPage("Get Log Page of the SMART / Health log with a log specific field", kSmartLog | 0x0100),
      GetLogPage("Get Log Page of the SMART / Health log, 4096 bytes", 0x03FF8002, 4096),
      GetLogPage("Get Log Page of the SMART / Health log, 512 bytes said as 4096", 0x03FF8002),
      GetLogPage("Get Log Page of the SMART / Health log, 4 bytes asked", 0x00008002, 4),
      GetLogPage("Get Log Page of the SMART / Health log of a namespace", kSmartLog, 512, 1),
      GetLogPage("Get Log Page of the SMART / Health log of the drive's namespace", kSmartLog, 512, kDrive),
      GetLogPage("Get Log Page of the SMART / Health log with upper dwords", kSmartLog, 512, kController, {1, 0, 0, 0, 0}),
      GetLogPage("Get Log Page of the SMART / Health log from an offset", kSmartLog, 512, kController, {0, 512, 0, 0, 0}),
      GetLogPage("Get Log Page of the SMART / Health log with a UUID index", kSmartLog, 512, kController, {0, 0, 0, 1, 0}),
      GetLogPage("Get Log Page of the error information", 0x007F0001),
      GetLogPage("Get Log Page of the firmware slots", 0x007F0003),
      GetLogPage("Get Log Page of the host-initiated telemetry, creating it", 0x007F0107),
      GetLogPage("Get Log Page of the persistent event log, establishing its context", 0x007F010D),
      GetLogPage("Get Log Page of a vendor log", 0x007F00C0),
      Nvme("Get Features of the volatile write cache", 0x0A, 0, {0x06, 0, 0, 0, 0, 0}, 0),
      Nvme("Set Features disabling the volatile write cache", 0x09, 0, {0x06, 0, 0, 0, 0, 0}, 0),
      Nvme("Format NVM", 0x80, 1, {0, 0, 0, 0, 0, 0}, 0),
      Nvme("Sanitize, block erase", 0x84, 0, {0x02, 0, 0, 0, 0, 0}, 0),
      Nvme("Firmware Commit", 0x10, 0, {0x09, 0, 0, 0, 0, 0}, 0),
      Nvme("Firmware Image Download", 0x11, 0, {0x3FF, 0, 0, 0, 0, 0}, 4096),
      Nvme("Namespace Management, delete", 0x0D, 1, {0x01, 0, 0, 0, 0, 0}, 0),
      Nvme("Device Self-test", 0x14, kController, {0x01, 0, 0, 0, 0, 0}, 0),
      Nvme("Security Send", 0x81, 0, {0, 0, 0, 0, 0, 0}, 512),
      Nvme("a vendor admin command", 0xC0, 0, {0, 0, 0, 0, 0, 0}, 4096),
  };
}

}  // namespace tolvex::command_tables
