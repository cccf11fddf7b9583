// Commands of the typed drive interface for the allow-list tests: the reading commands the
// program sends (its identity and its health requests), and their near neighbours that must never
// reach a drive (a function that writes, a log that starts work, a shape the program never sends).
// Each is written out as the bytes and registers a drive would receive, not composed through
// protocol/, so that a wrong constant there shows as a test failure rather than moving both sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/commands.h"

namespace tolvex::command_tables {

struct NamedScsi {
  std::string name;
  std::vector<std::uint8_t> cdb;
  std::uint32_t dataInLength = 0;
};
struct NamedAta {
  std::string name;
  AtaCommand command;
};
struct NamedNvme {
  std::string name;
  NvmeAdminCommand command;
};

// SCSI CDBs, ATA PASS-THROUGH included.
std::vector<NamedScsi> RefusedScsi();
std::vector<NamedScsi> AdmittedScsi();
// ATA commands as Drives::Ata takes them.
std::vector<NamedAta> RefusedAta();
std::vector<NamedAta> AdmittedAta();
// NVMe admin commands.
std::vector<NamedNvme> RefusedNvme();
std::vector<NamedNvme> AdmittedNvme();

}  // namespace tolvex::command_tables
