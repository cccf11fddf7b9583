#include "backends/linux/nvme_inquiry.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "protocol/nvme.h"

namespace tolvex {

namespace {

// A field of the identify data: the text blank padded (or cut) to its width.
std::string Field(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

}  // namespace

std::array<std::uint8_t, kNvmeInquirySize> NvmeStandardInquiry(std::string_view model,
                                                               std::string_view firmware) {
  const std::string mn = Field(model, nvme::controller::kModel.length);
  const std::string fr = Field(firmware, nvme::controller::kFirmware.length);
  std::array<std::uint8_t, kNvmeInquirySize> data{};
  data[scsi::kPeripheral] = 0x00;  // connected direct-access block device
  data[scsi::kRemovable] = 0x00;   // not removable
  data[scsi::kVersion] = 0x06;     // SPC-4
  data[scsi::kResponseFormat] = 0x12;  // HISUP, response data format 2
  data[scsi::kAdditionalLength] = kNvmeInquirySize - scsi::kAdditionalLength - 1;
  data[scsi::kFlags7] = 0x02;  // CMDQUE
  std::memcpy(&data[scsi::kVendor.offset], "NVMe    ", scsi::kVendor.length);
  // The product is the model's first 16 characters.
  std::memcpy(&data[scsi::kProduct.offset], mn.data(), scsi::kProduct.length);
  // The revision is the last four characters of the firmware revision that are not blanks,
  // blank padded on the right when there are fewer.
  constexpr std::size_t kRevision = scsi::kRevision.length;
  std::size_t end = fr.find_last_not_of(' ') + 1;  // 0 when all blank
  std::size_t begin = end > kRevision ? end - kRevision : 0;
  std::memset(&data[scsi::kRevision.offset], ' ', kRevision);
  std::memcpy(&data[scsi::kRevision.offset], fr.data() + begin, end - begin);
  return data;
}

}  // namespace tolvex
