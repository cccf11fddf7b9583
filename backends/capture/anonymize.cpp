#include "backends/capture/anonymize.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <type_traits>
#include <span>

#include "protocol/ata.h"
#include "protocol/nvme.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"

namespace tolvex::capture {

namespace {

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
  // Byte strings to replace, each by the placeholder of its number and its length. A text is
  // searched from its start: where needles start, the longest is replaced (of equal ones, the one
  // added last) and the search goes on after it. The needles are read backwards into one automaton
  // (Aho-Corasick), through which a text runs from its end, so that each position knows the
  // longest needle that starts there in one step: the time grows with the text alone, however many
  // needles share a prefix (a stranger's drives may answer thousands of designators that differ
  // only in their last bytes, which a search needle by needle compared at every position).
  class Needles {
   public:
    void Add(const Bytes& from, int number) {
      needles_.push_back({pool_.size(), static_cast<std::uint32_t>(from.size()), number});
      pool_.insert(pool_.end(), from.begin(), from.end());
      built_ = false;
    }

    // Replaces the needles in `text` (bytes or characters, a character above U+00FF matching
    // nothing); true when it found any.
    template <typename Chars>
    bool ReplaceIn(Chars& text) const {
      if (needles_.empty()) return false;
      if (!built_) Build();
      // The text in blocks, each run through from its end to its start, and on past its end as
      // far as a needle reaches; so only one block's findings are held.
      const std::size_t block = std::max<std::size_t>(kBlock, longestNeedle_);
      std::vector<std::uint32_t> found;
      bool any = false;
      for (std::size_t i = 0; i < text.size();) {
        const std::size_t begin = i, end = std::min(text.size(), begin + block);
        found.assign(end - begin, kNone);
        std::uint32_t state = 0;
        for (std::size_t at = std::min(text.size(), end + longestNeedle_ - 1); at-- > begin;) {
          const std::uint32_t c = Unsigned(text[at]);
          state = c > 0xFF ? 0 : Step(state, static_cast<std::uint8_t>(c));
          if (at < end) found[at - begin] = longest_[state];
        }
        for (; i < end; ++i) {
          if (found[i - begin] == kNone) continue;
          const Needle& needle = needles_[found[i - begin]];
          const std::string to = Placeholder(needle.number, needle.length);
          for (std::size_t k = 0; k < to.size(); ++k)
            text[i + k] = static_cast<typename Chars::value_type>(static_cast<unsigned char>(to[k]));
          i += needle.length - 1;
          any = true;
        }
      }
      return any;
    }

   private:
    struct Needle {
      std::size_t offset;  // in pool_
      std::uint32_t length;
      int number;
    };
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr std::size_t kBlock = 1 << 16;

    template <typename Char>
    static std::uint32_t Unsigned(Char c) {
      return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(c));
    }

    // The node reached from `node` by `c`, following the failure links.
    std::uint32_t Step(std::uint32_t node, std::uint8_t c) const {
      for (;;) {
        const auto first = label_.begin() + childBegin_[node], last = label_.begin() + childBegin_[node + 1];
        const auto child = std::lower_bound(first, last, c);
        if (child != last && *child == c) return static_cast<std::uint32_t>(child - label_.begin());
        if (node == 0) return 0;
        node = fail_[node];
      }
    }

