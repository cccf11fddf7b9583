#include "identity/ata_identity.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "identity/bytes.h"
#include "protocol/ata.h"

namespace tolvex::identity {

namespace {

namespace w = ata::word;

// A word of the data; none past its end.
class Words {
 public:
  explicit Words(std::span<const std::uint8_t> data) : data_(data) {}

  std::optional<std::uint16_t> operator[](std::size_t word) const {
    const auto value = wire::Little(data_, 2 * word, 2);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
  }
  // A word that says something: neither missing, zero nor 0xFFFF (what drives put in a word they
  // do not implement).
  std::optional<std::uint16_t> Reported(std::size_t word) const {
    auto value = (*this)[word];
    if (!value || *value == 0 || *value == 0xFFFF) return std::nullopt;
    return value;
  }
  // A word whose bits 15:14 say it is valid (01).
  std::optional<std::uint16_t> Valid(std::size_t word) const {
    auto value = (*this)[word];
    if (!value || !ata::WordValid(*value)) return std::nullopt;
    return value;
  }
  // `count` words as one number, the first word least significant.
  std::optional<std::uint64_t> Number(std::size_t word, std::size_t count) const {
    return wire::Little(data_, 2 * word, 2 * count);
  }

 private:
  std::span<const std::uint8_t> data_;
};

bool Bit(std::uint16_t word, int bit) { return (word >> bit & 1) != 0; }

// Bit `bit` of a word that is there and not 0xFFFF.
std::optional<bool> Flag(const Words& words, std::size_t word, int bit) {
  auto value = words[word];
  if (!value || *value == 0xFFFF) return std::nullopt;
  return Bit(*value, bit);
}

void DecodeCapacity(const Words& words, AtaIdentity& id) {
  // A 28-bit count: above 0x0FFFFFFF it is not one.
  if (auto count = words.Number(w::kLba28Sectors, 2); count && *count != 0 && *count <= 0x0FFFFFFF)
    id.sectors28 = count;
  const auto set2 = words.Valid(w::kCommandSetSupported2);
  if (set2 && Bit(*set2, 10)) {
    if (auto count = words.Number(w::kLba48Sectors, 4);
        count && *count != 0 && *count != std::numeric_limits<std::uint64_t>::max())
      id.sectors48 = count;
  }
}

void DecodeSectorSizes(const Words& words, AtaIdentity& id) {
  const auto sizes = words.Valid(w::kSectorSizes);
  if (!sizes) return;
  std::uint64_t logical = 512;  // 256 words unless the drive says otherwise
  if ((*sizes & ata::kLogicalLongerThan256Words) != 0) {
    const auto inWords = words.Number(w::kLogicalSectorWords, 2);
    // Words 117-118 count 16-bit words; a size below 256 words is not a sector size.
    if (!inWords || *inWords < 256 || *inWords > (std::uint64_t{1} << 30)) return;
    logical = *inWords * 2;
  }
  id.logicalSectorSize = static_cast<std::uint32_t>(logical);
  std::uint64_t physical = logical;
  if ((*sizes & ata::kMultipleLogicalPerPhysical) != 0)
    physical = logical << (*sizes & ata::kLogicalPerPhysicalExponent);
  if (physical <= std::numeric_limits<std::uint32_t>::max()) id.physicalSectorSize = static_cast<std::uint32_t>(physical);
  if (auto alignment = words.Valid(w::kAlignment)) id.alignmentSectors = static_cast<std::uint16_t>(*alignment & 0x3FFF);
}

void DecodeWorldWideName(const Words& words, AtaIdentity& id) {
  const auto ext = words.Valid(w::kCommandSetSupportedExt);
  const auto enabledExt = words.Valid(w::kCommandSetEnabledExt);
  if (!(ext && Bit(*ext, 8)) && !(enabledExt && Bit(*enabledExt, 8))) return;
  std::array<std::uint16_t, 4> name{};
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto word = words[w::kWorldWideName + i];
    if (!word) return;
    name[i] = *word;
  }
  if (name == std::array<std::uint16_t, 4>{} || name == std::array<std::uint16_t, 4>{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF})
    return;
  WorldWideName wwn;
  wwn.naa = static_cast<std::uint8_t>(name[0] >> 12);
  wwn.oui = (std::uint32_t{name[0]} << 12 | name[1] >> 4) & 0xFFFFFF;
  wwn.id = std::uint64_t{name[1] & 0x0Fu} << 32 | std::uint64_t{name[2]} << 16 | name[3];
  id.wwn = wwn;
}

void DecodeSata(const Words& words, AtaIdentity& id) {
  const auto transport = words[w::kTransportMajor];
  if (!transport || (*transport & 0xF000) != 0x1000) return;  // not a serial transport
  id.sataVersion = transport;
  // Bit 0 of words 76 and 77 is zero on a drive that fills them.
  if (auto speeds = words[w::kSataCapabilities]; speeds && !Bit(*speeds, 0) && (*speeds & 0x000E) != 0)
    id.sataSpeeds = static_cast<std::uint16_t>(*speeds & 0x000E);
  if (auto current = words[w::kSataAdditionalCapabilities]; current && !Bit(*current, 0)) {
    const auto generation = static_cast<std::uint8_t>(*current >> 1 & 0x7);
    if (generation >= 1 && generation <= 3) id.sataCurrentSpeed = generation;
  }
}

void DecodeFeatures(const Words& words, AtaIdentity& id) {
  // Words 82 and 85 hold their bits when words 83 and 87 say they are valid.
  if (auto set1 = words[w::kCommandSetSupported1]; set1 && words.Valid(w::kCommandSetSupported2))
    id.smartSupported = Bit(*set1, 0);
  if (auto enabled1 = words[w::kCommandSetEnabled1]; enabled1 && words.Valid(w::kCommandSetEnabledExt))
    id.smartEnabled = Bit(*enabled1, 0);
  id.trimSupported = Flag(words, w::kDataSetManagement, 0);
  if (id.trimSupported == true) {
    id.trimDeterministic = Flag(words, w::kAdditionalSupported, 14);
    id.trimZeroed = Flag(words, w::kAdditionalSupported, 5);
  }
  if (auto word = words[w::kSecurityStatus]; word && *word != 0xFFFF) {
    AtaSecurity s;
    s.word = *word;
    s.supported = (*word & ata::kSecuritySupported) != 0;
    s.enabled = (*word & ata::kSecurityEnabled) != 0;
    s.locked = (*word & ata::kSecurityLocked) != 0;
    s.frozen = (*word & ata::kSecurityFrozen) != 0;
    s.maximumLevel = (*word & ata::kSecurityMaximumLevel) != 0;
    id.security = s;
  }
}

}  // namespace

