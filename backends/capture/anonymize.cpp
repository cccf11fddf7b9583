#include "backends/capture/anonymize.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <span>

#include "backends/capture/pass_through_width.h"
#include "backends/win32/records/records.h"
#include "protocol/ata.h"
#include "protocol/nvme.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"

namespace tolvex::capture {

namespace {

// The protocol-specific property query: STORAGE_PROTOCOL_SPECIFIC_DATA where the query's
// parameters start, and at the same place in the answer's STORAGE_PROTOCOL_DATA_DESCRIPTOR.
constexpr std::size_t kProtocolData = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
static_assert(kProtocolData == offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData));
constexpr std::size_t kProtocolType = kProtocolData + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolType);
constexpr std::size_t kDataType = kProtocolData + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType);
constexpr std::size_t kRequestValue = kProtocolData + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue);
constexpr std::size_t kProtocolDataOffset = kProtocolData + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset);

constexpr std::uint8_t kAtaIdentifyPacket = ata::kIdentifyPacketDevice;
constexpr std::uint8_t kInquiry = scsi::kInquiry;
constexpr std::size_t kIdentifySize = ata::kIdentifySize;

// How an identifier is stored in its field.
enum class Form {
  Text,      // characters, with blanks or zeros around them
  AtaText,   // an ATA string: each pair of characters stored the other way round
  Binary,    // raw bytes (a world wide name, an EUI-64); all zero stands for none
  AtaWords,  // raw bytes in 16-bit little-endian words (IDENTIFY's world wide name)
  Erase,     // bytes that may hold anything of the maker's: zeroed, nothing to search for
};

// One identifier field of an answer's data: its offset, its length (cut to the data the answer
// holds) and its form. A new identifier of a known answer is one more line in its table.
struct Field {
  std::size_t offset, length;
  Form form;
};

constexpr std::size_t kToTheEnd = SIZE_MAX;

// ATA IDENTIFY DEVICE and IDENTIFY PACKET DEVICE data.
constexpr Field kIdentifyFields[] = {
    {ata::kSerial.offset, ata::kSerial.length, Form::AtaText},  // serial number, words 10-19
    {2 * ata::word::kWorldWideName, 8, Form::AtaWords},  // world wide name, words 108-111
    {352, 60, Form::AtaText},   // current media serial number, words 176-205
};
// Standard SCSI INQUIRY data: from byte 36 on, the maker's own (often a serial) and the rest.
constexpr Field kInquiryFields[] = {{36, kToTheEnd, Form::Erase}};
// NVMe Identify Controller and Identify Namespace data.
constexpr Field kNvmeControllerFields[] = {{nvme::controller::kSerial.offset, nvme::controller::kSerial.length, Form::Text}};
constexpr Field kNvmeNamespaceFields[] = {
    {nvme::ns::kNguid, nvme::ns::kNguidSize, Form::Binary},
    {nvme::ns::kEui64, nvme::ns::kEui64Size, Form::Binary},
};

// Facts that name a drive by its identity, one name a line: the /dev/disk/by-id links of a Linux
// drive ("ata-MODEL_SERIAL", "wwn-0x5000c500d0d0d011", "nvme-eui.00a0b0c0d0e0f014"). Each name
// keeps its kind, up to its first '-'.
constexpr const char* kIdentityNameFacts[] = {"byIdNames"};

std::uint32_t U32(const Bytes& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

bool IsBlank(std::uint8_t b) { return b == ' ' || b == 0; }

template <typename Sequence>
void SwapPairs(Sequence& bytes, std::size_t from = 0) {
  wire::SwapBytePairs(bytes, from);
}

bool IsAscii(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

std::string Hex(const Bytes& bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 0x0F]);
  }
  return text;
}

// An identifier shorter than this is only replaced in its own field: searched for everywhere, it
// would match bytes that are no identifier.
constexpr std::size_t kShortestSearched = 4;