    // The trie of the reversed needles, node by node in breadth-first order, so that the children
    // of a node lie together in label order; then each node's failure link and the longest needle
    // that ends there or at a node its failure links reach.
    void Build() const {
      label_.assign(1, 0);
      longest_.assign(1, kNone);
      childBegin_.clear();
      longestNeedle_ = 0;
      std::vector<std::uint32_t> order(needles_.size());
      for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
      // The needles of each node not yet built (a range of `order`), in node order; the depth
      // grows by one where a level of the trie ends.
      std::deque<std::pair<std::uint32_t, std::uint32_t>> pending{{0, static_cast<std::uint32_t>(order.size())}};
      std::uint32_t d = 0, levelEnd = 1;
      for (std::uint32_t node = 0; node < label_.size(); ++node) {
        childBegin_.push_back(static_cast<std::uint32_t>(label_.size()));
        if (node == levelEnd) {
          ++d;
          levelEnd = static_cast<std::uint32_t>(label_.size());
        }
        const auto [from, to] = pending.front();
        pending.pop_front();
        // The needle's byte `d` from its end; -1 for a needle that ends at this node.
        const auto key = [&](std::uint32_t k) {
          const Needle& n = needles_[k];
          return n.length == d ? -1 : int{pool_[n.offset + n.length - 1 - d]};
        };
        const auto first = order.begin() + from, last = order.begin() + to;
        std::sort(first, last, [&](std::uint32_t a, std::uint32_t b) {
          const int ka = key(a), kb = key(b);
          return ka != kb ? ka < kb : a < b;
        });
        auto it = first;
        for (; it != last && key(*it) < 0; ++it) longest_[node] = *it;  // of equal needles the last added
        while (it != last) {
          const int c = key(*it);
          auto next = it;
          while (next != last && key(*next) == c) ++next;
          label_.push_back(static_cast<std::uint8_t>(c));
          longest_.push_back(kNone);
          pending.emplace_back(static_cast<std::uint32_t>(it - order.begin()), static_cast<std::uint32_t>(next - order.begin()));
          it = next;
        }
      }
      childBegin_.push_back(static_cast<std::uint32_t>(label_.size()));
      for (auto* grown : {&childBegin_, &longest_}) grown->shrink_to_fit();
      label_.shrink_to_fit();
      fail_.assign(label_.size(), 0);
      // A node's failure link lies nearer the root, so breadth-first order has it done already.
      for (std::uint32_t node = 0; node + 1 < childBegin_.size(); ++node) {
        for (std::uint32_t child = childBegin_[node]; child < childBegin_[node + 1]; ++child) {
          fail_[child] = node == 0 ? 0 : Step(fail_[node], label_[child]);
          if (longest_[child] == kNone) longest_[child] = longest_[fail_[child]];
        }
      }
      for (const Needle& n : needles_) longestNeedle_ = std::max<std::size_t>(longestNeedle_, n.length);
      built_ = true;
    }

    std::vector<Needle> needles_;
    Bytes pool_;  // the needles' bytes, one after another
    // The automaton, built at the first search after a needle was added.
    mutable bool built_ = false;
    mutable std::vector<std::uint8_t> label_;          // the byte that leads to the node
    mutable std::vector<std::uint32_t> childBegin_;    // a node's children: childBegin_[n] to childBegin_[n + 1]
    mutable std::vector<std::uint32_t> fail_, longest_;
    mutable std::size_t longestNeedle_ = 0;
  };

  // The placeholder for an identifier, the same wherever the identifier stands.
  Bytes Replacement(const Bytes& identifier) {
    auto [it, added] = numbers_.emplace(BytesLess::View(identifier), static_cast<int>(numbers_.size()) + 1);
    const std::string placeholder = Placeholder(it->second, identifier.size());
    Bytes to(placeholder.begin(), placeholder.end());
    if (added && identifier.size() >= kShortestSearched) {
      identifiers_.Add(identifier, it->second);
      if (!IsAscii(identifier) || std::any_of(identifier.begin(), identifier.end(), [](std::uint8_t b) { return b < 0x20; })) {
        Bytes swapped = identifier;
        SwapPairs(swapped);
        for (const Bytes* form : {&identifier, static_cast<const Bytes*>(&swapped)})
          for (bool upper : {false, true}) {
            const std::string hex = Hex(*form, upper);
            hexForms_.Add(Bytes(hex.begin(), hex.end()), it->second);
          }
      }
    }
    return to;
  }

  // Each identifier's number, by its bytes (a hash: a stranger's capture may hold hundreds of
  // thousands of identifiers).
  std::unordered_map<std::string, int> numbers_;
  Needles identifiers_, hexForms_;  // hexForms_: a binary identifier as hexadecimal text
  int replaced_ = 0;
};

// --- the answers that carry identifiers, and where ----------------------------------------------

template <typename... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

bool IsIdentify(std::uint8_t command) { return command == ata::kIdentifyDevice || command == ata::kIdentifyPacketDevice; }