AtaIdentity DecodeAtaIdentify(std::span<const std::uint8_t> data) {
  const Words words(data);
  AtaIdentity id;
  // A buffer the drive left as it was (all zero bytes, or all ones) holds no answer.
  if (std::all_of(data.begin(), data.end(), [&](std::uint8_t b) { return b == data[0]; }) &&
      (data.empty() || data[0] == 0x00 || data[0] == 0xFF))
    return id;
  id.model = detail::PaddedString(data, ata::kModel, true);
  id.serial = detail::PaddedString(data, ata::kSerial, true);
  id.firmware = detail::PaddedString(data, ata::kFirmware, true);
  DecodeWorldWideName(words, id);
  DecodeCapacity(words, id);
  DecodeSectorSizes(words, id);
  id.rotationRate = words.Reported(w::kRotationRate);
  if (auto form = words.Reported(w::kFormFactor)) id.formFactor = form;
  id.majorVersion = words.Reported(w::kMajorVersion);
  id.minorVersion = words.Reported(w::kMinorVersion);
  DecodeSata(words, id);
  DecodeFeatures(words, id);
  if (data.size() >= ata::kIdentifySize && data[ata::kSignatureByte] == ata::kIntegritySignature)
    id.integrity = data[ata::kChecksumByte] == ata::IntegrityChecksum(data) ? Integrity::Valid : Integrity::Invalid;
  return id;
}

std::optional<std::uint64_t> AtaIdentity::Sectors() const { return sectors48 ? sectors48 : sectors28; }

