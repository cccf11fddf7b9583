#include "backends/win32/records/testing/scripted_records.h"

#include <cstring>

namespace tolvex {
namespace records_sim {

namespace {
template <typename Record>
std::vector<std::uint8_t> Bytes(const Record& record) {
  std::vector<std::uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}
}  // namespace

SimulatedStorage::IoAnswer GeometryAnswer(const tolvex::Geometry& geometry) {
  DISK_GEOMETRY g{};
  g.Cylinders = geometry.cylinders;
  g.MediaType = geometry.mediaType;
  g.TracksPerCylinder = geometry.tracksPerCylinder;
  g.SectorsPerTrack = geometry.sectorsPerTrack;
  g.BytesPerSector = geometry.bytesPerSector;
  return {true, 0, Bytes(g), std::nullopt};
}

std::vector<std::uint8_t> Descriptor(std::uint32_t busType, bool removable, std::optional<std::string> vendor,
                                     std::optional<std::string> product, std::optional<std::string> revision,
                                     std::optional<std::string> serial) {
  STORAGE_DEVICE_DESCRIPTOR d{};
  d.Version = sizeof d;
  d.RemovableMedia = removable ? 1 : 0;
  d.BusType = busType;
  std::vector<std::uint8_t> strings;
  std::uint32_t* offsets[4] = {&d.VendorIdOffset, &d.ProductIdOffset, &d.ProductRevisionOffset,
                               &d.SerialNumberOffset};
  const std::optional<std::string>* values[4] = {&vendor, &product, &revision, &serial};
  for (int i = 0; i < 4; ++i) {
    if (!values[i]->has_value()) continue;
    *offsets[i] = static_cast<std::uint32_t>(sizeof d + strings.size());
    strings.insert(strings.end(), (*values[i])->begin(), (*values[i])->end());
    strings.push_back(0);
  }
  d.Size = static_cast<std::uint32_t>(sizeof d + strings.size());
  std::vector<std::uint8_t> bytes(sizeof d + strings.size());
  std::memcpy(bytes.data(), &d, sizeof d);
  if (!strings.empty()) std::memcpy(bytes.data() + sizeof d, strings.data(), strings.size());
  return bytes;
}

SimulatedStorage::IoAnswer SmartAnswer(const std::vector<std::uint8_t>& identify) {
  std::vector<std::uint8_t> out(16, 0);
  out[0] = 0x00;
  out[1] = 0x02;  // cBufferSize 512
  out.insert(out.end(), identify.begin(), identify.end());
  return {true, 0, out, std::nullopt};
}

SimulatedStorage::IoAnswer DeviceNumberAnswer(std::uint32_t number) {
  STORAGE_DEVICE_NUMBER n{FILE_DEVICE_DISK, number, 0};
  return {true, 0, Bytes(n), std::nullopt};
}

SimulatedStorage::Drive SataDisk(const std::string& model, const std::string& serial, const std::string& firmware,
                                 std::uint32_t number, const tolvex::Geometry& geometry) {
  SimulatedStorage::Drive d;
  d.geometry = GeometryAnswer(geometry);
  d.descriptor = SimulatedStorage::IoAnswer{
      true, 0, Descriptor(BusTypeSata, false, std::nullopt, model, firmware, serial), std::nullopt};
  d.deviceNumber = DeviceNumberAnswer(number);
  const auto identify = sim::IdentifyData(model, serial, firmware);
  d.smart = SmartAnswer(identify);
  d.passThrough[0xA1] = {true, 0, identify, 0};
  std::string vendor = "ATA", product = model.substr(0, 16), revision = firmware.substr(0, 4);
  d.passThrough[0x12] = {true, 0, sim::InquiryData(vendor, product, revision), 0};
  return d;
}

SimulatedStorage::Drive UsbDrive(bool removable, const std::string& vendor, const std::string& product,
                                 const std::string& revision, const std::string& serial,
                                 const tolvex::Geometry& geometry) {
  SimulatedStorage::Drive d;
  d.geometry = GeometryAnswer(geometry);
  d.descriptor = SimulatedStorage::IoAnswer{
      true, 0, Descriptor(BusTypeUsb, removable, vendor, product, revision, serial), std::nullopt};
  d.deviceNumber = DeviceNumberAnswer(1);
  d.passThrough[0x12] = {true, 0, sim::InquiryData(vendor, product, revision), 0};
  // A bridge that does not translate ATA PASS-THROUGH fails it.
  d.passThrough[0xA1] = SimulatedStorage::PassThroughAnswer::Fail(ERROR_INVALID_FUNCTION);
  return d;
}

}  // namespace records_sim
}  // namespace tolvex
