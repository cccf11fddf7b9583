// SCSI answers decoded: standard INQUIRY data, the vital product data pages, READ CAPACITY (16) and
// (10).
// Each takes what the request returned and gives none for an answer that is not the one asked for.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "identity/model.h"

namespace tolvex::identity {

std::optional<ScsiInquiry> DecodeStandardInquiry(std::span<const std::uint8_t> data);
// Page 0x00: the page codes the device lists.
std::optional<std::vector<std::uint8_t>> DecodeSupportedPages(std::span<const std::uint8_t> data);
// Page 0x80: the unit serial number, blanks taken off.
std::optional<std::string> DecodeUnitSerialNumber(std::span<const std::uint8_t> data);
// Page 0x83: the NAA, EUI-64 and T10 vendor id designators by association (NAA ones that are
// malformed too, MalformedNaa); a designator that runs past the page ends the list.
std::optional<DeviceIdentification> DecodeDeviceIdentification(std::span<const std::uint8_t> data);
// Page 0xB1.
std::optional<BlockCharacteristics> DecodeBlockCharacteristics(std::span<const std::uint8_t> data);
// Page 0xB2.
std::optional<Provisioning> DecodeProvisioning(std::span<const std::uint8_t> data);
// READ CAPACITY (16) parameter data; each field needs the bytes that hold it.
std::optional<ScsiCapacity> DecodeReadCapacity16(std::span<const std::uint8_t> data);
// READ CAPACITY (10) parameter data (8 bytes): the blocks, none where the disk is too large for
// the answer, and the block length.
std::optional<ScsiCapacity> DecodeReadCapacity10(std::span<const std::uint8_t> data);

// "SPC-4" and the like for the version byte; none for a value it does not name.
std::optional<std::string> ScsiVersionName(std::uint8_t version);
// "disk", "tape", ... for the peripheral device type.
std::string ScsiDeviceTypeName(std::uint8_t type);
// "2.5 inches" and the like for page 0xB1's nominal form factor.
std::optional<std::string> ScsiFormFactorName(std::uint8_t value);
// A designator's value as the name is usually written: "0x" and hexadecimal digits for a binary
// one, the text for an ASCII one.
std::string DesignatorText(const Designator& designator);
// A designator as a fact line shows it: its text, or for a malformed NAA designator what is wrong
// with it beside its bytes ("malformed: NAA 6 in 8 bytes, 0x6000c500a0a0a034").
std::string DesignatorLine(const Designator& designator);

}  // namespace tolvex::identity
