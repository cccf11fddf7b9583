#include "testing/scripted_drives.h"

#include <cstring>

namespace tolvex {

namespace sim {

namespace {
template <typename Record>
std::vector<std::uint8_t> Bytes(const Record& record) {
  std::vector<std::uint8_t> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

void PutPadded(std::vector<std::uint8_t>& data, std::size_t offset, std::size_t length,
               const std::string& text) {
  for (std::size_t i = 0; i < length; ++i)
    data[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}
}  // namespace

tolvex::Geometry Geometry(std::int64_t cylinders, std::int32_t tracks, std::int32_t sectors,
                          std::int32_t bytesPerSector) {
  return {cylinders, FixedMedia, tracks, sectors, bytesPerSector};
}

SimulatedStorage::IoAnswer GeometryAnswer(const tolvex::Geometry& geometry) {
  DISK_GEOMETRY g{};
  g.Cylinders = geometry.cylinders;
  g.MediaType = geometry.mediaType;
  g.TracksPerCylinder = geometry.tracksPerCylinder;
  g.SectorsPerTrack = geometry.sectorsPerTrack;
  g.BytesPerSector = geometry.bytesPerSector;
  return {true, 0, Bytes(g), std::nullopt};
}

std::vector<std::uint8_t> Descriptor(std::uint32_t busType, bool removable,
                                     std::optional<std::string> vendor,
                                     std::optional<std::string> product,
                                     std::optional<std::string> revision,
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

std::vector<std::uint8_t> IdentifyData(const std::string& model, const std::string& serial,
                                       const std::string& firmware) {
  std::vector<std::uint8_t> data(512, 0);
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

SimulatedStorage::IoAnswer SmartAnswer(const std::vector<std::uint8_t>& identify) {
  std::vector<std::uint8_t> out(16, 0);
  out[0] = 0x00;
  out[1] = 0x02;  // cBufferSize 512
  out.insert(out.end(), identify.begin(), identify.end());
  return {true, 0, out, std::nullopt};
}

std::vector<std::uint8_t> InquiryData(const std::string& vendor, const std::string& product,
                                      const std::string& revision) {
  std::vector<std::uint8_t> data(36, 0);
  data[2] = 0x06;  // SPC-4
  data[3] = 0x02;
  data[4] = 31;  // additional length
  PutPadded(data, 8, 8, vendor);
  PutPadded(data, 16, 16, product);
  PutPadded(data, 32, 4, revision);
  return data;
}

SimulatedStorage::IoAnswer DeviceNumberAnswer(std::uint32_t number) {
  STORAGE_DEVICE_NUMBER n{FILE_DEVICE_DISK, number, 0};
  return {true, 0, Bytes(n), std::nullopt};
}

SimulatedStorage::Drive SataDisk(const std::string& model, const std::string& serial,
                                 const std::string& firmware, std::uint32_t number,
                                 const tolvex::Geometry& geometry) {
  SimulatedStorage::Drive d;
  d.geometry = GeometryAnswer(geometry);
  d.descriptor = SimulatedStorage::IoAnswer{
      true, 0, Descriptor(BusTypeSata, false, std::nullopt, model, firmware, serial), std::nullopt};
  d.deviceNumber = DeviceNumberAnswer(number);
  const auto identify = IdentifyData(model, serial, firmware);
  d.smart = SmartAnswer(identify);
  d.passThrough[0xA1] = {true, 0, identify, 0};
  std::string vendor = "ATA", product = model.substr(0, 16), revision = firmware.substr(0, 4);
  d.passThrough[0x12] = {true, 0, InquiryData(vendor, product, revision), 0};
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
  d.passThrough[0x12] = {true, 0, InquiryData(vendor, product, revision), 0};
  // A bridge that does not translate ATA PASS-THROUGH fails it.
  d.passThrough[0xA1] = SimulatedStorage::PassThroughAnswer::Fail(ERROR_INVALID_FUNCTION);
  return d;
}

}  // namespace sim
}  // namespace tolvex
