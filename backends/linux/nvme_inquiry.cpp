#include "backends/linux/nvme_inquiry.h"

#include <algorithm>
#include <cstring>
#include <string>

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
  constexpr std::size_t kModelLength = 40, kFirmwareLength = 8;
  const std::string mn = Field(model, kModelLength), fr = Field(firmware, kFirmwareLength);
  std::array<std::uint8_t, kNvmeInquirySize> data{};
  data[0] = 0x00;  // connected direct-access block device
  data[1] = 0x00;  // not removable
  data[2] = 0x06;  // SPC-4
  data[3] = 0x12;  // HISUP, response data format 2
  data[4] = kNvmeInquirySize - 5;
  data[7] = 0x02;  // CMDQUE
  std::memcpy(&data[8], "NVMe    ", 8);
  // The product is the model's first 16 characters.
  std::memcpy(&data[16], mn.data(), 16);
  // The revision is the last four characters of the firmware revision that are not blanks,
  // blank padded on the right when there are fewer.
  std::size_t end = fr.find_last_not_of(' ') + 1;  // 0 when all blank
  std::size_t begin = end > 4 ? end - 4 : 0;
  std::memset(&data[32], ' ', 4);
  std::memcpy(&data[32], fr.data() + begin, end - begin);
  return data;
}

}  // namespace tolvex
