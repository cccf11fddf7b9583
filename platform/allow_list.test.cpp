#include "platform/allow_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "protocol/nvme_log.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"
#include "protocol/scsi_log.h"
#include "protocol/sense.h"
#include "testing/command_tables.h"

namespace tolvex {
namespace {

using command_tables::NamedAta;
using command_tables::NamedNvme;
using command_tables::NamedScsi;

bool Admits(const std::vector<std::uint8_t>& cdb) { return IsReadingCommand(cdb); }

const NamedScsi& Scsi(const std::string& name) {
  static const auto admitted = command_tables::AdmittedScsi();
  const auto found = std::find_if(admitted.begin(), admitted.end(), [&](const NamedScsi& c) { return c.name == name; });
  if (found == admitted.end()) throw std::out_of_range(name);
  return *found;
}
const NamedAta& Ata(const std::string& name) {
  static const auto admitted = command_tables::AdmittedAta();
  const auto found = std::find_if(admitted.begin(), admitted.end(), [&](const NamedAta& c) { return c.name == name; });
  if (found == admitted.end()) throw std::out_of_range(name);
  return *found;
}

TEST(AllowList, TheTablesOfEachInterface) {
  for (const NamedScsi& c : command_tables::AdmittedScsi()) EXPECT_TRUE(Admits(c.cdb)) << c.name;
  for (const NamedScsi& c : command_tables::RefusedScsi()) EXPECT_FALSE(Admits(c.cdb)) << c.name;
  for (const NamedAta& c : command_tables::AdmittedAta()) EXPECT_TRUE(IsReadingAtaCommand(c.command)) << c.name;
  for (const NamedAta& c : command_tables::RefusedAta()) EXPECT_FALSE(IsReadingAtaCommand(c.command)) << c.name;
  for (const NamedNvme& c : command_tables::AdmittedNvme()) EXPECT_TRUE(IsReadingNvmeCommand(c.command)) << c.name;
  for (const NamedNvme& c : command_tables::RefusedNvme()) EXPECT_FALSE(IsReadingNvmeCommand(c.command)) << c.name;
}

// What the program composes through protocol/ is what the tables admit, byte for byte.
TEST(AllowList, TheComposedCommandsAreTheAdmittedOnes) {
  auto bytes = [](const auto& cdb) { return std::vector<std::uint8_t>(cdb.begin(), cdb.end()); };
  auto withDeviceA0 = [](std::vector<std::uint8_t> cdb) {
    cdb[cdb.size() == 16 ? sat::cdb16::kDevice : sat::cdb12::kDevice] = 0xA0;
    return cdb;
  };
  EXPECT_EQ(bytes(scsi::ReadCapacity10Cdb()), Scsi("READ CAPACITY (10)").cdb);
  EXPECT_EQ(bytes(sat::PioDataIn16(sat::SmartReadData())), Scsi("SMART READ DATA through ATA PASS-THROUGH (16)").cdb);
  EXPECT_EQ(bytes(sat::PioDataIn12(sat::SmartReadThresholds())),
            Scsi("SMART READ THRESHOLDS through ATA PASS-THROUGH (12)").cdb);
  EXPECT_EQ(bytes(sat::NonData16(sat::SmartReturnStatus())),
            Scsi("SMART RETURN STATUS through ATA PASS-THROUGH (16)").cdb);
  EXPECT_EQ(bytes(sat::NonData12(sat::CheckPowerMode())), Scsi("CHECK POWER MODE through ATA PASS-THROUGH (12)").cdb);
  EXPECT_EQ(bytes(sat::PioDataIn16Extended(sat::ReadLogExt(0x04, 0x05), {})),
            Scsi("READ LOG EXT of the temperature statistics").cdb);
  EXPECT_EQ(bytes(scsi::LogSenseCdb(scsi::log_page::kInformationalExceptions, 256)),
            Scsi("LOG SENSE of the informational exceptions page").cdb);
  EXPECT_EQ(bytes(scsi::RequestSenseCdb(true, scsi::kMaximumSenseLength)),
            Scsi("REQUEST SENSE, descriptor format").cdb);
  // The CDBs a peer tool sends for the same reads (with device byte 0) are admitted too.
  const std::vector<std::uint8_t> peerThresholds{0x85, 0x08, 0x0E, 0, 0xD1, 0, 1, 0, 1, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0};
  EXPECT_TRUE(Admits(peerThresholds));
  EXPECT_EQ(withDeviceA0(peerThresholds), Scsi("SMART READ THRESHOLDS through ATA PASS-THROUGH (16), sector number 1").cdb);
  const auto logSense = Scsi("LOG SENSE of the supported pages").cdb;
  EXPECT_EQ(logSense, (std::vector<std::uint8_t>{0x4D, 0, 0x40, 0, 0, 0, 0, 0, 4, 0}));
  NvmeAdminCommand health;
  health.opcode = nvme::kAdminGetLogPage;
  health.namespaceId = nvme::kAllNamespaces;
  health.cdw[0] = nvme::GetLogPageDword10(nvme::kLogSmartHealth, nvme::kSmartHealthSize);
  health.dataLength = nvme::kSmartHealthSize;
  EXPECT_TRUE(IsReadingNvmeCommand(health));
  EXPECT_EQ(health.cdw[0], 0x007F8002u);
}

TEST(AllowList, EveryOtherOperationCodeIsRefused) {
  EXPECT_FALSE(IsReadingCommand({}));
  // Every operation code but the seven the program reads with is refused, in any length.
  for (int op = 0; op < 256; ++op) {
    if (op == 0x12 || op == 0x9E || op == 0xA1 || op == 0x85 || op == 0x4D || op == 0x03 || op == 0x25) continue;
    std::uint8_t cdb[16] = {static_cast<std::uint8_t>(op)};
    for (std::size_t length : {6u, 10u, 12u, 16u})
      EXPECT_FALSE(IsReadingCommand(std::span<const std::uint8_t>(cdb, length))) << op << " " << length;
  }
}

TEST(AllowList, LogSenseOfFourPagesAndTheirCumulativeValuesOnly) {
  auto cdb = Scsi("LOG SENSE of the temperature page").cdb;
  for (int control = 0; control < 4; ++control) {
    for (int page = 0; page < 64; ++page) {
      cdb[2] = static_cast<std::uint8_t>(control << 6 | page);
      const bool read = page == 0x00 || page == 0x0D || page == 0x0E || page == 0x2F;
      EXPECT_EQ(Admits(cdb), read && control == 1) << control << " " << page;
    }
  }
  // Of the four, subpage 0 alone, and neither SP nor PPC.
  cdb[2] = 0x4D;
  for (int value = 1; value < 256; ++value) {
    auto other = cdb;
    other[3] = static_cast<std::uint8_t>(value);
    EXPECT_FALSE(Admits(other)) << "subpage " << value;
    other = cdb;
    other[1] = static_cast<std::uint8_t>(value);
    EXPECT_FALSE(Admits(other)) << "byte 1 " << value;
  }
}

// Each SMART function through each road: the two reads with one block from the device, RETURN
// STATUS without data, nothing else whatever its shape.
TEST(AllowList, EverySmartFunctionButTheThreeReadsIsRefused) {
  for (int feature = 0; feature < 256; ++feature) {
    const auto f = static_cast<std::uint8_t>(feature);
    const bool read = f == 0xD0 || f == 0xD1, status = f == 0xDA;
    for (const char* name : {"SMART READ DATA through ATA PASS-THROUGH (16)", "SMART READ DATA through ATA PASS-THROUGH (12)"}) {
      auto cdb = Scsi(name).cdb;
      cdb[cdb.size() == 16 ? sat::cdb16::kFeatures : sat::cdb12::kFeatures] = f;
      EXPECT_EQ(Admits(cdb), read) << name << " " << feature;
    }
    for (const char* name :
         {"SMART RETURN STATUS through ATA PASS-THROUGH (16)", "SMART RETURN STATUS through ATA PASS-THROUGH (12)"}) {
      auto cdb = Scsi(name).cdb;
      cdb[cdb.size() == 16 ? sat::cdb16::kFeatures : sat::cdb12::kFeatures] = f;
      EXPECT_EQ(Admits(cdb), status) << name << " " << feature;
    }
    AtaCommand in = Ata("SMART READ DATA").command, none = Ata("SMART RETURN STATUS").command;
    in.registers.features = none.registers.features = f;
    EXPECT_EQ(IsReadingAtaCommand(in), read) << feature;
    EXPECT_EQ(IsReadingAtaCommand(none), status) << feature;
  }
}

// The command byte of each admitted shape: only its own command (and IDENTIFY, which any PIO
// data-in block admits) passes.
TEST(AllowList, EachAdmittedShapeCarriesOnlyItsOwnCommand) {
  const std::vector<std::pair<const char*, std::uint8_t>> shapes{
      {"SMART READ DATA through ATA PASS-THROUGH (16)", 0xB0},
      {"SMART RETURN STATUS through ATA PASS-THROUGH (12)", 0xB0},
      {"CHECK POWER MODE through ATA PASS-THROUGH (16)", 0xE5},
      {"CHECK POWER MODE through ATA PASS-THROUGH (12)", 0xE5},
      {"READ LOG EXT of the general statistics", 0x2F},
  };
  for (const auto& [name, own] : shapes) {
    auto cdb = Scsi(name).cdb;
    const bool dataIn = sat::ProtocolOf(cdb[1]) == sat::kProtocolPioDataIn;
    for (int command = 0; command < 256; ++command) {
      cdb[cdb.size() == 16 ? sat::cdb16::kCommand : sat::cdb12::kCommand] = static_cast<std::uint8_t>(command);
      const bool identify = dataIn && (command == 0xEC || command == 0xA1);
      EXPECT_EQ(Admits(cdb), command == own || identify) << name << " " << command;
    }
  }
  for (const char* name : {"SMART READ DATA", "SMART RETURN STATUS", "CHECK POWER MODE",
                           "READ LOG EXT of the general statistics"}) {
    AtaCommand c = Ata(name).command;
    const std::uint8_t own = c.registers.command;
    const bool identifyShape = c.protocol == AtaProtocol::PioDataIn && !c.previous;
    for (int command = 0; command < 256; ++command) {
      c.registers.command = static_cast<std::uint8_t>(command);
      const bool identify = identifyShape && (command == 0xEC || command == 0xA1);
      EXPECT_EQ(IsReadingAtaCommand(c), command == own || identify) << name << " " << command;
    }
  }
}

// Every protocol of ATA PASS-THROUGH, the resets among them: each admitted command passes with
// its own protocol alone.
TEST(AllowList, EachAdmittedPassThroughOnlyWithItsOwnProtocol) {
  for (const NamedScsi& admitted : command_tables::AdmittedScsi()) {
    if (admitted.cdb[0] != sat::kAtaPassThrough12 && admitted.cdb[0] != sat::kAtaPassThrough16) continue;
    const std::uint8_t own = sat::ProtocolOf(admitted.cdb[1]);
    for (int protocol = 0; protocol < 16; ++protocol) {
      auto cdb = admitted.cdb;
      cdb[1] = static_cast<std::uint8_t>((cdb[1] & ~0x1E) | protocol << 1);
      EXPECT_EQ(Admits(cdb), protocol == own) << admitted.name << " " << protocol;
    }
  }
}

TEST(AllowList, ReadLogExtOfTheDirectoryAndThreeStatisticsPagesOnly) {
  const auto sent = Scsi("READ LOG EXT of the general statistics").cdb;
  AtaCommand typed = Ata("READ LOG EXT of the general statistics").command;
  for (int log = 0; log < 256; ++log) {
    for (int page = 0; page < 256; ++page) {
      auto cdb = sent;
      cdb[sat::cdb16::kLbaLow] = static_cast<std::uint8_t>(log);
      cdb[sat::cdb16::kLbaMid] = static_cast<std::uint8_t>(page);
      typed.registers.lbaLow = static_cast<std::uint8_t>(log);
      typed.registers.lbaMid = static_cast<std::uint8_t>(page);
      const bool read = (log == 0x00 && page == 0) || (log == 0x04 && (page == 0 || page == 1 || page == 5));
      EXPECT_EQ(Admits(cdb), read) << log << " " << page;
      EXPECT_EQ(IsReadingAtaCommand(typed), read) << log << " " << page;
    }
  }
}

// Get Log Page: the one dword 10 of the whole SMART / Health log, a single bit away from it
// refused, and nothing in the other dwords or another namespace.
TEST(AllowList, GetLogPageOfTheSmartHealthLogExactly) {
  NvmeAdminCommand c;
  c.opcode = nvme::kAdminGetLogPage;
  c.namespaceId = nvme::kAllNamespaces;
  c.cdw[0] = 0x007F8002;
  c.dataLength = 512;
  ASSERT_TRUE(IsReadingNvmeCommand(c));
  for (std::size_t dword = 0; dword < c.cdw.size(); ++dword) {
    for (int bit = 0; bit < 32; ++bit) {
      NvmeAdminCommand other = c;
      other.cdw[dword] ^= 1u << bit;
      EXPECT_FALSE(IsReadingNvmeCommand(other)) << "dword " << 10 + dword << " bit " << bit;
    }
  }
  for (int bit = 0; bit < 32; ++bit) {
    NvmeAdminCommand other = c;
    other.namespaceId ^= 1u << bit;
    EXPECT_FALSE(IsReadingNvmeCommand(other)) << "namespace bit " << bit;
  }
  for (int opcode = 0; opcode < 256; ++opcode) {
    NvmeAdminCommand other = c;
    other.opcode = static_cast<std::uint8_t>(opcode);
    EXPECT_EQ(IsReadingNvmeCommand(other), opcode == 0x02) << opcode;
  }
}

}  // namespace
}  // namespace tolvex
