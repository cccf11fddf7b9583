#include "backends/capture/anonymize.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "backends/capture/pass_through_width.h"
#include "platform/records.h"
#include "protocol/ata.h"
#include "protocol/nvme.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"

namespace tolvex::capture {

namespace {

// Property and protocol values of the NVMe identify query (the platform's storage headers).
constexpr std::uint32_t kStorageAdapterProtocolSpecificProperty = 49;
constexpr std::uint32_t kStorageDeviceProtocolSpecificProperty = 50;
constexpr std::uint32_t kProtocolTypeNvme = 3;
constexpr std::uint32_t kNvmeDataTypeIdentify = 1;
constexpr std::uint32_t kNvmeIdentifyController = nvme::kCnsController;

constexpr std::uint8_t kAtaIdentifyPacket = ata::kIdentifyPacketDevice;
constexpr std::size_t kIdentifySize = ata::kIdentifySize, kIdentifySerial = ata::kSerial.offset,
                      kSerialLength = ata::kSerial.length;

std::uint32_t U32(const Bytes& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  if (offset + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

bool IsBlank(std::uint8_t b) { return b == ' ' || b == 0; }

void SwapPairs(Bytes& bytes, std::size_t from = 0) { wire::SwapBytePairs(bytes, from); }

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

bool IsAscii(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

class Scrubber {
 public:
  // Replaces the serial in bytes [offset, offset + length), cut to the buffer. `swapped`: an ATA
  // string, each pair of characters stored the other way round.
  void Field(Bytes& bytes, std::size_t offset, std::size_t length, bool swapped) {
    if (offset >= bytes.size()) return;
    const std::size_t end = std::min(bytes.size(), offset + length);
    const Bytes before(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    Bytes logical = before;
    // A cut ATA string has a character without its partner; read only whole pairs as text and
    // blank the rest.
    if (swapped && logical.size() % 2 != 0) logical.pop_back();
    if (swapped) SwapPairs(logical);
    auto first = std::find_if_not(logical.begin(), logical.end(), IsBlank);
    if (first != logical.end()) {
      auto last = std::find_if_not(logical.rbegin(), logical.rend(), IsBlank).base();
      const Bytes serial(first, last);
      auto [it, added] = numbers_.emplace(serial, static_cast<int>(numbers_.size()) + 1);
      const std::string placeholder = Placeholder(it->second, serial.size());
      std::copy(placeholder.begin(), placeholder.end(), first);
      serials_.push_back(serial);
      ++replaced_;
    }
    if (swapped) SwapPairs(logical);
    std::copy(logical.begin(), logical.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    if (swapped && before.size() % 2 != 0) bytes[end - 1] = IsBlank(before.back()) ? before.back() : '0';
    const Bytes after(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    if (after != before) fields_.emplace_back(before, after);
  }

  // 512 bytes of ATA IDENTIFY data at `offset` (or what of them the answer holds).
  void Identify(Bytes& bytes, std::size_t offset) {
    Field(bytes, offset + kIdentifySerial, kSerialLength, true);
    // The integrity word, when the drive sets it, covers the new serial.
    if (offset + kIdentifySize <= bytes.size() && bytes[offset + ata::kSignatureByte] == ata::kIntegritySignature)
      bytes[offset + ata::kChecksumByte] = ata::IntegrityChecksum(std::span(bytes).subspan(offset, kIdentifySize));
  }

  // The recorded conversions of the replaced fields now convert the placeholders: ASCII, which
  // reads alike in every ANSI code page. A conversion that still holds a serial anywhere (a field
  // cut differently, say) is dropped; a replay converts it through Windows-1252.
  void Conversions(std::vector<Conversion>& list) const {
    std::vector<Conversion> kept;
    for (Conversion& c : list) {
      auto field = std::find_if(fields_.begin(), fields_.end(), [&](const auto& f) { return f.first == c.bytes; });
      if (field != fields_.end()) {
        if (IsAscii(field->second)) kept.push_back({field->second, Text(field->second.begin(), field->second.end())});
      } else if (!HoldsSerial(c)) {
        kept.push_back(std::move(c));
      }
    }
    list = std::move(kept);
  }

  int Replaced() const { return replaced_; }

 private:
  bool HoldsSerial(const Conversion& c) const {
    Bytes swapped = c.bytes, shifted = c.bytes;
    SwapPairs(swapped);
    SwapPairs(shifted, 1);
    Bytes text;  // the text's characters below U+0100, which is all a serial's bytes can match
    for (char16_t ch : c.text) text.push_back(ch < 0x100 ? static_cast<std::uint8_t>(ch) : std::uint8_t{0});
    return std::any_of(serials_.begin(), serials_.end(), [&](const Bytes& serial) {
      return Contains(c.bytes, serial) || Contains(swapped, serial) || Contains(shifted, serial) ||
             Contains(text, serial);
    });
  }

  std::map<Bytes, int, BytesLess> numbers_;
  std::vector<Bytes> serials_;
  std::vector<std::pair<Bytes, Bytes>> fields_;  // raw field bytes before and after
  int replaced_ = 0;
};

void Descriptor(const IoCall& io, Bytes& out, Scrubber& scrub) {
  // The standard query for the device property: a STORAGE_DEVICE_DESCRIPTOR comes back.
  if (!io.input || io.input->size() < 8 || U32(*io.input, 0) != StorageDeviceProperty ||
      U32(*io.input, 4) != PropertyStandardQuery)
    return;
  const std::uint32_t offset = U32(out, offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset));
  if (out.size() < offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) || offset == 0 || offset >= out.size()) return;
  auto zero = std::find(out.begin() + offset, out.end(), std::uint8_t{0});
  scrub.Field(out, offset, static_cast<std::size_t>(zero - out.begin()) - offset, false);
}

void NvmeIdentify(const IoCall& io, Bytes& out, Scrubber& scrub) {
  // STORAGE_PROPERTY_QUERY with STORAGE_PROTOCOL_SPECIFIC_DATA in its parameters; the answer is a
  // STORAGE_PROTOCOL_DATA_DESCRIPTOR whose data offset counts from the protocol data at byte 8.
  if (!io.input || io.input->size() < 20) return;
  const std::uint32_t property = U32(*io.input, 0);
  if (property != kStorageAdapterProtocolSpecificProperty && property != kStorageDeviceProtocolSpecificProperty)
    return;
  if (U32(*io.input, 8) != kProtocolTypeNvme || U32(*io.input, 12) != kNvmeDataTypeIdentify ||
      U32(*io.input, 16) != kNvmeIdentifyController || out.size() < 32)
    return;
  const std::uint64_t data = 8 + std::uint64_t{U32(out, 24)};
  constexpr StringField kControllerSerial = nvme::controller::kSerial;
  if (data + kControllerSerial.offset < out.size())
    scrub.Field(out, static_cast<std::size_t>(data) + kControllerSerial.offset, kControllerSerial.length, false);
}

void Smart(const IoCall& io, Bytes& out, Scrubber& scrub) {
  constexpr std::size_t kCommand = offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bCommandReg);
  if (!io.input || io.input->size() <= kCommand) return;
  const std::uint8_t command = (*io.input)[kCommand];
  if (command == ID_CMD || command == kAtaIdentifyPacket) scrub.Identify(out, offsetof(SENDCMDOUTPARAMS, bBuffer));
}

void PassThrough(const IoCall& io, Bytes& out, int bits, Scrubber& scrub) {
  if (!io.input) return;
  const auto request = ReadPassThroughHead(*io.input, bits);
  const auto answer = ReadPassThroughHead(out, bits);
  if (!request || !answer || request->DataIn != SCSI_IOCTL_DATA_IN) return;
  const std::uint8_t* cdb = request->Cdb;
  const std::uint64_t data = request->DataBufferOffset;
  if (data >= out.size()) return;
  const auto at = static_cast<std::size_t>(data);
  const bool ata12 = cdb[0] == sat::kAtaPassThrough12 && (cdb[9] == ID_CMD || cdb[9] == kAtaIdentifyPacket);
  const bool ata16 = cdb[0] == sat::kAtaPassThrough16 && (cdb[14] == ID_CMD || cdb[14] == kAtaIdentifyPacket);
  if (ata12 || ata16) {
    scrub.Identify(out, at);
  } else if (cdb[0] == scsi::kInquiry && (cdb[1] & scsi::kEvpd) != 0 &&
             cdb[scsi::kCdbPageCode] == scsi::page::kUnitSerialNumber) {
    // Unit serial number page: page code, length in byte 3, the serial from byte 4.
    const std::size_t transferred = std::min<std::size_t>(answer->DataTransferLength, out.size() - at);
    if (transferred < scsi::kVpdHeadSize || out[at + scsi::kVpdPageCode] != scsi::page::kUnitSerialNumber) return;
    scrub.Field(out, at + scsi::kVpdHeadSize, std::min<std::size_t>(out[at + 3], transferred - scsi::kVpdHeadSize), false);
  }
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
  for (Call& call : capture.calls) {
    auto* io = std::get_if<IoCall>(&call);
    if (io == nullptr) continue;
    switch (io->controlCode) {
      case IOCTL_STORAGE_QUERY_PROPERTY:
        Descriptor(*io, io->output, scrub);
        NvmeIdentify(*io, io->output, scrub);
        break;
      case SMART_RCV_DRIVE_DATA:
        Smart(*io, io->output, scrub);
        break;
      case IOCTL_SCSI_PASS_THROUGH:
        PassThrough(*io, io->output, capture.passThroughBits, scrub);
        break;
      default:
        break;
    }
  }
  scrub.Conversions(capture.toText);
  scrub.Conversions(capture.fromText);
  capture.anonymized = true;
  return scrub.Replaced();
}

}  // namespace tolvex::capture