class Scrubber {
 public:
  // Replaces the identifier in bytes [offset, offset + length), cut to the buffer.
  void Field(Bytes& bytes, std::size_t offset, std::size_t length, Form form) {
    if (offset >= bytes.size()) return;
    const std::size_t end = length >= bytes.size() - offset ? bytes.size() : offset + length;
    const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto last = bytes.begin() + static_cast<std::ptrdiff_t>(end);
    if (form == Form::Erase) {
      std::fill(first, last, std::uint8_t{0});
      return;
    }
    const bool swapped = form == Form::AtaText || form == Form::AtaWords;
    Bytes logical(first, last);
    // A cut ATA field has a byte without its partner: only whole pairs are read, the rest blanked.
    const bool odd = swapped && logical.size() % 2 != 0;
    const std::uint8_t leftOver = odd ? logical.back() : 0;
    if (odd) logical.pop_back();
    if (swapped) SwapPairs(logical);
    if (form == Form::Binary || form == Form::AtaWords) {
      if (std::any_of(logical.begin(), logical.end(), [](std::uint8_t b) { return b != 0; })) {
        logical = Replacement(logical);
        ++replaced_;
      }
    } else {
      auto begin = std::find_if_not(logical.begin(), logical.end(), IsBlank);
      if (begin != logical.end()) {
        auto stop = std::find_if_not(logical.rbegin(), logical.rend(), IsBlank).base();
        const Bytes replacement = Replacement(Bytes(begin, stop));
        std::copy(replacement.begin(), replacement.end(), begin);
        ++replaced_;
      }
    }
    if (swapped) SwapPairs(logical);
    std::copy(logical.begin(), logical.end(), first);
    if (odd) bytes[end - 1] = IsBlank(leftOver) ? leftOver : '0';
  }

  void Fields(Bytes& bytes, std::size_t at, std::size_t length, std::span<const capture::Field> fields) {
    const std::size_t end = length >= bytes.size() - std::min(at, bytes.size()) ? bytes.size() : at + length;
    if (at >= end) return;
    for (const capture::Field& field : fields) {
      if (field.offset >= end - at) continue;
      Field(bytes, at + field.offset, std::min(field.length, end - at - field.offset), field.form);
    }
  }

  // Every identifier the fields held, wherever else it stands in `bytes`: as it was, in the other
  // ATA byte order at either alignment, and a binary one in hexadecimal text.
  void Search(Bytes& bytes) const {
    identifiers_.ReplaceIn(bytes);
    for (std::size_t shift : {0u, 1u}) {
      Bytes swapped = bytes;
      SwapPairs(swapped, shift);
      if (!identifiers_.ReplaceIn(swapped)) continue;
      SwapPairs(swapped, shift);
      bytes = std::move(swapped);
    }
    hexForms_.ReplaceIn(bytes);
  }

  // The same in a text (a fact, a system text, a conversion's text): as it was, or in hexadecimal.
  template <typename Chars>
  void SearchText(Chars& text) const {
    identifiers_.ReplaceIn(text);
    hexForms_.ReplaceIn(text);
  }

  template <typename Chars>
  bool HoldsAny(Chars text) const {
    return identifiers_.ReplaceIn(text);
  }

  int Replaced() const { return replaced_; }

 private:
  // Byte strings to replace, found by their first four bytes: a search costs one look-up per
  // position, however many identifiers a capture of many drives holds.
  class Needles {
   public:
    void Add(Bytes from, Bytes to) {
      byPrefix_.emplace(Key(from, 0).value_or(0), list_.size());
      list_.push_back({std::move(from), std::move(to)});
    }

    // Replaces each needle in `text` (bytes or characters, a character above U+00FF matching
    // nothing); true when it found any.
    template <typename Chars>
    bool ReplaceIn(Chars& text) const {
      bool found = false;
      for (std::size_t i = 0; i + kShortestSearched <= text.size();) {
        std::size_t step = 1;
        const auto key = Key(text, i);
        const auto [first, last] = key ? byPrefix_.equal_range(*key) : std::pair{byPrefix_.end(), byPrefix_.end()};
        for (auto it = first; it != last; ++it) {
          const auto& [from, to] = list_[it->second];
          if (i + from.size() > text.size() ||
              !std::equal(from.begin(), from.end(), text.begin() + static_cast<std::ptrdiff_t>(i),
                          [](std::uint8_t a, auto b) { return a == Unsigned(b); }))
            continue;
          for (std::size_t k = 0; k < to.size(); ++k) text[i + k] = static_cast<typename Chars::value_type>(to[k]);
          step = from.size();
          found = true;
          break;
        }
        i += step;
      }
      return found;
    }

