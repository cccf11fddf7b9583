// Standard SCSI INQUIRY data for an NVMe namespace, made from the controller's model and firmware
// revision the way Windows' NVMe driver translates them (the published NVMe-to-SCSI translation).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "protocol/scsi.h"

namespace tolvex {

constexpr std::size_t kNvmeInquirySize = scsi::kStandardInquirySize;

// `model` and `firmware`: the Identify Controller fields (40 and 8 bytes, blank padded), or the
// kernel's copies of them, which may have lost their padding; longer texts are cut to the field.
std::array<std::uint8_t, kNvmeInquirySize> NvmeStandardInquiry(std::string_view model,
                                                               std::string_view firmware);

}  // namespace tolvex
