#include "storage/simulated/simulated_storage.h"

#include <algorithm>
#include <cstring>

namespace tolvex {

namespace {

constexpr std::string_view kPrefix = "\\\\.\\PHYSICALDRIVE";

// The drive index a path names, or -1.
int ParseIndex(const std::string& path) {
  if (path.size() <= kPrefix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  int index = 0;
  for (std::size_t i = kPrefix.size(); i < path.size(); ++i) {
    if (path[i] < '0' || path[i] > '9' || index > 100000000) return -1;
    index = index * 10 + (path[i] - '0');
  }
  return index;
}

}  // namespace

DeviceHandle SimulatedStorage::CreateFileA(const std::string& path, std::uint32_t access,
                                           std::uint32_t share, std::uint32_t disposition,
                                           std::uint32_t flags) {
  return Open(path, false, access, share, disposition, flags);
}

DeviceHandle SimulatedStorage::CreateFileW(const std::u16string& path, std::uint32_t access,
                                           std::uint32_t share, std::uint32_t disposition,
                                           std::uint32_t flags) {
  std::string narrow;
  for (char16_t c : path) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return Open(narrow, true, access, share, disposition, flags);
}

DeviceHandle SimulatedStorage::Open(const std::string& path, bool wide, std::uint32_t access,
                                    std::uint32_t share, std::uint32_t disposition,
                                    std::uint32_t flags) {
  if (duringOpen) duringOpen(wide);
  const int index = ParseIndex(path);
  DeviceHandle result = kInvalidHandle;
  const auto drive = drives_.find(index);
  if (drive == drives_.end()) {
    lastError_ = ERROR_FILE_NOT_FOUND;
  } else if (drive->second.openError != 0) {
    lastError_ = drive->second.openError;
  } else {
    result = nextHandle_++;
    handles_[result] = index;
  }
  opens_.push_back({path, wide, access, share, disposition, flags, result});
  return result;
}

bool SimulatedStorage::Answer(const IoAnswer& answer, void* out, std::uint32_t outLength,
                              std::uint32_t* bytesReturned) {
  if (!answer.ok || answer.error != 0) lastError_ = answer.error;
  if (!answer.ok) {
    *bytesReturned = 0;
    return false;
  }
  const auto copied = static_cast<std::uint32_t>(std::min<std::size_t>(answer.output.size(), outLength));
  if (copied > 0) std::memcpy(out, answer.output.data(), copied);
  *bytesReturned = answer.bytesReturned.value_or(copied);
  return true;
}

bool SimulatedStorage::AnswerPassThrough(const Drive& drive, const void* in, std::uint32_t inLength,
                                         void* out, std::uint32_t outLength,
                                         std::uint32_t* bytesReturned) {
  *bytesReturned = 0;
  SCSI_PASS_THROUGH head{};
  if (inLength < sizeof head || outLength < sizeof head) {
    lastError_ = ERROR_INVALID_PARAMETER;
    return false;
  }
  std::memcpy(&head, in, sizeof head);
  const auto answer = drive.passThrough.find(head.Cdb[0]);
  if (answer == drive.passThrough.end()) {
    lastError_ = drive.unsupportedError;
    return false;
  }
  const PassThroughAnswer& a = answer->second;
  if (!a.ok || a.error != 0) lastError_ = a.error;
  if (!a.ok) return false;
  auto* bytes = static_cast<std::uint8_t*>(out);
  const std::size_t room = head.DataBufferOffset < outLength ? outLength - head.DataBufferOffset : 0;
  const std::size_t n = std::min({a.data.size(), room, static_cast<std::size_t>(head.DataTransferLength)});
  if (n > 0) std::memcpy(bytes + head.DataBufferOffset, a.data.data(), n);
  head.ScsiStatus = a.scsiStatus;
  head.DataTransferLength = static_cast<std::uint32_t>(n);
  std::memcpy(out, &head, sizeof head);
  *bytesReturned = static_cast<std::uint32_t>(head.DataBufferOffset + n);
  return true;
}

bool SimulatedStorage::DeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                       std::uint32_t inLength, void* out, std::uint32_t outLength,
                                       std::uint32_t* bytesReturned) {
  const auto* inBytes = static_cast<const std::uint8_t*>(in);
  requests_.push_back({handle, controlCode,
                       in ? std::vector<std::uint8_t>(inBytes, inBytes + inLength) : std::vector<std::uint8_t>{},
                       inLength, outLength});
  if (duringRequest) duringRequest(controlCode);
  *bytesReturned = 0;
  const auto open = handles_.find(handle);
  if (open == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const Drive& drive = drives_.at(open->second);
  const std::optional<IoAnswer>* scripted = nullptr;
  switch (controlCode) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: scripted = &drive.geometry; break;
    case IOCTL_STORAGE_QUERY_PROPERTY: scripted = &drive.descriptor; break;
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: scripted = &drive.deviceNumber; break;
    case SMART_RCV_DRIVE_DATA: scripted = &drive.smart; break;
    case IOCTL_SCSI_PASS_THROUGH:
      return AnswerPassThrough(drive, in, inLength, out, outLength, bytesReturned);
    default: break;
  }
  if (scripted == nullptr || !scripted->has_value()) {
    lastError_ = drive.unsupportedError;
    return false;
  }
  return Answer(**scripted, out, outLength, bytesReturned);
}

bool SimulatedStorage::CloseHandle(DeviceHandle handle) {
  const auto open = handles_.find(handle);
  if (open == handles_.end()) {
    lastError_ = ERROR_INVALID_HANDLE;
    return false;
  }
  const bool fails = drives_.at(open->second).closeFails;
  handles_.erase(open);
  ++closed_;
  if (fails) lastError_ = ERROR_INVALID_HANDLE;
  return !fails;
}

std::uint32_t SimulatedStorage::FormatMessageA(std::uint32_t, std::uint32_t messageId, std::uint32_t,
                                               char* buffer, std::uint32_t size) {
  const auto text = messages_.find(messageId);
  if (text == messages_.end() || text->second.size() + 1 > size) return 0;
  std::memcpy(buffer, text->second.c_str(), text->second.size() + 1);
  return static_cast<std::uint32_t>(text->second.size());
}

std::vector<SimulatedStorage::Request> SimulatedStorage::RequestsFor(std::uint32_t controlCode) const {
  std::vector<Request> matching;
  for (const auto& r : requests_)
    if (r.controlCode == controlCode) matching.push_back(r);
  return matching;
}

std::vector<int> SimulatedStorage::OpenedIndexes() const {
  std::vector<int> indexes;
  for (const auto& o : opens_) indexes.push_back(ParseIndex(o.path));
  return indexes;
}

void SimulatedStorage::ClearRecords() {
  requests_.clear();
  opens_.clear();
  closed_ = 0;
}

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

DISK_GEOMETRY Geometry(std::int64_t cylinders, std::int32_t tracks, std::int32_t sectors,
                       std::int32_t bytesPerSector) {
  DISK_GEOMETRY g{};
  g.Cylinders = cylinders;
  g.MediaType = FixedMedia;
  g.TracksPerCylinder = tracks;
  g.SectorsPerTrack = sectors;
  g.BytesPerSector = bytesPerSector;
  return g;
}

SimulatedStorage::IoAnswer GeometryAnswer(const DISK_GEOMETRY& geometry) {
  return {true, 0, Bytes(geometry), std::nullopt};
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
                                 const DISK_GEOMETRY& geometry) {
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
                                 const DISK_GEOMETRY& geometry) {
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
