#include "testing/health_drives.h"

#include <cstdio>
#include <numeric>

#include "testing/scripted_drives.h"

namespace tolvex::health_drives {

namespace {

// ATA PASS-THROUGH (16) byte 1: non-data (3 << 1), PIO data-in (4 << 1), EXTEND; byte 2: CK_COND
// alone, or T_DIR | BYT_BLOK | T_LENGTH in the count.
constexpr std::uint8_t kNonData = 0x06, kPioIn = 0x08, kExtend = 0x01, kCkCond = 0x20, kIn = 0x0E;

AtaCommand Ata(AtaRegisters registers, AtaProtocol protocol, bool extended = false) {
  AtaCommand command;
  command.registers = registers;
  if (extended) command.previous = AtaRegisters{};
  command.protocol = protocol;
  command.dataBlocks = protocol == AtaProtocol::PioDataIn ? 1 : 0;
  return command;
}

Bytes Key(const ScsiCommand& c) { return SimulatedDrives::KeyOf(c); }
Bytes Key(const AtaCommand& c) { return SimulatedDrives::KeyOf(c); }

using sim::AtaGood;
using sim::Good;
ScsiResult WithSense(Bytes sense) { return sim::CheckCondition(std::move(sense)); }

void Checksum(Bytes& structure) {
  const unsigned sum = std::accumulate(structure.begin(), structure.end() - 1, 0u);
  structure[511] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

void PutLittle(Bytes& data, std::size_t offset, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes StatisticsPage(std::uint8_t page) {
  Bytes data(512, 0);
  data[0] = 0x01;  // revision 1
  data[2] = page;
  return data;
}
void Statistic(Bytes& page, std::size_t offset, std::uint64_t value) {
  PutLittle(page, offset, value, 7);
  page[offset + 7] = 0xC0;  // supported, valid
}

Bytes LogPage(std::uint8_t code, const std::vector<std::pair<std::uint16_t, Bytes>>& parameters) {
  Bytes page{code, 0, 0, 0};
  for (const auto& [parameter, value] : parameters) {
    page.insert(page.end(), {static_cast<std::uint8_t>(parameter >> 8), static_cast<std::uint8_t>(parameter), 0x03,
                             static_cast<std::uint8_t>(value.size())});
    page.insert(page.end(), value.begin(), value.end());
  }
  const std::size_t length = page.size() - 4;
  page[2] = static_cast<std::uint8_t>(length >> 8);
  page[3] = static_cast<std::uint8_t>(length);
  return page;
}
Bytes Count32(std::uint32_t n) {
  return {static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
          static_cast<std::uint8_t>(n)};
}

std::optional<Bytes> Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

SimulatedDrives::Drive Disk(std::uint32_t bus, bool removable, const std::string& vendor, const std::string& product,
                            const std::string& serial) {
  SimulatedDrives::Drive d;
  d.geometry = GeometryAnswer{sim::Geometry(130, 255, 63, 512), true};
  Descriptor descriptor;
  descriptor.busType = bus;
  descriptor.removable = removable;
  descriptor.strings = {vendor.empty() ? std::nullopt : Text(vendor), Text(product), Text("1.0"), Text(serial)};
  d.descriptor = descriptor;
  return d;
}

// The SMART probe's IDENTIFY DEVICE and the translation's, with the drive's strings.
void AnswerIdentify(SimulatedDrives::Drive& d, const std::string& model, const std::string& serial, bool direct) {
  const Bytes identify = sim::IdentifyData(model, serial, "1.0");
  if (direct) d.ata[Key(Ata({0, 1, 1, 0, 0, 0xA0, 0xEC}, AtaProtocol::PioDataIn))] = AtaGood(identify);
  d.scsi[Key(ScsiCommand{{0xA1, kPioIn, kIn, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}, 512})] = Good(identify);
}

void AnswerInquiry(SimulatedDrives::Drive& d, const std::string& vendor, const std::string& product) {
  d.scsi[Key(ScsiCommand{{0x12, 0, 0, 0, 0xC0, 0}, 192})] = Good(sim::InquiryData(vendor, product, "1.0"));
}

// The ATA answers, on either road: `nonData` answers a non-data command with its registers,
// `dataIn` a read with its block; a refused SMART command gets `refused`.
template <typename Command, typename Result, typename NonData, typename DataIn>
void AnswerAta(std::map<Bytes, Result>& answers, const AtaHealth& h, Command checkPower, Command returnStatus,
               Command readData, Command readThresholds, Command (*readLog)(std::uint8_t, std::uint8_t),
               NonData nonData, DataIn dataIn, const Result& refused) {
  answers[Key(checkPower)] = nonData(h.powerMode, 0, 0);
  answers[Key(returnStatus)] = h.smartRefused ? refused : h.thresholdExceeded ? nonData(0, 0xF4, 0x2C) : nonData(0, 0x4F, 0xC2);
  answers[Key(readData)] = h.smartRefused ? refused : dataIn(SmartData(h.attributes));
  answers[Key(readThresholds)] = h.smartRefused ? refused : dataIn(SmartThresholds(h.attributes));
  if (!h.statisticsPowerOnHours && !h.statisticsPowerOnResets && !h.statisticsTemperature) return;
  Bytes list = StatisticsPage(0x00);
  list[8] = 3;
  list[9] = 0x00;
  list[10] = 0x01;
  list[11] = 0x05;
  answers[Key(readLog(0x04, 0x00))] = dataIn(list);
  Bytes general = StatisticsPage(0x01);
  if (h.statisticsPowerOnResets) Statistic(general, 8, *h.statisticsPowerOnResets);
  if (h.statisticsPowerOnHours) Statistic(general, 16, *h.statisticsPowerOnHours);
  answers[Key(readLog(0x04, 0x01))] = dataIn(general);
  Bytes temperature = StatisticsPage(0x05);
  if (h.statisticsTemperature) Statistic(temperature, 8, static_cast<std::uint8_t>(*h.statisticsTemperature));
  answers[Key(readLog(0x04, 0x05))] = dataIn(temperature);
}

std::string Hex(std::uint8_t b) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", b);
  return text;
}

bool IsIdentityRequest(const SimulatedDrives::Command& command) {
  if (const auto* ata = std::get_if<AtaCommand>(&command))
    return ata->registers.command == 0xEC || ata->registers.command == 0xA1;
  if (const auto* nvme = std::get_if<NvmeAdminCommand>(&command)) return nvme->opcode == 0x06;
  const auto& cdb = std::get<ScsiCommand>(command).cdb;
  return cdb.empty() || cdb[0] == 0x12 || cdb[0] == 0x9E || (cdb[0] == 0xA1 && cdb.size() == 12 && cdb[9] == 0xEC);
}

}  // namespace

AtaCommand AtaCheckPowerMode() { return Ata({0, 0, 0, 0, 0, 0xA0, 0xE5}, AtaProtocol::NonData); }
AtaCommand AtaReturnStatus() { return Ata({0xDA, 0, 0, 0x4F, 0xC2, 0xA0, 0xB0}, AtaProtocol::NonData); }
AtaCommand AtaReadData() { return Ata({0xD0, 1, 0, 0x4F, 0xC2, 0xA0, 0xB0}, AtaProtocol::PioDataIn); }
AtaCommand AtaReadThresholds() { return Ata({0xD1, 1, 0, 0x4F, 0xC2, 0xA0, 0xB0}, AtaProtocol::PioDataIn); }
AtaCommand AtaReadLog(std::uint8_t log, std::uint8_t page) {
  return Ata({0, 1, log, page, 0, 0xA0, 0x2F}, AtaProtocol::PioDataIn, true);
}

ScsiCommand SatCheckPowerMode() { return {{0x85, kNonData, kCkCond, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0}, 0}; }
ScsiCommand SatReturnStatus() {
  return {{0x85, kNonData, kCkCond, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}, 0};
}
ScsiCommand SatReadData() { return {{0x85, kPioIn, kIn, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}, 512}; }
ScsiCommand SatReadThresholds() {
  return {{0x85, kPioIn, kIn, 0, 0xD1, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}, 512};
}
ScsiCommand SatReadLog(std::uint8_t log, std::uint8_t page) {
  return {{0x85, kPioIn | kExtend, kIn, 0, 0, 0, 1, 0, log, 0, page, 0, 0, 0xA0, 0x2F, 0}, 512};
}
ScsiCommand RequestSense() { return {{0x03, 0, 0, 0, 252, 0}, 252}; }
ScsiCommand LogSense(std::uint8_t page) {
  return {{0x4D, 0, static_cast<std::uint8_t>(0x40 | page), 0, 0, 0, 0, 0, 252, 0}, 252};
}
NvmeAdminCommand SmartHealthLog() {
  NvmeAdminCommand c;
  c.opcode = 0x02;
  c.namespaceId = 0xFFFFFFFF;
  c.cdw = {0x007F8002, 0, 0, 0, 0, 0};
  c.dataLength = 512;
  return c;
}

Bytes SmartData(const std::vector<Attribute>& attributes) {
  Bytes data(512, 0);
  data[0] = 0x10;  // revision 16
  for (std::size_t slot = 0; slot < attributes.size() && slot < 30; ++slot) {
    const Attribute& a = attributes[slot];
    const std::size_t at = 2 + 12 * slot;
    data[at] = a.id;
    PutLittle(data, at + 1, a.flags, 2);
    data[at + 3] = a.value;
    data[at + 4] = a.worst;
    PutLittle(data, at + 5, a.raw, 6);
  }
  Checksum(data);
  return data;
}

Bytes SmartThresholds(const std::vector<Attribute>& attributes) {
  Bytes data(512, 0);
  data[0] = 0x10;
  for (std::size_t slot = 0; slot < attributes.size() && slot < 30; ++slot) {
    data[2 + 12 * slot] = attributes[slot].id;
    data[2 + 12 * slot + 1] = attributes[slot].threshold;
  }
  Checksum(data);
  return data;
}

Bytes AtaReturnSense(std::uint8_t count, std::uint8_t lbaMid, std::uint8_t lbaHigh, std::uint8_t status,
                     std::uint8_t error) {
  // RECOVERED ERROR, ATA PASS-THROUGH INFORMATION AVAILABLE, then the ATA Status Return descriptor.
  return {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 14,
          0x09, 0x0C, 0x00, error, 0, count, 0, 0, 0, lbaMid, 0, lbaHigh, 0xA0, status};
}

Bytes FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  return {0x70, 0, key, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, ascq, 0, 0, 0, 0};
}

Bytes NvmeSmartLog(const NvmeLog& log) {
  Bytes data(512, 0);
  data[0] = log.criticalWarning;
  PutLittle(data, 1, log.kelvin, 2);
  data[3] = log.spare;
  data[4] = log.spareThreshold;
  data[5] = log.used;
  PutLittle(data, 32, log.unitsRead, 8);
  PutLittle(data, 40, log.unitsReadHigh, 8);
  PutLittle(data, 48, log.unitsWritten, 8);
  PutLittle(data, 112, log.powerCycles, 8);
  PutLittle(data, 128, log.powerOnHours, 8);
  PutLittle(data, 144, log.unsafeShutdowns, 8);
  PutLittle(data, 160, log.mediaErrors, 8);
  return data;
}

SimulatedDrives::Drive SataDisk(const std::string& model, const std::string& serial, std::uint32_t number,
                                const AtaHealth& health) {
  SimulatedDrives::Drive d = Disk(BusTypeSata, false, "", model, serial);
  d.deviceNumber = number;
  AnswerIdentify(d, model, serial, true);
  AnswerInquiry(d, "ATA", model.substr(0, 16));
  AtaResult aborted;
  aborted.category = CommandCategory::Sense;  // the drive aborted it
  AnswerAta(
      d.ata, health, AtaCheckPowerMode(), AtaReturnStatus(), AtaReadData(), AtaReadThresholds(), &AtaReadLog,
      [](std::uint8_t count, std::uint8_t mid, std::uint8_t high) {
        return AtaGood({}, AtaRegisters{0, count, 0, mid, high, 0xA0, 0x50});
      },
      [](Bytes data) { return AtaGood(std::move(data)); }, aborted);
  return d;
}

SimulatedDrives::Drive UsbSatDisk(const std::string& model, const std::string& serial, const AtaHealth& health) {
  SimulatedDrives::Drive d = Disk(BusTypeUsb, false, "Bridge", model, serial);
  d.deviceNumber = 1;
  AnswerIdentify(d, model, serial, false);
  AnswerAta(
      d.scsi, health, SatCheckPowerMode(), SatReturnStatus(), SatReadData(), SatReadThresholds(), &SatReadLog,
      [](std::uint8_t count, std::uint8_t mid, std::uint8_t high) { return WithSense(AtaReturnSense(count, mid, high)); },
      [](Bytes data) { return Good(std::move(data)); },
      WithSense(AtaReturnSense(0, 0x4F, 0xC2, 0x51, 0x04)));  // ERR, aborted
  return d;
}

SimulatedDrives::Drive SasDisk(const std::string& product, const std::string& serial, const ScsiHealth& health) {
  SimulatedDrives::Drive d = Disk(BusTypeSas, false, "SEAGIRT", product, serial);
  d.deviceNumber = 2;
  AnswerInquiry(d, "SEAGIRT", product);
  d.scsi[Key(RequestSense())] = Good(health.requestSense);
  Bytes supported{0x00, 0x00, 0x00, 0};
  std::vector<std::pair<std::uint8_t, Bytes>> pages;
  if (health.temperature || health.tripTemperature) {
    std::vector<std::pair<std::uint16_t, Bytes>> parameters;
    if (health.temperature) parameters.push_back({0x0000, {0, static_cast<std::uint8_t>(*health.temperature)}});
    if (health.tripTemperature) parameters.push_back({0x0001, {0, static_cast<std::uint8_t>(*health.tripTemperature)}});
    pages.push_back({0x0D, LogPage(0x0D, parameters)});
  }
  if (health.startStops || health.loadUnloads) {
    std::vector<std::pair<std::uint16_t, Bytes>> parameters{{0x0001, {'2', '0', '2', '1', '0', '7'}}};
    if (health.startStops) parameters.push_back({0x0004, Count32(*health.startStops)});
    if (health.loadUnloads) parameters.push_back({0x0006, Count32(*health.loadUnloads)});
    pages.push_back({0x0E, LogPage(0x0E, parameters)});
  }
  if (health.exceptionAsc)
    pages.push_back({0x2F, LogPage(0x2F, {{0x0000, {*health.exceptionAsc, 0x00, 38}}})});
  for (const auto& [code, page] : pages) supported.push_back(code);
  supported[3] = static_cast<std::uint8_t>(supported.size() - 4);
  if (health.logSenseRefused) {
    for (int page : {0x00, 0x0D, 0x0E, 0x2F})
      d.scsi[Key(LogSense(static_cast<std::uint8_t>(page)))] = WithSense(FixedSense(0x05, 0x24, 0x00));
    return d;
  }
  d.scsi[Key(LogSense(0x00))] = Good(supported);
  for (const auto& [code, page] : pages) d.scsi[Key(LogSense(code))] = Good(page);
  return d;
}

SimulatedDrives::Drive NvmeDrive(const std::string& model, const std::string& serial, const NvmeLog& log) {
  SimulatedDrives::Drive d = Disk(BusTypeNvme, false, "NVMe", model, serial);
  d.deviceNumber = 3;
  NvmeResult answer;
  answer.category = CommandCategory::Good;
  answer.data = NvmeSmartLog(log);
  d.nvme[SimulatedDrives::KeyOf(SmartHealthLog())] = answer;
  return d;
}

std::vector<SimulatedDrives::Command> HealthCommands(const SimulatedDrives& drives, std::int32_t index) {
  std::vector<SimulatedDrives::Command> commands;
  for (const SimulatedDrives::Sent& sent : drives.Commands()) {
    if (sent.drive != index) continue;
    if (IsIdentityRequest(sent.command))
      commands.clear();  // the health comes after the whole identity
    else
      commands.push_back(sent.command);
  }
  return commands;
}

std::string Describe(const SimulatedDrives::Command& command) {
  if (const auto* ata = std::get_if<AtaCommand>(&command)) {
    const AtaRegisters& r = ata->registers;
    std::string text = "ATA";
    for (std::uint8_t b : {r.features, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.command}) text += " " + Hex(b);
    text += ata->protocol == AtaProtocol::NonData ? " NonData" : " PioDataIn";
    if (ata->previous) text += " 48-bit";
    return text;
  }
  if (const auto* nvme = std::get_if<NvmeAdminCommand>(&command)) {
    char text[64];
    std::snprintf(text, sizeof text, "NVMe %02X nsid %08X cdw10 %08X", nvme->opcode,
                  static_cast<unsigned>(nvme->namespaceId), static_cast<unsigned>(nvme->cdw[0]));
    return text;
  }
  const ScsiCommand& scsi = std::get<ScsiCommand>(command);
  std::string text = "SCSI";
  for (std::uint8_t b : scsi.cdb) text += " " + Hex(b);
  return text + " in " + std::to_string(scsi.dataInLength);
}

std::vector<std::string> Describe(const std::vector<SimulatedDrives::Command>& commands) {
  std::vector<std::string> names;
  for (const auto& command : commands) names.push_back(Describe(command));
  return names;
}

}  // namespace tolvex::health_drives