   private:
    template <typename Char>
    static std::uint32_t Unsigned(Char c) {
      return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    }
    template <typename Chars>
    static std::optional<std::uint32_t> Key(const Chars& text, std::size_t at) {
      std::uint32_t key = 0;
      for (std::size_t k = 0; k < kShortestSearched; ++k) {
        const std::uint32_t c = Unsigned(text[at + k]);
        if (c > 0xFF) return std::nullopt;
        key |= c << (8 * k);
      }
      return key;
    }

    std::vector<std::pair<Bytes, Bytes>> list_;
    std::unordered_multimap<std::uint32_t, std::size_t> byPrefix_;
  };

  // The placeholder for an identifier, the same wherever the identifier stands.
  Bytes Replacement(const Bytes& identifier) {
    auto [it, added] = numbers_.emplace(identifier, static_cast<int>(numbers_.size()) + 1);
    const std::string placeholder = Placeholder(it->second, identifier.size());
    Bytes to(placeholder.begin(), placeholder.end());
    if (added && identifier.size() >= kShortestSearched) {
      identifiers_.Add(identifier, to);
      if (!IsAscii(identifier) || std::any_of(identifier.begin(), identifier.end(), [](std::uint8_t b) { return b < 0x20; })) {
        Bytes swapped = identifier;
        SwapPairs(swapped);
        const std::string hexTo = Placeholder(it->second, identifier.size() * 2);
        for (const Bytes* form : {&identifier, static_cast<const Bytes*>(&swapped)})
          for (bool upper : {false, true}) {
            const std::string hex = Hex(*form, upper);
            hexForms_.Add(Bytes(hex.begin(), hex.end()), Bytes(hexTo.begin(), hexTo.end()));
          }
      }
    }
    return to;
  }

  std::map<Bytes, int, BytesLess> numbers_;
  Needles identifiers_, hexForms_;  // hexForms_: a binary identifier as hexadecimal text
  int replaced_ = 0;
};

// --- the answers that carry identifiers, and where ----------------------------------------------

// An ATA IDENTIFY answer, noted so that its integrity word is made right after every change.
struct IdentifyAt {
  Bytes* bytes;
  std::size_t at;
};

void Descriptor(const IoCall& io, Bytes& out, Scrubber& scrub) {
  // The standard query for the device property: a STORAGE_DEVICE_DESCRIPTOR comes back.
  if (!io.input || io.input->size() < 8 || U32(*io.input, 0) != StorageDeviceProperty ||
      U32(*io.input, 4) != PropertyStandardQuery)
    return;
  const std::uint32_t offset = U32(out, offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset));
  if (out.size() < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) || offset == 0 || offset >= out.size()) return;
  auto zero = std::find(out.begin() + offset, out.end(), std::uint8_t{0});
  scrub.Field(out, offset, static_cast<std::size_t>(zero - out.begin()) - offset, Form::Text);
}

void NvmeIdentify(const IoCall& io, Bytes& out, Scrubber& scrub) {
  // STORAGE_PROPERTY_QUERY with STORAGE_PROTOCOL_SPECIFIC_DATA in its parameters; the answer is a
  // STORAGE_PROTOCOL_DATA_DESCRIPTOR whose data offset counts from its protocol data at byte 8.
  if (!io.input || io.input->size() < kRequestValue + 4) return;
  const std::uint32_t property = U32(*io.input, 0);
  if (property != StorageAdapterProtocolSpecificProperty && property != StorageDeviceProtocolSpecificProperty)
    return;
  if (U32(*io.input, kProtocolType) != ProtocolTypeNvme || U32(*io.input, kDataType) != NVMeDataTypeIdentify)
    return;
  const std::uint32_t cns = U32(*io.input, kRequestValue);
  if (out.size() < kProtocolDataOffset + 4) return;
  const std::uint64_t data = kProtocolData + std::uint64_t{U32(out, kProtocolDataOffset)};
  if (data >= out.size()) return;
  if (cns == NVME_IDENTIFY_CNS_CONTROLLER) scrub.Fields(out, static_cast<std::size_t>(data), kToTheEnd, kNvmeControllerFields);
  if (cns == NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE) scrub.Fields(out, static_cast<std::size_t>(data), kToTheEnd, kNvmeNamespaceFields);
}

