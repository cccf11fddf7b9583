#include "backends/linux/disk_identity.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "backends/linux/disk_names.h"
#include "platform/drives.h"
#include "protocol/ata.h"
#include "protocol/scsi.h"

namespace tolvex::sysfs {

namespace {

std::string TrimBlanks(std::string_view text) {
  auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> NonEmpty(std::optional<std::string> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> Trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return NonEmpty(TrimBlanks(*text));
}

// An ATA string field of IDENTIFY data: characters stored pairwise swapped, blank padded.
std::optional<std::string> AtaString(std::span<const std::uint8_t> identify, const StringField& field) {
  auto bytes = FieldBytes(identify, field);
  std::string text(bytes.begin(), bytes.end());
  wire::SwapBytePairs(text);
  return NonEmpty(TrimBlanks(text));
}

// A field of the standard INQUIRY data, padding included.
std::string InquiryString(const std::string& inquiry, const StringField& field) {
  return inquiry.substr(field.offset, field.length);
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A path component that is `prefix` followed by digits.
bool IsNumbered(std::string_view part, std::string_view prefix) {
  return part.size() > prefix.size() && part.substr(0, prefix.size()) == prefix &&
         AllDigits(part.substr(prefix.size()));
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() > prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Whether a component of `relative` is `prefix` followed by digits (digitsOnly) or by anything.
bool ComponentMatches(const std::vector<std::string_view>& relative, std::string_view prefix, bool digitsOnly) {
  for (std::string_view text : relative)
    if (digitsOnly ? IsNumbered(text, prefix) : StartsWith(text, prefix)) return true;
  return false;
}

// The libata port ("ata<n>") a resolved SCSI device hangs off, with the names of its links
// ("link<n>"), listed once for both uses.
struct AtaPort {
  Path dir;
  std::vector<std::string> links;
};

std::optional<AtaPort> AtaPortOf(const Tree& tree, const std::optional<Path>& device) {
  if (!device) return std::nullopt;
  for (Path dir = *device; !dir.empty() && dir != tree.Sys() && dir != dir.parent_path();
       dir = dir.parent_path()) {
    if (!IsNumbered(dir.filename(), "ata")) continue;
    AtaPort port{dir, {}};
    for (std::string& name : tree.List(dir))
      if (StartsWith(name, "link")) port.links.push_back(std::move(name));
    std::sort(port.links.begin(), port.links.end());
    return port;
  }
  return std::nullopt;
}

// The nearest ancestor directory (inclusive) below sys that has the file `marker`.
std::optional<Path> AncestorWith(const Tree& tree, Path dir, const char* marker) {
  for (; !dir.empty() && dir != tree.Sys() && dir != dir.parent_path(); dir = dir.parent_path())
    if (tree.Exists(dir / marker)) return dir;
  return std::nullopt;
}

// The transport of a SCSI disk, from the path of its resolved device.
std::uint32_t ScsiBusType(const Tree& tree, const std::optional<Path>& device,
                          const std::optional<AtaPort>& port) {
  if (!device) return BusTypeScsi;
  const std::vector<std::string_view> relative = device->NamesPast(tree.Sys());
  if (ComponentMatches(relative, "usb", true)) return BusTypeUsb;
  if (tree.Exists(*device / "ieee1394_id")) return BusType1394;
  if (ComponentMatches(relative, "end_device-", false)) return BusTypeSas;
  if (ComponentMatches(relative, "session", true)) return BusTypeiScsi;
  if (ComponentMatches(relative, "rport-", false)) return BusTypeFibre;
  if (!port) return BusTypeScsi;
  // libata: a link that reports a SATA speed is serial ATA, any other is parallel ATA.
  for (const std::string& link : port->links) {
    auto speed = tree.ReadText(port->dir / link / "ata_link" / link / "sata_spd");
    if (speed && speed->find("Gbps") != std::string::npos) return BusTypeSata;
  }
  return BusTypeAta;
}

// The ata_device "id" attribute: 256 words in hexadecimal, the first character of each pair in
// the high byte; turned back into the little-endian bytes the drive sent.
std::optional<std::string> IdentifyFromHexWords(const std::string& text) {
  std::string bytes;
  std::size_t i = 0;
  while (i < text.size()) {
    if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    if (end - i != 4 || bytes.size() >= ata::kIdentifySize) return std::nullopt;
    unsigned word = 0;
    std::from_chars(text.data() + i, text.data() + end, word, 16);
    bytes += static_cast<char>(word & 0xFF);
    bytes += static_cast<char>(word >> 8);
    i = end;
  }
  if (bytes.size() != ata::kIdentifySize) return std::nullopt;
  return bytes;
}

// The raw 512 bytes of ATA IDENTIFY DEVICE data the kernel cached for an ATA disk.
std::optional<std::string> AtaIdentify(const Tree& tree, const Path& block,
                                       const std::optional<Path>& device,
                                       const std::optional<AtaPort>& port) {
  // The ATA Information VPD page that libata builds holds the IDENTIFY data.
  if (auto page = tree.Read(block / "device" / "vpd_pg89");
      page && page->size() >= scsi::kAtaInformationIdentify + ata::kIdentifySize)
    return page->substr(scsi::kAtaInformationIdentify, ata::kIdentifySize);
  // Older kernels: the ata_device of the port the disk hangs off (ata<n>/link<l>/dev<d>).
  if (!device || !port) return std::nullopt;
  std::vector<Path> ids;
  for (const std::string& link : port->links)
    for (const std::string& dev : tree.List(port->dir / link)) {
      Path id = port->dir / link / dev / "ata_device" / dev / "id";
      if (StartsWith(dev, "dev") && tree.Exists(id)) ids.push_back(id);
    }
  std::sort(ids.begin(), ids.end());
  // libata gives each device of a port its own SCSI target (H:C:T:L).
  unsigned host = 0, channel = 0, target = 0, lun = 0;
  if (std::sscanf(device->filename().c_str(), "%u:%u:%u:%u", &host, &channel, &target, &lun) != 4)
    target = 0;
  if (target >= ids.size()) return std::nullopt;
  auto text = tree.ReadText(ids[target]);
  return text ? IdentifyFromHexWords(*text) : std::nullopt;
}

DiskIdentity IdentifyNvme(const Tree& tree, const Path& block) {
  DiskIdentity id;
  // Windows' NVMe driver names every NVMe drive's vendor "NVMe" and gives the full model.
  id.busType = BusTypeNvme;
  id.vendor = "NVMe";
  auto model = tree.ReadText(block / "device" / "model");
  auto firmware = tree.ReadText(block / "device" / "firmware_rev");
  id.product = Trimmed(model);
  id.revision = Trimmed(firmware);
  id.serial = Trimmed(tree.ReadText(block / "device" / "serial"));
  if (model) id.nvme = DiskIdentity::NvmeStrings{*model, firmware.value_or("")};
  return id;
}

DiskIdentity IdentifyMmc(const Tree& tree, const Path& block) {
  DiskIdentity id;
  auto type = tree.ReadText(block / "device" / "type").value_or("");
  id.busType = type == "MMC" ? BusTypeMmc : type == "SD" ? BusTypeSd : BusTypeUnknown;
  id.product = Trimmed(tree.ReadText(block / "device" / "name"));
  id.serial = NonEmpty(tree.ReadText(block / "device" / "serial"));
  return id;
}

// The standard INQUIRY strings exactly as the device sent them, padding included.
void ReadInquiryStrings(const Tree& tree, const Path& scsiDevice, DiskIdentity& id) {
  if (auto inquiry = tree.Read(scsiDevice / "inquiry"); inquiry && inquiry->size() >= scsi::kStandardInquirySize) {
    id.vendor = InquiryString(*inquiry, scsi::kVendor);
    id.product = InquiryString(*inquiry, scsi::kProduct);
    id.revision = InquiryString(*inquiry, scsi::kRevision);
  } else {
    id.vendor = tree.ReadText(scsiDevice / "vendor");
    id.product = tree.ReadText(scsiDevice / "model");
    id.revision = tree.ReadText(scsiDevice / "rev");
  }
}

DiskIdentity IdentifyScsi(const Tree& tree, const Path& block) {
  DiskIdentity id;
  const Path device = block / "device";
  const std::optional<Path> resolved = tree.Resolve(device);
  const std::optional<AtaPort> port = AtaPortOf(tree, resolved);
  id.busType = ScsiBusType(tree, resolved, port);

  if (IsAta(id)) {
    // The full model, serial and firmware of the drive, not the SCSI translation's cut.
    if (auto identify = AtaIdentify(tree, block, resolved, port)) {
      std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(identify->data()),
                                         identify->size());
      id.product = AtaString(data, ata::kModel);
      id.serial = AtaString(data, ata::kSerial);
      id.revision = AtaString(data, ata::kFirmware);
      return id;
    }
  }
  ReadInquiryStrings(tree, device, id);

  if (id.busType == BusTypeUsb) {
    // Windows' USB storage driver reports the USB device's serial number string.
    if (auto usbDevice = resolved ? AncestorWith(tree, *resolved, "idVendor") : std::nullopt)
      id.serial = NonEmpty(tree.ReadText(*usbDevice / "serial"));
  } else if (auto page = tree.Read(device / "vpd_pg80"); page && page->size() >= scsi::kVpdHeadSize) {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(page->data()), page->size());
    const std::size_t length = *wire::Big(bytes, scsi::kVpdPageLength, 2);
    id.serial = NonEmpty(page->substr(scsi::kVpdHeadSize, length));
  }
  return id;
}

}  // namespace

bool IsAta(const DiskIdentity& identity) {
  return identity.busType == BusTypeSata || identity.busType == BusTypeAta;
}

DiskIdentity Identify(const Tree& tree, const std::string& kernelName) {
  const auto family = FamilyOf(kernelName);
  if (!family) return {};
  const Path block = tree.Block(kernelName);
  switch (*family) {
    case Family::Loop: {
      DiskIdentity id;
      id.busType = BusTypeFileBackedVirtual;
      return id;
    }
    case Family::Nvme:
      return IdentifyNvme(tree, block);
    case Family::VirtioBlock:
    case Family::XenBlock: {
      // Paravirtual block disks have no SCSI or ATA identity; the host may give a serial.
      DiskIdentity id;
      id.busType = BusTypeScsi;
      id.serial = Trimmed(tree.ReadText(block / "serial"));
      return id;
    }
    case Family::Mmc:
      return IdentifyMmc(tree, block);
    case Family::Scsi:
      break;
  }
  return IdentifyScsi(tree, block);
}

bool Removable(const Tree& tree, const std::string& kernelName) {
  return tree.ReadText(tree.Block(kernelName) / "removable").value_or("0") == "1";
}

std::optional<std::uint64_t> SizeBytes(const Tree& tree, const std::string& kernelName) {
  auto text = tree.ReadText(tree.Block(kernelName) / "size");
  if (!text) return std::nullopt;
  // Digits only: no sign, blank or base prefix, and a count whose bytes fit.
  std::uint64_t sectors = 0;
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, sectors);
  if (error != std::errc() || stop != end) return std::nullopt;
  if (sectors > std::numeric_limits<std::uint64_t>::max() / 512) return std::nullopt;
  return sectors * 512;
}

std::optional<std::uint32_t> LogicalBlockSize(const Tree& tree, const std::string& kernelName) {
  auto text = tree.ReadText(tree.Block(kernelName) / "queue" / "logical_block_size");
  if (!text) return std::nullopt;
  std::uint32_t bytes = 0;
  const char* end = text->data() + text->size();
  auto [stop, error] = std::from_chars(text->data(), end, bytes);
  if (error != std::errc() || stop != end || bytes == 0) return std::nullopt;
  return bytes;
}

}  // namespace tolvex::sysfs
