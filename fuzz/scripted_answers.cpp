#include "fuzz/scripted_answers.h"

#include <optional>
#include <string>

#include "backends/win32/records/testing/scripted_records.h"

namespace tolvex::fuzz {

namespace {

// Which record an answer is for: the built form differs per record.
enum class Record { Geometry, Descriptor, DeviceNumber, Smart };

std::optional<std::string> OptionalString(FuzzInput& in) {
  if (!in.Flag()) return std::nullopt;
  return in.String();
}

std::vector<std::uint8_t> Built(Record record, FuzzInput& in) {
  switch (record) {
    case Record::Geometry: {
      const auto cylinders = static_cast<std::int64_t>(in.U64());
      const auto tracks = static_cast<std::int32_t>(in.U32());
      const auto sectors = static_cast<std::int32_t>(in.U32());
      const auto bytes = static_cast<std::int32_t>(in.U32());
      auto geometry = sim::Geometry(cylinders, tracks, sectors, bytes);
      geometry.mediaType = in.U32();
      return records_sim::GeometryAnswer(geometry).output;
    }
    case Record::Descriptor: {
      const std::uint32_t busType = in.U32();
      const bool removable = in.Flag();
      auto vendor = OptionalString(in), product = OptionalString(in);
      auto revision = OptionalString(in), serial = OptionalString(in);
      return records_sim::Descriptor(busType, removable, vendor, product, revision, serial);
    }
    case Record::DeviceNumber:
      return records_sim::DeviceNumberAnswer(in.U32()).output;
    case Record::Smart: {
      const std::string model = in.String(), serial = in.String(), firmware = in.String();
      return records_sim::SmartAnswer(sim::IdentifyData(model, serial, firmware)).output;
    }
  }
  return {};
}

// One control code's answer. Kind bits: 1 fails, 2 sets a last error, 4 names BytesReturned,
// 8 builds the record instead of taking raw bytes.
std::optional<SimulatedStorage::IoAnswer> Answer(Record record, FuzzInput& in) {
  const std::uint8_t kind = in.Byte();
  SimulatedStorage::IoAnswer answer;
  answer.ok = (kind & 1) == 0;
  if (kind & 2) answer.error = in.U32();
  if (kind & 4) answer.bytesReturned = in.U32();
  answer.output = (kind & 8) ? Built(record, in) : in.Blob();
  return answer;
}

// A pass-through answer. Kind bits: 1 fails, 2 sets a last error, 4 builds standard INQUIRY data
// (else the data area gets raw bytes, possibly short or all zero).
SimulatedStorage::PassThroughAnswer PassThrough(FuzzInput& in) {
  const std::uint8_t kind = in.Byte();
  SimulatedStorage::PassThroughAnswer answer;
  answer.ok = (kind & 1) == 0;
  if (kind & 2) answer.error = in.U32();
  answer.scsiStatus = in.Byte();
  if (kind & 4) {
    const std::string vendor = in.String(), product = in.String(), revision = in.String();
    answer.data = sim::InquiryData(vendor, product, revision);
  } else {
    answer.data = in.Blob();
  }
  return answer;
}

}  // namespace

SimulatedStorage::Drive ScriptedDrive(FuzzInput& in) {
  SimulatedStorage::Drive drive;
  const std::uint8_t present = in.Byte();
  if (present & 0x01) drive.openError = in.U32();
  if (present & 0x02) drive.geometry = Answer(Record::Geometry, in);
  if (present & 0x04) drive.descriptor = Answer(Record::Descriptor, in);
  if (present & 0x08) drive.deviceNumber = Answer(Record::DeviceNumber, in);
  if (present & 0x10) drive.smart = Answer(Record::Smart, in);
  if (present & 0x20) drive.passThrough[0xA1] = PassThrough(in);  // ATA PASS-THROUGH (12)
  if (present & 0x40) drive.passThrough[0x12] = PassThrough(in);  // INQUIRY
  drive.closeFails = (present & 0x80) != 0;
  drive.unsupportedError = in.U32();
  return drive;
}

int ScriptMessages(FuzzInput& in, SimulatedStorage& storage) {
  const int count = in.Byte() % 4;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = in.U32();
    storage.SetMessageText(code, in.String());
  }
  return count;
}

}  // namespace tolvex::fuzz