std::optional<std::uint64_t> AtaIdentity::CapacityBytes() const {
  const auto sectors = Sectors();
  if (!sectors) return std::nullopt;
  const std::uint64_t size = logicalSectorSize.value_or(512);
  if (*sectors > std::numeric_limits<std::uint64_t>::max() / size) return std::nullopt;
  return *sectors * size;
}

namespace {

// Word 80: each bit a major version the drive conforms to.
constexpr std::array<std::string_view, 13> kMajorVersions = {
    "", "ATA-1", "ATA-2", "ATA-3", "ATA/ATAPI-4", "ATA/ATAPI-5", "ATA/ATAPI-6",
    "ATA/ATAPI-7", "ATA8-ACS", "ACS-2", "ACS-3", "ACS-4", "ACS-5",
};

struct MinorVersion {
  std::uint16_t code;
  std::string_view name;
};

// Word 81: the revision of the standard the drive was built to.
constexpr MinorVersion kMinorVersions[] = {
    {0x0001, "ATA-1 X3T9.2/781D prior to revision 4"},
    {0x0002, "ATA-1 published, ANSI X3.221-1994"},
    {0x0003, "ATA-1 X3T9.2/781D revision 4"},
    {0x0004, "ATA-2 published, ANSI X3.279-1996"},
    {0x0005, "ATA-2 X3T10/948D prior to revision 2k"},
    {0x0006, "ATA-3 X3T10/2008D revision 1"},
    {0x0007, "ATA-2 X3T10/948D revision 2k"},
    {0x0008, "ATA-3 X3T10/2008D revision 0"},
    {0x0009, "ATA-2 X3T10/948D revision 3"},
    {0x000A, "ATA-3 published, ANSI X3.298-1997"},
    {0x000B, "ATA-3 X3T10/2008D revision 6"},
    {0x000C, "ATA-3 X3T13/2008D revision 7 and 7a"},
    {0x000D, "ATA/ATAPI-4 X3T13/1153D revision 6"},
    {0x000E, "ATA/ATAPI-4 T13/1153D revision 13"},
    {0x000F, "ATA/ATAPI-4 X3T13/1153D revision 7"},
    {0x0010, "ATA/ATAPI-4 T13/1153D revision 18"},
    {0x0011, "ATA/ATAPI-4 T13/1153D revision 15"},
    {0x0012, "ATA/ATAPI-4 published, ANSI NCITS 317-1998"},
    {0x0013, "ATA/ATAPI-5 T13/1321D revision 3"},
    {0x0014, "ATA/ATAPI-4 T13/1153D revision 14"},
    {0x0015, "ATA/ATAPI-5 T13/1321D revision 1"},
    {0x0016, "ATA/ATAPI-5 published, ANSI NCITS 340-2000"},
    {0x0017, "ATA/ATAPI-4 T13/1153D revision 17"},
    {0x0018, "ATA/ATAPI-6 T13/1410D revision 0"},
    {0x0019, "ATA/ATAPI-6 T13/1410D revision 3a"},
    {0x001A, "ATA/ATAPI-7 T13/1532D revision 1"},
    {0x001B, "ATA/ATAPI-6 T13/1410D revision 2"},
    {0x001C, "ATA/ATAPI-6 T13/1410D revision 1"},
    {0x001D, "ATA/ATAPI-7 published, ANSI INCITS 397-2005"},
    {0x001E, "ATA/ATAPI-7 T13/1532D revision 0"},
    {0x001F, "ACS-3 T13/2161-D revision 3b"},
    {0x0021, "ATA/ATAPI-7 T13/1532D revision 4a"},
    {0x0022, "ATA/ATAPI-6 published, ANSI INCITS 361-2002"},
    {0x0027, "ATA8-ACS T13/1699-D revision 3c"},
    {0x0028, "ATA8-ACS T13/1699-D revision 6"},
    {0x0029, "ATA8-ACS T13/1699-D revision 4"},
    {0x0031, "ACS-2 T13/2015-D revision 2"},
    {0x0033, "ATA8-ACS T13/1699-D revision 3e"},
    {0x0039, "ATA8-ACS T13/1699-D revision 4c"},
    {0x0042, "ATA8-ACS T13/1699-D revision 3f"},
    {0x0052, "ATA8-ACS T13/1699-D revision 3b"},
    {0x005E, "ACS-4 T13/BSR INCITS 529 revision 5"},
    {0x006D, "ACS-3 T13/2161-D revision 5"},
    {0x0082, "ACS-2 published, ANSI INCITS 482-2012"},
    {0x0107, "ATA8-ACS T13/1699-D revision 2d"},
    {0x010A, "ACS-3 published, ANSI INCITS 522-2014"},
    {0x0110, "ACS-2 T13/2015-D revision 3"},
    {0x011B, "ACS-3 T13/2161-D revision 4"},
};

// The highest bit set among bits first..last, or -1.
int HighestBit(std::uint16_t word, int first, int last) {
  for (int bit = last; bit >= first; --bit)
    if (Bit(word, bit)) return bit;
  return -1;
}

std::string Hex4(std::uint16_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[value >> shift & 0xF];
  return text;
}

}  // namespace

