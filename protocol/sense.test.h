// Sense data for the tests of its decoders and of the layers that read it.
#pragma once

#include <cstdint>
#include <vector>

namespace tolvex::scsi::sense_test {

// Fixed-format sense with a key and codes, its additional length holding them.
inline std::vector<std::uint8_t> FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                            std::uint8_t code = 0x70) {
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = code;
  sense[2] = key;
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

// Descriptor-format sense with a key, codes and the descriptors after its head.
inline std::vector<std::uint8_t> DescriptorSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                                 const std::vector<std::uint8_t>& descriptors = {}) {
  std::vector<std::uint8_t> sense{0x72, key, asc, ascq, 0, 0, 0, static_cast<std::uint8_t>(descriptors.size())};
  sense.insert(sense.end(), descriptors.begin(), descriptors.end());
  return sense;
}

}  // namespace tolvex::scsi::sense_test