// ATA IDENTIFY data, from ATA itself or through ATA PASS-THROUGH: noted so that its integrity word
// is made right after every change. Data the file cut after its last byte that is not zero is
// whole again first, so that the word's place is there.
void Identify(Bytes& data, Scrubber& scrub, std::vector<Bytes*>& identifies) {
  if (data.size() < kIdentifySize) data.resize(kIdentifySize, 0);
  scrub.Fields(data, 0, kIdentifySize, kIdentifyFields);
  identifies.push_back(&data);
}

// The Device Identification page (0x83): each designator's identifier, in its own code set.
void DeviceIdentification(Bytes& out, std::size_t transferred, Scrubber& scrub) {
  if (transferred < 4) return;
  const std::size_t end = std::min<std::size_t>(transferred, 4 + (std::size_t{out[2]} << 8 | out[3]));
  for (std::size_t d = 4; d + 4 <= end;) {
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

// A SCSI command's data by its CDB: IDENTIFY through ATA PASS-THROUGH (12) or (16), standard
// INQUIRY data, and the Unit Serial Number and Device Identification pages.
void ScsiAnswer(const ScsiCommand& command, ScsiResult& result, Scrubber& scrub, std::vector<Bytes*>& identifies) {
  const Bytes& cdb = command.cdb;
  Bytes& data = result.data;
  // What the device sent, as far as the data holds it.
  const std::size_t transferred = std::min<std::size_t>(result.transferred, data.size());
  const bool ata12 = cdb.size() >= 12 && cdb[0] == sat::kAtaPassThrough12 && IsIdentify(cdb[9]);
  const bool ata16 = cdb.size() >= 16 && cdb[0] == sat::kAtaPassThrough16 && IsIdentify(cdb[14]);
  const bool inquiry = cdb.size() >= 6 && cdb[0] == scsi::kInquiry;
  if (ata12 || ata16) {
    Identify(data, scrub, identifies);
  } else if (inquiry && (cdb[1] & scsi::kEvpd) == 0) {
    scrub.Fields(data, 0, transferred, kInquiryFields);
  } else if (inquiry && cdb[scsi::kCdbPageCode] == scsi::page::kUnitSerialNumber) {
    // Unit Serial Number page: page code, length in byte 3, the serial from byte 4.
    if (transferred < 4 || data[scsi::kVpdPageCode] != scsi::page::kUnitSerialNumber) return;
    scrub.Field(data, 4, std::min<std::size_t>(data[3], transferred - 4), Form::Text);
  } else if (inquiry && cdb[scsi::kCdbPageCode] == scsi::page::kDeviceIdentification) {
    if (transferred >= 4 && data[scsi::kVpdPageCode] == scsi::page::kDeviceIdentification)
      DeviceIdentification(data, transferred, scrub);
  }
}

// NVMe Identify by its CNS (the low byte of command dword 10): the controller's and the
// namespace's data structures.
void NvmeAnswer(const NvmeAdminCommand& command, NvmeResult& result, Scrubber& scrub) {
  if (command.opcode != nvme::kAdminIdentify) return;
  const std::uint32_t cns = command.cdw[0] & 0xFF;
  if (cns == nvme::kCnsController) scrub.Fields(result.data, 0, kToTheEnd, kNvmeControllerFields);
  if (cns == nvme::kCnsNamespace) scrub.Fields(result.data, 0, kToTheEnd, kNvmeNamespaceFields);
}

// A name of a drive by its identity ("ata-MODEL_SERIAL", "wwn-0x5000c500d0d0d011"): all after
// its kind, up to its first '-', replaced as one identifier.
void IdentityName(Bytes& bytes, std::size_t line, std::size_t end, Scrubber& scrub) {
  std::size_t from = line;
  while (from < end && bytes[from] != '-') ++from;
  from = from < end ? from + 1 : line;  // a name without a kind is identity throughout
  scrub.Field(bytes, from, end - from, Form::Text);
}

void IdentityName(std::string& name, Scrubber& scrub) {
  Bytes bytes(name.begin(), name.end());
  IdentityName(bytes, 0, bytes.size(), scrub);
  name.assign(bytes.begin(), bytes.end());
}

// A fact of identity names, one a line: each name after its kind replaced as one identifier.
void IdentityNames(std::string& text, Scrubber& scrub) {
  Bytes bytes(text.begin(), text.end());
  for (std::size_t line = 0; line < bytes.size();) {
    std::size_t end = line;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    IdentityName(bytes, line, end, scrub);
    line = end + 1;
  }
  text.assign(bytes.begin(), bytes.end());
}

// Word 255: signature 0xA5 in the low byte, then the byte that makes all 512 sum to zero.
void RecomputeIntegrityWord(Bytes& bytes) {
  if (bytes.size() < ata::kIdentifySize || bytes[ata::kSignatureByte] != ata::kIntegritySignature) return;
  bytes[ata::kChecksumByte] = ata::IntegrityChecksum(bytes);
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

namespace {

// Every identifier field the program knows, which also learns the identifiers; the IDENTIFY data
// whose integrity word is to be made again are noted in `identifies`.
void ScrubKnownFields(typed::Capture& capture, Scrubber& scrub, std::vector<Bytes*>& identifies) {
  for (typed::Call& call : capture.calls) {
    std::visit(Overloaded{
                   [&](typed::DescriptorCall& c) {
                     if (!c.answer || !c.answer->strings[3]) return;
                     Bytes& serial = *c.answer->strings[3];
                     scrub.Field(serial, 0, serial.size(), Form::Text);
                   },
                   [&](typed::AtaCall& c) {
                     if (IsIdentify(c.command.registers.command)) Identify(c.result.data, scrub, identifies);
                   },
                   [&](typed::ScsiCall& c) { ScsiAnswer(c.command, c.result, scrub, identifies); },
                   [&](typed::NvmeCall& c) { NvmeAnswer(c.command, c.result, scrub); },
                   [&](typed::NamesCall& c) {
                     for (std::string& name : c.names.byId) IdentityName(name, scrub);
                   },
                   [](auto&) {},
               },
               call);
  }
  for (Fact& fact : capture.facts) {
    const bool names = std::any_of(std::begin(kIdentityNameFacts), std::end(kIdentityNameFacts),
                                   [&](const char* name) { return fact.name == name; });
    if (!names || !fact.value || !std::holds_alternative<std::string>(*fact.value)) continue;
    IdentityNames(std::get<std::string>(*fact.value), scrub);
  }
}

// Each learnt identifier wherever else it stands: inside another string, in an answer of a kind
// this code does not know, in a name, a fact or a system text.
void SearchEverywhere(typed::Capture& capture, Scrubber& scrub) {
  for (typed::Call& call : capture.calls) {
    std::visit(Overloaded{
                   [&](typed::DescriptorCall& c) {
                     if (!c.answer) return;
                     for (auto& string : c.answer->strings)
                       if (string) scrub.Search(*string);
                   },
                   [&](typed::ScsiCall& c) {
                     scrub.Search(c.result.data);
                     scrub.Search(c.result.sense);
                   },
                   [&](typed::AtaCall& c) { scrub.Search(c.result.data); },
                   [&](typed::NvmeCall& c) { scrub.Search(c.result.data); },
                   [&](typed::NamesCall& c) {
                     if (c.names.kernelName) scrub.SearchText(*c.names.kernelName);
                     for (std::string& name : c.names.byId) scrub.SearchText(name);
                   },
                   [&](typed::MessageCall& c) {
                     if (c.text) scrub.SearchText(*c.text);
                   },
                   [](auto&) {},
               },
               call);
  }
  for (Fact& fact : capture.facts)
    if (fact.value && std::holds_alternative<std::string>(*fact.value)) scrub.SearchText(std::get<std::string>(*fact.value));
  Conversions(capture.toText, scrub);
  Conversions(capture.fromText, scrub);
}

}  // namespace

int Anonymize(typed::Capture& capture) {
  Scrubber scrub;
  std::vector<Bytes*> identifies;
  ScrubKnownFields(capture, scrub, identifies);
  SearchEverywhere(capture, scrub);
  for (Bytes* identify : identifies) RecomputeIntegrityWord(*identify);
  capture.anonymized = true;
  return scrub.Replaced();
}

}  // namespace tolvex::capture
