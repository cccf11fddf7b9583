// Builders of real-shaped drive answers for the identity tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "protocol/ata.h"
#include "protocol/field.h"

namespace tolvex::identity::testing {

// 512 bytes of IDENTIFY DEVICE data, word by word.
struct Identify {
  std::array<std::uint8_t, ata::kIdentifySize> bytes{};

  Identify& Word(std::size_t word, std::uint16_t value) {
    bytes[2 * word] = static_cast<std::uint8_t>(value);
    bytes[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
    return *this;
  }
  Identify& Words(std::size_t first, std::initializer_list<std::uint16_t> values) {
    for (std::uint16_t v : values) Word(first++, v);
    return *this;
  }
  // An ATA string: blank padded, each pair of characters stored the other way round.
  Identify& String(const StringField& field, std::string text) {
    text.resize(field.length, ' ');
    for (std::size_t i = 0; i < field.length; i += 2) {
      bytes[field.offset + i] = static_cast<std::uint8_t>(text[i + 1]);
      bytes[field.offset + i + 1] = static_cast<std::uint8_t>(text[i]);
    }
    return *this;
  }
  Identify& Sign() {
    bytes[ata::kSignatureByte] = ata::kIntegritySignature;
    bytes[ata::kChecksumByte] = ata::IntegrityChecksum(bytes);
    return *this;
  }
  std::span<const std::uint8_t> Span() const { return bytes; }
};

// A SATA solid state drive as such drives answer.
inline Identify SolidStateDrive() {
  Identify id;
  id.Word(0, 0x0040)
      .String(ata::kSerial, "S3Z9NB0K123456A")
      .String(ata::kFirmware, "RVT02B6Q")
      .String(ata::kModel, "Samsung SSD 860 EVO 500GB")
      .Word(49, 0x2F00)
      .Words(60, {0xFFFF, 0x0FFF})
      .Word(69, 0x4020)  // deterministic, zeroed read after TRIM
      .Words(76, {0x000E, 0x0004})  // Gen1-3 supported, Gen2 current
      .Words(80, {0x07F0, 0x006D, 0x7469, 0x7401, 0x4163, 0x7469, 0xBC01, 0x4163})
      .Words(100, {0x6030, 0x3A38, 0, 0})  // 976773168
      .Word(106, 0x4000)
      .Words(108, {0x5002, 0x538E, 0x4012, 0x3456})
      .Word(128, 0x0029)  // supported, frozen, enhanced erase
      .Word(168, 0x0003)
      .Word(169, 0x0001)
      .Word(217, 0x0001)
      .Word(222, 0x10FF)
      .Sign();
  return id;
}

// A spinning drive with 4096-byte physical sectors.
inline Identify SpinningDrive() {
  Identify id;
  id.String(ata::kSerial, "ZA1B2C3D").String(ata::kFirmware, "SC60").String(ata::kModel, "ST4000DM004-2CV104");
  id.Words(82, {0x746B, 0x7D01, 0x4163, 0x3469, 0xBC01, 0x4163})
      .Words(100, {0xBEB0, 0xD1C0, 0x0001, 0})  // 7814037168
      .Word(106, 0x6003)
      .Words(108, {0x5000, 0xC500, 0xA1B2, 0xC3D4})
      .Word(168, 0x0002)
      .Word(209, 0x4000)
      .Word(217, 7200)
      .Word(222, 0x103F)
      .Words(76, {0x000E, 0x0006});
  return id;
}

// A vital product data page: its head and the payload.
inline std::vector<std::uint8_t> Page(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> page(4 + payload.size(), 0);
  page[1] = code;
  page[2] = static_cast<std::uint8_t>(payload.size() >> 8);
  page[3] = static_cast<std::uint8_t>(payload.size());
  std::copy(payload.begin(), payload.end(), page.begin() + 4);
  return page;
}

inline std::vector<std::uint8_t> Ascii(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace tolvex::identity::testing