void Smart(const IoCall& io, Bytes& out, Scrubber& scrub, std::vector<IdentifyAt>& identifies) {
  constexpr std::size_t kCommand = offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bCommandReg);
  if (!io.input || io.input->size() <= kCommand) return;
  const std::uint8_t command = (*io.input)[kCommand];
  if (command != ID_CMD && command != kAtaIdentifyPacket) return;
  constexpr std::size_t at = offsetof(SENDCMDOUTPARAMS, bBuffer);
  scrub.Fields(out, at, kIdentifySize, kIdentifyFields);
  identifies.push_back({&out, at});
}

// The Device Identification page (0x83): each designator's identifier, in its own code set.
void DeviceIdentification(Bytes& out, std::size_t at, std::size_t transferred, Scrubber& scrub) {
  if (transferred < 4) return;
  const std::size_t end = at + std::min<std::size_t>(transferred, 4 + (std::size_t{out[at + 2]} << 8 | out[at + 3]));
  for (std::size_t d = at + 4; d + 4 <= end;) {
    const std::size_t length = out[d + 3];
    const std::uint8_t codeSet = out[d] & 0x0F, type = out[d + 1] & 0x0F;
    const Form form = codeSet == 1 ? Form::Binary : Form::Text;
    // Relative target port, target port group and logical unit group: small numbers of the
    // enclosure, no identity. A T10 vendor identification keeps its vendor (8 bytes).
    const std::size_t available = std::min(length, end - (d + 4));
    const std::size_t skip = type == 1 ? 8 : 0;
    if ((type < 4 || type > 6) && available > skip) scrub.Field(out, d + 4 + skip, available - skip, form);
    d += 4 + length;
  }
}

void PassThrough(const IoCall& io, Bytes& out, int bits, Scrubber& scrub, std::vector<IdentifyAt>& identifies) {
  if (!io.input) return;
  const auto request = ReadPassThroughHead(*io.input, bits);
  const auto answer = ReadPassThroughHead(out, bits);
  if (!request || !answer || request->DataIn != SCSI_IOCTL_DATA_IN) return;
  const std::uint8_t* cdb = request->Cdb;
  if (request->DataBufferOffset >= out.size()) return;
  const auto at = static_cast<std::size_t>(request->DataBufferOffset);
  const std::size_t transferred = std::min<std::size_t>(answer->DataTransferLength, out.size() - at);
  const bool ata12 = cdb[0] == sat::kAtaPassThrough12 && (cdb[9] == ID_CMD || cdb[9] == kAtaIdentifyPacket);
  const bool ata16 = cdb[0] == sat::kAtaPassThrough16 && (cdb[14] == ID_CMD || cdb[14] == kAtaIdentifyPacket);
  if (ata12 || ata16) {
    scrub.Fields(out, at, kToTheEnd, kIdentifyFields);
    identifies.push_back({&out, at});
  } else if (cdb[0] == kInquiry && (cdb[1] & 0x01) == 0) {
    scrub.Fields(out, at, transferred, kInquiryFields);
  } else if (cdb[0] == kInquiry && cdb[scsi::kCdbPageCode] == scsi::page::kUnitSerialNumber) {
    // Unit Serial Number page: page code, length in byte 3, the serial from byte 4.
    if (transferred < 4 || out[at + scsi::kVpdPageCode] != scsi::page::kUnitSerialNumber) return;
    scrub.Field(out, at + 4, std::min<std::size_t>(out[at + 3], transferred - 4), Form::Text);
  } else if (cdb[0] == kInquiry && cdb[scsi::kCdbPageCode] == scsi::page::kDeviceIdentification) {
    if (transferred >= 4 && out[at + scsi::kVpdPageCode] == scsi::page::kDeviceIdentification) DeviceIdentification(out, at, transferred, scrub);
  }
}

