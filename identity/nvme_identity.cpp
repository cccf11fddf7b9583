#include "identity/nvme_identity.h"

#include <algorithm>
#include <limits>

#include "identity/bytes.h"
#include "protocol/nvme.h"

namespace tolvex::identity {

namespace {

namespace c = nvme::controller;

template <typename T>
std::optional<T> Field(std::span<const std::uint8_t> data, std::size_t offset) {
  const auto value = wire::Little(data, offset, sizeof(T));
  if (!value) return std::nullopt;
  return static_cast<T>(*value);
}

// A value that is neither zero nor all ones.
template <typename T>
std::optional<T> Reported(std::optional<T> value) {
  if (!value || *value == 0 || *value == std::numeric_limits<T>::max()) return std::nullopt;
  return value;
}

// A 128-bit byte count: its low 64 bits where the high ones are zero.
std::optional<std::uint64_t> Capacity(std::span<const std::uint8_t> data, std::size_t offset) {
  const auto low = wire::Little(data, offset, 8), high = wire::Little(data, offset + 8, 8);
  if (!low || !high || *high != 0) return std::nullopt;
  return low;
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> Identifier(std::span<const std::uint8_t> data, std::size_t offset) {
  const auto bytes = wire::Cut(data, offset, N);
  if (!bytes || std::all_of(bytes->begin(), bytes->end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  std::array<std::uint8_t, N> id{};
  std::copy(bytes->begin(), bytes->end(), id.begin());
  return id;
}

}  // namespace

std::optional<NvmeController> DecodeNvmeController(std::span<const std::uint8_t> data) {
  if (!wire::Holds(data, c::kFirmware.offset, c::kFirmware.length)) return std::nullopt;
  NvmeController id;
  id.pciVendor = Reported(Field<std::uint16_t>(data, c::kVendorId));
  id.pciSubsystemVendor = Reported(Field<std::uint16_t>(data, c::kSubsystemVendorId));
  id.serial = detail::PaddedString(data, c::kSerial);
  id.model = detail::PaddedString(data, c::kModel);
  id.firmware = detail::PaddedString(data, c::kFirmware);
  if (auto oui = wire::Little(data, c::kIeeeOui, 3); oui && *oui != 0) id.ieeeOui = static_cast<std::uint32_t>(*oui);
  id.controllerId = Field<std::uint16_t>(data, c::kControllerId);
  id.version = Reported(Field<std::uint32_t>(data, c::kVersion));
  // Controllers without namespace management leave the total at zero.
  id.totalCapacity = Capacity(data, c::kTotalCapacity);
  if (id.totalCapacity == 0) id.totalCapacity.reset();
  if (id.totalCapacity) id.unallocatedCapacity = Capacity(data, c::kUnallocatedCapacity);
  id.namespaceCount = Field<std::uint32_t>(data, c::kNamespaceCount);
  return id;
}

std::optional<NvmeNamespace> DecodeNvmeNamespace(std::span<const std::uint8_t> data, std::uint32_t id) {
  const auto size = Field<std::uint64_t>(data, nvme::ns::kSize);
  if (!size || *size == 0) return std::nullopt;
  NvmeNamespace ns;
  ns.id = id;
  ns.size = size;
  ns.capacity = Field<std::uint64_t>(data, nvme::ns::kCapacity);
  ns.utilization = Field<std::uint64_t>(data, nvme::ns::kUtilization);
  const auto count = Field<std::uint8_t>(data, nvme::ns::kFormatCount);
  const auto flbas = Field<std::uint8_t>(data, nvme::ns::kFormattedLbaSize);
  if (count && flbas) {
    // The format index: bits 3-0, with bits 6-5 above them on controllers with more than 16
    // formats; the count is zero-based.
    std::size_t index = *flbas & 0x0F;
    if (*count >= 16) index |= static_cast<std::size_t>(*flbas >> 5 & 0x03) << 4;
    const std::size_t at = nvme::ns::kLbaFormats + index * nvme::ns::kLbaFormatSize + nvme::ns::kLbaDataSizeByte;
    if (index <= *count && index < nvme::ns::kMaxLbaFormats && wire::Holds(data, at, 1)) {
      // A block is at least 512 bytes (2^9); 0 marks a format the controller does not offer.
      const std::uint8_t shift = data[at];
      if (shift >= 9 && shift < 32) ns.formattedLbaSize = std::uint32_t{1} << shift;
    }
  }
  ns.nguid = Identifier<nvme::ns::kNguidSize>(data, nvme::ns::kNguid);
  ns.eui64 = Identifier<nvme::ns::kEui64Size>(data, nvme::ns::kEui64);
  return ns;
}

std::optional<std::uint64_t> NvmeNamespace::Bytes(std::optional<std::uint64_t> blocks,
                                                  std::optional<std::uint32_t> blockSize) {
  if (!blocks || !blockSize) return std::nullopt;
  if (*blocks > std::numeric_limits<std::uint64_t>::max() / *blockSize) return std::nullopt;
  return *blocks * *blockSize;
}

std::string NvmeVersionText(std::uint32_t version) {
  std::string text = std::to_string(version >> 16);
  text += '.';
  text += std::to_string(version >> 8 & 0xFF);
  if ((version & 0xFF) != 0) {
    text += '.';
    text += std::to_string(version & 0xFF);
  }
  return text;
}

}  // namespace tolvex::identity