std::optional<std::string> AtaVersionText(const AtaIdentity& ata) {
  if (!ata.majorVersion && !ata.minorVersion) return std::nullopt;
  std::string_view major, minor;
  if (ata.majorVersion) {
    const int bit = HighestBit(*ata.majorVersion, 1, 14);
    if (bit > 0 && static_cast<std::size_t>(bit) < kMajorVersions.size()) major = kMajorVersions[bit];
  }
  if (ata.minorVersion)
    for (const MinorVersion& m : kMinorVersions)
      if (m.code == *ata.minorVersion) minor = m.name;
  if (!major.empty() && minor.substr(0, major.size()) == major) return std::string(minor);
  std::string text = !major.empty() ? std::string(major) : std::string("Unknown(") + Hex4(ata.majorVersion.value_or(0)) + ")";
  if (!minor.empty())
    text += std::string(", ").append(minor);
  else if (ata.minorVersion)
    text += std::string(" (unknown minor revision code: ") + Hex4(*ata.minorVersion) + ")";
  else
    text += " (minor revision not indicated)";
  return text;
}

std::optional<std::string> SataVersionName(std::uint16_t word222) {
  static constexpr std::array<std::string_view, 11> kNames = {
      "ATA8-AST", "SATA 1.0a", "SATA II Ext", "SATA 2.5", "SATA 2.6", "SATA 3.0",
      "SATA 3.1", "SATA 3.2",  "SATA 3.3",    "SATA 3.4", "SATA 3.5",
  };
  if ((word222 & 0xF000) != 0x1000) return std::nullopt;
  const int bit = HighestBit(word222, 0, 11);
  if (bit < 0 || static_cast<std::size_t>(bit) >= kNames.size()) return std::nullopt;
  return std::string(kNames[bit]);
}

std::optional<std::string> SataSpeedName(unsigned generation) {
  switch (generation) {
    case 1: return "1.5 Gb/s";
    case 2: return "3.0 Gb/s";
    case 3: return "6.0 Gb/s";
    default: return std::nullopt;
  }
}

unsigned HighestSataSpeed(std::uint16_t speeds) {
  const int bit = HighestBit(speeds, 1, 3);
  return bit < 0 ? 0 : static_cast<unsigned>(bit);
}

std::optional<std::string> AtaFormFactorName(std::uint16_t word168) {
  static constexpr std::array<std::string_view, 10> kNames = {
      "", "5.25 inches", "3.5 inches", "2.5 inches", "1.8 inches", "< 1.8 inches", "mSATA", "M.2", "MicroSSD", "CFast",
  };
  if (word168 == 0 || word168 >= kNames.size()) return std::nullopt;
  return std::string(kNames[word168]);
}

std::string AtaSecurityText(const AtaSecurity& s) {
  if (!s.supported) return "Unavailable";
  if (!s.enabled) return s.frozen ? "Disabled, frozen [SEC2]" : "Disabled, NOT FROZEN [SEC1]";
  std::string text = std::string("ENABLED, PW level ") + (s.maximumLevel ? "MAX" : "HIGH");
  if (s.locked) return text + ", **LOCKED** [SEC4]";
  return text + (s.frozen ? ", not locked, frozen [SEC6]" : ", not locked, not frozen [SEC5]");
}

}  // namespace tolvex::identity
