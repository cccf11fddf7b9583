#include "backends/linux/nvme_inquiry.h"

#include <algorithm>
#include <cstring>

namespace tolvex {

std::array<std::uint8_t, kNvmeInquirySize> NvmeStandardInquiry(
    std::span<const std::uint8_t, kNvmeIdentifySize> identify) {
  constexpr std::size_t kModel = 24, kModelLength = 40, kFirmware = 64, kFirmwareLength = 8;
  std::array<std::uint8_t, kNvmeInquirySize> data{};
  data[0] = 0x00;  // connected direct-access block device
  data[1] = 0x00;  // not removable
  data[2] = 0x06;  // SPC-4
  data[3] = 0x12;  // HISUP, response data format 2
  data[4] = kNvmeInquirySize - 5;
  data[7] = 0x02;  // CMDQUE
  std::memcpy(&data[8], "NVMe    ", 8);
  // The product is the model's first 16 characters.
  std::copy_n(identify.begin() + kModel, std::min<std::size_t>(16, kModelLength), &data[16]);
  // The revision is the last four characters of the firmware revision that are not blanks,
  // blank padded on the right when there are fewer.
  std::size_t end = kFirmwareLength;
  while (end > 0 && identify[kFirmware + end - 1] == ' ') --end;
  std::size_t begin = end > 4 ? end - 4 : 0;
  std::memset(&data[32], ' ', 4);
  std::copy(identify.begin() + static_cast<std::ptrdiff_t>(kFirmware + begin),
            identify.begin() + static_cast<std::ptrdiff_t>(kFirmware + end), &data[32]);
  return data;
}

}  // namespace tolvex