// A fact of identity names, one a line: each name after its kind replaced as one identifier.
void IdentityNames(std::string& text, Scrubber& scrub) {
  Bytes bytes(text.begin(), text.end());
  for (std::size_t line = 0; line < bytes.size();) {
    std::size_t end = line, from = line;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    while (from < end && bytes[from] != '-') ++from;
    from = from < end ? from + 1 : line;  // a name without a kind is identity throughout
    scrub.Field(bytes, from, end - from, Form::Text);
    line = end + 1;
  }
  text.assign(bytes.begin(), bytes.end());
}

// Word 255: signature 0xA5 in the low byte, then the byte that makes all 512 sum to zero.
void RecomputeIntegrityWord(Bytes& bytes, std::size_t at) {
  if (at + kIdentifySize > bytes.size() || bytes[at + 510] != 0xA5) return;
  unsigned sum = 0;
  for (std::size_t i = 0; i < 511; ++i) sum += bytes[at + i];
  bytes[at + 511] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// The recorded conversions after the search: one whose bytes changed now converts the ASCII they
// became (which reads alike in every ANSI code page); one whose bytes changed into something else,
// or whose text still holds an identifier, is dropped, and a replay converts it through
// Windows-1252.
void Conversions(std::vector<Conversion>& list, const Scrubber& scrub) {
  std::vector<Conversion> kept;
  for (Conversion& c : list) {
    Bytes bytes = c.bytes;
    scrub.Search(bytes);
    if (bytes != c.bytes) {
      if (IsAscii(bytes)) kept.push_back({bytes, Text(bytes.begin(), bytes.end())});
      continue;
    }
    scrub.SearchText(c.text);
    if (!scrub.HoldsAny(c.text)) kept.push_back(std::move(c));
  }
  list = std::move(kept);
}

}  // namespace

std::string Placeholder(int number, std::size_t length) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  if (length >= 4 + digits.size()) return "ANON" + std::string(length - 4 - digits.size(), '0') + digits;
  if (length >= digits.size()) return std::string(length - digits.size(), '0') + digits;
  return digits.substr(digits.size() - length);
}

int Anonymize(Capture& capture) {
  Scrubber scrub;
  std::vector<IdentifyAt> identifies;
  // First every identifier field the program knows, which also learns the identifiers...
  for (Call& call : capture.calls) {
    auto* io = std::get_if<IoCall>(&call);
    if (io == nullptr) continue;
    switch (io->controlCode) {
      case IOCTL_STORAGE_QUERY_PROPERTY:
        Descriptor(*io, io->output, scrub);
        NvmeIdentify(*io, io->output, scrub);
        break;
      case SMART_RCV_DRIVE_DATA:
        Smart(*io, io->output, scrub, identifies);
        break;
      case IOCTL_SCSI_PASS_THROUGH:
        PassThrough(*io, io->output, capture.passThroughBits, scrub, identifies);
        break;
      default:
        break;
    }
  }
  for (Fact& fact : capture.facts) {
    const bool names = std::any_of(std::begin(kIdentityNameFacts), std::end(kIdentityNameFacts),
                                   [&](const char* name) { return fact.name == name; });
    if (!names || !fact.value || !std::holds_alternative<std::string>(*fact.value)) continue;
    IdentityNames(std::get<std::string>(*fact.value), scrub);
  }
  // ...then each of them wherever else it stands: inside another string, in an answer of a kind
  // this code does not know, in a fact or a system text.
  for (Call& call : capture.calls) {
    if (auto* io = std::get_if<IoCall>(&call)) scrub.Search(io->output);
    if (auto* message = std::get_if<MessageCall>(&call)) scrub.SearchText(message->text);
  }
  for (Fact& fact : capture.facts)
    if (fact.value && std::holds_alternative<std::string>(*fact.value)) scrub.SearchText(std::get<std::string>(*fact.value));
  for (const IdentifyAt& identify : identifies) RecomputeIntegrityWord(*identify.bytes, identify.at);
  Conversions(capture.toText, scrub);
  Conversions(capture.fromText, scrub);
  capture.anonymized = true;
  return scrub.Replaced();
}

}  // namespace tolvex::capture
