#include "identity/scsi_identity.h"

#include <array>
#include <limits>
#include <string_view>

#include "identity/ata_identity.h"
#include "identity/bytes.h"
#include "identity/text.h"
#include "protocol/ata.h"
#include "protocol/scsi.h"

namespace tolvex::identity {

namespace {

// The payload of a vital product data page: the bytes after its head that both the page length
// and the answer hold; none for another page or an answer shorter than the head.
std::optional<std::span<const std::uint8_t>> PagePayload(std::span<const std::uint8_t> data, std::uint8_t page) {
  if (data.size() < scsi::kVpdHeadSize || data[scsi::kVpdPageCode] != page) return std::nullopt;
  const auto length = static_cast<std::size_t>(*wire::Big(data, scsi::kVpdPageLength, 2));  // two bytes: fits
  const auto payload = data.subspan(scsi::kVpdHeadSize);
  return payload.first(std::min(length, payload.size()));
}

bool Bit(std::uint8_t byte, int bit) { return (byte >> bit & 1) != 0; }

}  // namespace

std::optional<ScsiInquiry> DecodeStandardInquiry(std::span<const std::uint8_t> data) {
  // The head up to the additional length; strings only where the answer holds them.
  if (data.size() <= scsi::kAdditionalLength) return std::nullopt;
  ScsiInquiry inquiry;
  inquiry.qualifier = static_cast<std::uint8_t>(data[scsi::kPeripheral] >> scsi::kQualifierShift);
  inquiry.deviceType = data[scsi::kPeripheral] & scsi::kDeviceTypeMask;
  inquiry.removable = Bit(data[scsi::kRemovable], 7);
  inquiry.version = data[scsi::kVersion];
  // The device says how much it sent; bytes past that are the buffer's, not its.
  const auto sent = data.first(std::min(data.size(), std::size_t{data[scsi::kAdditionalLength]} + 5));
  inquiry.vendor = detail::PaddedString(sent, scsi::kVendor);
  inquiry.product = detail::PaddedString(sent, scsi::kProduct);
  inquiry.revision = detail::PaddedString(sent, scsi::kRevision);
  return inquiry;
}

std::optional<std::vector<std::uint8_t>> DecodeSupportedPages(std::span<const std::uint8_t> data) {
  const auto payload = PagePayload(data, scsi::page::kSupportedPages);
  if (!payload) return std::nullopt;
  return std::vector<std::uint8_t>(payload->begin(), payload->end());
}

std::optional<std::string> DecodeUnitSerialNumber(std::span<const std::uint8_t> data) {
  const auto payload = PagePayload(data, scsi::page::kUnitSerialNumber);
  if (!payload) return std::nullopt;
  return detail::PaddedString(*payload, {"unit serial number", 0, payload->size()});
}

std::optional<DeviceIdentification> DecodeDeviceIdentification(std::span<const std::uint8_t> data) {
  const auto payload = PagePayload(data, scsi::page::kDeviceIdentification);
  if (!payload) return std::nullopt;
  DeviceIdentification page;
  std::size_t at = 0;
  while (wire::Holds(*payload, at, scsi::kDesignatorHeadSize)) {
    const auto head = payload->subspan(at, scsi::kDesignatorHeadSize);
    const std::size_t length = head[scsi::kDesignatorLength];
    const auto value = wire::Cut(*payload, at + scsi::kDesignatorHeadSize, length);
    if (!value) break;
    at += scsi::kDesignatorHeadSize + length;
    Designator d;
    d.codeSet = head[scsi::kDesignatorCodeSet] & 0x0F;
    d.association = head[scsi::kDesignatorKind] >> 4 & 0x03;
    d.type = head[scsi::kDesignatorKind] & 0x0F;
    d.value.assign(value->begin(), value->end());
    // The kinds this program names, each with a length its format allows; a binary NAA
    // designator of any length, so that one whose NAA field and length disagree is named malformed.
    const bool wanted =
        (d.type == scsi::kDesignatorNaa && d.codeSet == scsi::kCodeSetBinary && length != 0) ||
        (d.type == scsi::kDesignatorEui64 && d.codeSet == scsi::kCodeSetBinary &&
         (length == 8 || length == 12 || length == 16)) ||
        (d.type == scsi::kDesignatorT10VendorId && length >= 8);
    if (!wanted) continue;
    switch (d.association) {
      case scsi::kAssociationLogicalUnit: page.logicalUnit.push_back(std::move(d)); break;
      case scsi::kAssociationTargetPort: page.targetPort.push_back(std::move(d)); break;
      case scsi::kAssociationTargetDevice: page.targetDevice.push_back(std::move(d)); break;
      default: break;
    }
  }
  return page;
}

bool MalformedNaa(const Designator& d) {
  if (d.type != scsi::kDesignatorNaa) return false;
  if (d.value.empty()) return true;
  switch (d.value[0] >> scsi::kNaaShift) {
    case scsi::kNaaIeeeExtended:
    case scsi::kNaaLocal:
    case scsi::kNaaIeeeRegistered:
      return d.value.size() != 8;
    case scsi::kNaaIeeeRegisteredExtended:
      return d.value.size() != 16;
    default:
      return true;
  }
}

std::optional<Designator> DeviceIdentification::LogicalUnitId() const {
  for (std::uint8_t type : {scsi::kDesignatorNaa, scsi::kDesignatorEui64})
    for (const Designator& d : logicalUnit)
      if (d.type == type && !MalformedNaa(d)) return d;
  return std::nullopt;
}

std::optional<BlockCharacteristics> DecodeBlockCharacteristics(std::span<const std::uint8_t> data) {
  const auto payload = PagePayload(data, scsi::page::kBlockDeviceCharacteristics);
  if (!payload) return std::nullopt;
  // Offsets count from the page's first byte.
  const auto page = data.first(scsi::kVpdHeadSize + payload->size());
  BlockCharacteristics c;
  // 0: not reported; 0xFFFF, reserved, says no more (as ATA's word 217 of that value).
  if (auto rate = wire::Big(page, scsi::kRotationRate, 2); rate && *rate != 0 && *rate != 0xFFFF)
    c.rotationRate = static_cast<std::uint16_t>(*rate);
  if (wire::Holds(page, scsi::kFormFactor, 1) && (page[scsi::kFormFactor] & 0x0F) != 0)
    c.formFactor = page[scsi::kFormFactor] & 0x0F;
  return c;
}

std::optional<Provisioning> DecodeProvisioning(std::span<const std::uint8_t> data) {
  const auto payload = PagePayload(data, scsi::page::kLogicalBlockProvisioning);
  if (!payload) return std::nullopt;
  const auto page = data.first(scsi::kVpdHeadSize + payload->size());
  if (!wire::Holds(page, scsi::kProvisioningType, 1)) return std::nullopt;
  const std::uint8_t flags = page[scsi::kProvisioningFlags];
  Provisioning p;
  p.thresholdExponent = page[scsi::kVpdHeadSize];
  p.lbpu = Bit(flags, 7);
  p.lbpws = Bit(flags, 6);
  p.lbpws10 = Bit(flags, 5);
  p.lbprz = flags >> 2 & 0x07;
  p.ancSup = Bit(flags, 1);
  p.dp = Bit(flags, 0);
  p.provisioningType = page[scsi::kProvisioningType] & 0x07;
  return p;
}

std::optional<ScsiCapacity> DecodeReadCapacity16(std::span<const std::uint8_t> data) {
  ScsiCapacity c;
  const auto last = wire::Big(data, scsi::kLastLba, 8);
  const auto length = wire::Big(data, scsi::kBlockLength, 4);
  if (!last || !length) return std::nullopt;
  if (*last != std::numeric_limits<std::uint64_t>::max()) c.blocks = *last + 1;
  if (*length != 0) c.logicalBlockSize = static_cast<std::uint32_t>(*length);
  if (wire::Holds(data, scsi::kPhysicalExponent, 1) && c.logicalBlockSize) {
    const std::uint64_t physical = std::uint64_t{*c.logicalBlockSize} << (data[scsi::kPhysicalExponent] & 0x0F);
    if (physical <= std::numeric_limits<std::uint32_t>::max()) c.physicalBlockSize = static_cast<std::uint32_t>(physical);
  }
  if (wire::Holds(data, scsi::kProvisioning, 2)) {
    const std::uint8_t flags = data[scsi::kProvisioning];
    c.lbpme = (flags & scsi::kLbpme) != 0;
    c.lbprz = (flags & scsi::kLbprz) != 0;
    c.lowestAlignedLba = static_cast<std::uint16_t>((flags & 0x3F) << 8 | data[scsi::kProvisioning + 1]);
  }
  return c;
}

std::optional<ScsiCapacity> DecodeReadCapacity10(std::span<const std::uint8_t> data) {
  const auto last = wire::Big(data, scsi::kLastLba10, 4);
  const auto length = wire::Big(data, scsi::kBlockLength10, 4);
  if (!last || !length) return std::nullopt;
  ScsiCapacity c;
  c.fromReadCapacity10 = true;
  // All ones: the disk has more blocks than the answer can count.
  if (*last != scsi::kLastLba10TooLarge) c.blocks = *last + 1;
  if (*length != 0) c.logicalBlockSize = static_cast<std::uint32_t>(*length);
  return c;
}

std::optional<std::uint64_t> ScsiCapacity::Bytes() const {
  if (!blocks || !logicalBlockSize) return std::nullopt;
  if (*blocks > std::numeric_limits<std::uint64_t>::max() / *logicalBlockSize) return std::nullopt;
  return *blocks * *logicalBlockSize;
}

std::optional<std::string> ScsiVersionName(std::uint8_t version) {
  switch (version) {
    case 0x00: return "no conformance claimed";
    case 0x01: return "SCSI-1";
    case 0x02: return "SCSI-2";
    case 0x03: return "SPC";
    case 0x04: return "SPC-2";
    case 0x05: return "SPC-3";
    case 0x06: return "SPC-4";
    case 0x07: return "SPC-5";
    default: return std::nullopt;
  }
}

std::string ScsiDeviceTypeName(std::uint8_t type) {
  static constexpr std::array<std::string_view, 0x20> kNames = {
      "disk", "tape", "printer", "processor", "optical disk", "CD/DVD", "scanner", "optical memory",
      "medium changer", "communications", "graphics [10]", "graphics [11]", "storage array", "enclosure",
      "simplified disk", "optical card reader", "reserved [0x10]", "object based storage", "automation/driver interface",
      "security manager device", "host managed zoned block device", "reserved [0x15]", "reserved [0x16]",
      "reserved [0x17]", "reserved [0x18]", "reserved [0x19]", "reserved [0x1a]", "reserved [0x1b]",
      "reserved [0x1c]", "reserved [0x1d]", "well known logical unit", "unknown or no device type",
  };
  return std::string(kNames[type & 0x1F]);
}

std::optional<std::string> ScsiFormFactorName(std::uint8_t value) {
  switch (value) {
    case 1: return "5.25 inches";
    case 2: return "3.5 inches";
    case 3: return "2.5 inches";
    case 4: return "1.8 inches";
    case 5: return "< 1.8 inches";
    default: return std::nullopt;
  }
}

std::string DesignatorText(const Designator& d) {
  if (d.codeSet == scsi::kCodeSetAscii || d.codeSet == scsi::kCodeSetUtf8)
    return detail::Trim(std::string(d.value.begin(), d.value.end()));
  return "0x" + HexDigits(d.value);
}

std::string DesignatorLine(const Designator& d) {
  if (!MalformedNaa(d)) return DesignatorText(d);
  std::string text = "malformed: NAA ";
  text += d.value.empty() ? std::string("-") : std::to_string(d.value[0] >> scsi::kNaaShift);
  return text + " in " + std::to_string(d.value.size()) + (d.value.size() == 1 ? " byte, " : " bytes, ") +
         DesignatorText(d);
}

}  // namespace tolvex::identity
