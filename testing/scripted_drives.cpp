#include "testing/scripted_drives.h"

#include <algorithm>

#include "protocol/ata.h"
#include "protocol/nvme.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"

namespace tolvex {
namespace sim {

namespace {

void PutPadded(Bytes& data, std::size_t offset, std::size_t length, const std::string& text) {
  for (std::size_t i = 0; i < length; ++i)
    data[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

template <std::size_t N>
ScsiCommand ScsiOf(const std::array<std::uint8_t, N>& cdb, std::uint32_t dataInLength) {
  return {{cdb.begin(), cdb.end()}, dataInLength};
}

}  // namespace

tolvex::Geometry Geometry(std::int64_t cylinders, std::int32_t tracks, std::int32_t sectors,
                          std::int32_t bytesPerSector) {
  return {cylinders, kFixedMedia, tracks, sectors, bytesPerSector};
}

tolvex::GeometryAnswer GeometryAnswer(const tolvex::Geometry& geometry, bool complete) {
  return {geometry, complete};
}

tolvex::Descriptor Descriptor(std::uint32_t busType, bool removable, std::optional<std::string> vendor,
                              std::optional<std::string> product, std::optional<std::string> revision,
                              std::optional<std::string> serial) {
  tolvex::Descriptor d;
  d.busType = busType;
  d.removable = removable;
  const std::optional<std::string>* values[4] = {&vendor, &product, &revision, &serial};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!values[i]->has_value()) continue;
    const std::string& text = **values[i];
    d.strings[i] = Bytes(text.begin(), std::find(text.begin(), text.end(), '\0'));
  }
  return d;
}

Bytes IdentifyData(const std::string& model, const std::string& serial, const std::string& firmware) {
  Bytes data(ata::kIdentifySize, 0);
  data[0] = 0x40;  // general configuration: fixed device
  PutPadded(data, 20, 20, std::string(20 - std::min<std::size_t>(serial.size(), 20), ' ') + serial);
  PutPadded(data, 46, 8, firmware);
  PutPadded(data, 54, 40, model);
  // ATA strings put the first character of each pair in the word's upper byte.
  for (std::size_t offset : {std::size_t{20}, std::size_t{46}, std::size_t{54}}) {
    const std::size_t length = offset == 20 ? 20 : offset == 46 ? 8 : 40;
    for (std::size_t i = 0; i < length; i += 2) std::swap(data[offset + i], data[offset + i + 1]);
  }
  return data;
}

Bytes InquiryData(const std::string& vendor, const std::string& product, const std::string& revision) {
  Bytes data(scsi::kStandardInquirySize, 0);
  data[2] = 0x06;  // SPC-4
  data[3] = 0x02;
  data[4] = 31;  // additional length
  PutPadded(data, 8, 8, vendor);
  PutPadded(data, 16, 16, product);
  PutPadded(data, 32, 4, revision);
  return data;
}

Bytes VpdPageData(std::uint8_t page, const Bytes& body) {
  Bytes data(scsi::kVpdHeadSize + body.size(), 0);
  data[scsi::kVpdPageCode] = page;
  data[scsi::kVpdPageLength] = static_cast<std::uint8_t>(body.size() >> 8);
  data[scsi::kVpdPageLength + 1] = static_cast<std::uint8_t>(body.size());
  std::copy(body.begin(), body.end(), data.begin() + scsi::kVpdHeadSize);
  return data;
}

AtaCommand SmartIdentify(std::uint8_t driveNumber) {
  AtaCommand command;
  command.registers = {0, 1, 1, 0, 0, 0xA0, ata::kIdentifyDevice};
  command.protocol = AtaProtocol::PioDataIn;
  command.dataBlocks = 1;
  command.driveNumber = driveNumber;
  return command;
}

ScsiCommand SatIdentify() { return ScsiOf(sat::PioDataIn12(sat::IdentifyDevice()), ata::kIdentifySize); }
ScsiCommand Inquiry() { return ScsiOf(scsi::StandardInquiryCdb(192), 192); }
ScsiCommand VpdInquiry(std::uint8_t page) { return ScsiOf(scsi::VpdInquiryCdb(page, 255), 255); }
ScsiCommand ReadCapacity16() {
  constexpr auto kLength = static_cast<std::uint32_t>(scsi::kReadCapacity16Size);
  return ScsiOf(scsi::ReadCapacity16Cdb(kLength), kLength);
}
ScsiCommand ReadCapacity10() {
  return ScsiOf(scsi::ReadCapacity10Cdb(), static_cast<std::uint32_t>(scsi::kReadCapacity10Size));
}

NvmeAdminCommand NvmeIdentify(std::uint32_t cns) {
  NvmeAdminCommand command;
  command.opcode = nvme::kAdminIdentify;
  command.namespaceId = cns == nvme::kCnsController ? 0 : NvmeAdminCommand::kDriveNamespace;
  command.cdw[0] = cns;
  command.dataLength = nvme::kIdentifySize;
  return command;
}

ScsiResult Good(Bytes data) {
  ScsiResult result;
  result.category = CommandCategory::Good;
  result.transferred = static_cast<std::uint32_t>(data.size());
  result.data = std::move(data);
  return result;
}

ScsiResult CheckCondition(Bytes sense) {
  ScsiResult result;
  result.category = CommandCategory::Sense;
  result.status = 0x02;
  result.sense = std::move(sense);
  return result;
}

ScsiResult WithStatus(std::uint8_t status) {
  ScsiResult result;
  result.category = CommandCategory::Status;
  result.status = status;
  return result;
}

AtaResult AtaGood(Bytes data, std::optional<AtaRegisters> registers) {
  AtaResult result;
  result.category = CommandCategory::Good;
  result.registersOut = registers;
  result.data = std::move(data);
  return result;
}

NvmeResult NvmeGood(Bytes data) {
  NvmeResult result;
  result.category = CommandCategory::Good;
  result.data = std::move(data);
  return result;
}

void Answer(Drive& drive, const ScsiCommand& command, ScsiResult result) {
  drive.scsi[SimulatedDrives::KeyOf(command)] = std::move(result);
}
void Answer(Drive& drive, const AtaCommand& command, AtaResult result) {
  drive.ata[SimulatedDrives::KeyOf(command)] = std::move(result);
}
void Answer(Drive& drive, const NvmeAdminCommand& command, NvmeResult result) {
  drive.nvme[SimulatedDrives::KeyOf(command)] = std::move(result);
}
void Answer(Drive& drive, const ScsiCommand& command, Bytes data) { Answer(drive, command, Good(std::move(data))); }
void Answer(Drive& drive, const AtaCommand& command, Bytes data) { Answer(drive, command, AtaGood(std::move(data))); }
void Answer(Drive& drive, const NvmeAdminCommand& command, Bytes data) {
  Answer(drive, command, NvmeGood(std::move(data)));
}

void Fail(Drive& drive, const ScsiCommand& command, std::uint32_t code) {
  Answer(drive, command, Failed<ScsiResult>(code));
}
void Fail(Drive& drive, const AtaCommand& command, std::uint32_t code) {
  Answer(drive, command, Failed<AtaResult>(code));
}
void Fail(Drive& drive, const NvmeAdminCommand& command, std::uint32_t code) {
  Answer(drive, command, Failed<NvmeResult>(code));
}

void Forget(Drive& drive, const ScsiCommand& command) { drive.scsi.erase(SimulatedDrives::KeyOf(command)); }
void Forget(Drive& drive, const AtaCommand& command) { drive.ata.erase(SimulatedDrives::KeyOf(command)); }

void VpdPage(Drive& drive, std::uint8_t page, const Bytes& body) {
  Answer(drive, VpdInquiry(page), VpdPageData(page, body));
}

Drive OpenFails(std::uint32_t code) {
  Drive d;
  d.openError = code;
  return d;
}

Drive SataDisk(const std::string& model, const std::string& serial, const std::string& firmware,
               std::uint32_t number, const tolvex::Geometry& geometry) {
  Drive d;
  d.geometry = GeometryAnswer(geometry);
  d.descriptor = Descriptor(BusTypeSata, false, std::nullopt, model, firmware, serial);
  d.deviceNumber = number;
  const Bytes identify = IdentifyData(model, serial, firmware);
  Answer(d, SmartIdentify(), identify);
  Answer(d, SatIdentify(), identify);
  Answer(d, Inquiry(), InquiryData("ATA", model.substr(0, 16), firmware.substr(0, 4)));
  return d;
}

Drive UsbDrive(bool removable, const std::string& vendor, const std::string& product, const std::string& revision,
               const std::string& serial, const tolvex::Geometry& geometry) {
  Drive d;
  d.geometry = GeometryAnswer(geometry);
  d.descriptor = Descriptor(BusTypeUsb, removable, vendor, product, revision, serial);
  d.deviceNumber = 1;
  Answer(d, Inquiry(), InquiryData(vendor, product, revision));
  Fail(d, SatIdentify(), ERROR_INVALID_FUNCTION);
  return d;
}

}  // namespace sim
}  // namespace tolvex
