// Standard SCSI INQUIRY data for an NVMe namespace, made from the controller's identify data the
// way Windows' NVMe driver translates it (the published NVMe-to-SCSI translation).
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tolvex {

constexpr std::size_t kNvmeIdentifySize = 4096;
constexpr std::size_t kNvmeInquirySize = 36;

// `identify`: the 4096 bytes of the Identify Controller data structure.
std::array<std::uint8_t, kNvmeInquirySize> NvmeStandardInquiry(
    std::span<const std::uint8_t, kNvmeIdentifySize> identify);

}  // namespace tolvex
