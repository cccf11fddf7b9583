#include "fuzz/scripted_answers.h"

#include <optional>
#include <string>

#include "testing/scripted_drives.h"

namespace tolvex::fuzz {

namespace {

// What built data is for: the built form differs per command.
enum class Built { Identify, Inquiry, VpdPage, None };

// Kind bits of an answer: bits 0-2 the category (taken modulo the five), 8 a system error follows,
// 16 the data is built instead of raw bytes, 32 a count (SCSI), the registers (ATA) or the
// namespace (NVMe) follows.
constexpr std::uint8_t kCode = 8, kBuilt = 16, kMore = 32;

CommandCategory CategoryOf(std::uint8_t kind) { return static_cast<CommandCategory>((kind & 7) % 5); }

Bytes Data(std::uint8_t kind, Built built, std::uint8_t page, FuzzInput& in) {
  if ((kind & kBuilt) == 0 || built == Built::None) return in.Blob();
  switch (built) {
    case Built::Identify: {
      const std::string model = in.String(), serial = in.String(), firmware = in.String();
      return sim::IdentifyData(model, serial, firmware);
    }
    case Built::Inquiry: {
      const std::string vendor = in.String(), product = in.String(), revision = in.String();
      return sim::InquiryData(vendor, product, revision);
    }
    case Built::VpdPage: return sim::VpdPageData(page, in.Blob());
    case Built::None: break;
  }
  return {};
}

ScsiResult Scsi(FuzzInput& in, Built built, std::uint8_t page = 0) {
  const std::uint8_t kind = in.Byte();
  ScsiResult r;
  r.category = CategoryOf(kind);
  if (kind & kCode) r.systemError = in.U32();
  const std::optional<std::uint32_t> count = (kind & kMore) ? std::optional(in.U32()) : std::nullopt;
  r.status = in.Byte();
  r.sense = in.Blob();
  r.data = Data(kind, built, page, in);
  r.transferred = count.value_or(static_cast<std::uint32_t>(r.data.size()));
  return r;
}

AtaResult Ata(FuzzInput& in) {
  const std::uint8_t kind = in.Byte();
  AtaResult r;
  r.category = CategoryOf(kind);
  if (kind & kCode) r.systemError = in.U32();
  if (kind & kMore) {
    AtaRegisters registers;
    for (std::uint8_t* field : {&registers.features, &registers.count, &registers.lbaLow, &registers.lbaMid,
                                &registers.lbaHigh, &registers.device, &registers.command})
      *field = in.Byte();
    r.registersOut = registers;
  }
  r.data = Data(kind, Built::Identify, 0, in);
  return r;
}

NvmeResult Nvme(FuzzInput& in) {
  const std::uint8_t kind = in.Byte();
  NvmeResult r;
  r.category = CategoryOf(kind);
  if (kind & kCode) r.systemError = in.U32();
  if (kind & kMore) r.namespaceId = in.U32();
  r.completion = in.U32();
  r.status = in.U16();
  r.data = in.Blob();
  return r;
}

}  // namespace

SimulatedDrives::Drive ScriptedDrive(FuzzInput& in) {
  sim::Drive drive;
  const std::uint8_t present = in.Byte();
  if (present & 0x01) drive.openError = in.U32();
  if (present & 0x02) {
    const auto cylinders = static_cast<std::int64_t>(in.U64());
    const auto tracks = static_cast<std::int32_t>(in.U32());
    const auto sectors = static_cast<std::int32_t>(in.U32());
    const auto bytes = static_cast<std::int32_t>(in.U32());
    auto geometry = sim::Geometry(cylinders, tracks, sectors, bytes);
    geometry.mediaType = in.U32();
    drive.geometry = sim::GeometryAnswer(geometry, in.Flag());
  }
  if (present & 0x04) {
    Descriptor descriptor;
    descriptor.busType = in.U32();
    descriptor.removable = in.Flag();
    for (auto& string : descriptor.strings)
      if (in.Flag()) string = in.Blob();
    drive.descriptor = descriptor;
  }
  if (present & 0x08) drive.deviceNumber = in.U32();
  if (present & 0x10) sim::Answer(drive, sim::SmartIdentify(), Ata(in));
  if (present & 0x20) sim::Answer(drive, sim::SatIdentify(), Scsi(in, Built::Identify));
  if (present & 0x40) sim::Answer(drive, sim::Inquiry(), Scsi(in, Built::Inquiry));
  drive.closeFails = (present & 0x80) != 0;

  // The identity's commands: the VPD pages it reads, READ CAPACITY (16) and (10), and the two NVMe
  // Identify.
  const std::uint8_t identity = in.Byte();
  const std::uint8_t pages[] = {0x00, 0x80, 0x83, 0xB1, 0xB2};
  for (std::size_t i = 0; i < 5; ++i)
    if (identity & (1u << i)) sim::Answer(drive, sim::VpdInquiry(pages[i]), Scsi(in, Built::VpdPage, pages[i]));
  if (identity & 0x20) {
    sim::Answer(drive, sim::ReadCapacity16(), Scsi(in, Built::None));
    sim::Answer(drive, sim::ReadCapacity10(), Scsi(in, Built::None));
  }
  if (identity & 0x40) sim::Answer(drive, sim::NvmeIdentify(1), Nvme(in));
  if (identity & 0x80) sim::Answer(drive, sim::NvmeIdentify(0), Nvme(in));
  drive.unsupportedError = in.U32();
  return drive;
}

int ScriptMessages(FuzzInput& in, SimulatedDrives& drives) {
  const int count = in.Byte() % 4;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t code = in.U32();
    drives.SetMessageText(code, in.String());
  }
  return count;
}

}  // namespace tolvex::fuzz
