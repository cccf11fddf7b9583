// ATA SMART decoded: the SMART data structure (READ DATA) with its attributes, the threshold
// structure (READ THRESHOLDS), each attribute's state against its threshold, the names of the
// standard attribute ids, and the answer of RETURN STATUS.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tolvex::health {

// An attribute's flags (2 bytes of its entry).
struct AttributeFlags {
  std::uint16_t bits = 0;

  bool Prefailure() const;      // a value at its threshold foretells a failure, else it marks old age
  bool Online() const;          // updated while the drive works, else by off-line collection only
  bool Performance() const;
  bool ErrorRate() const;
  bool EventCount() const;
  bool SelfPreserving() const;  // kept even while SMART is disabled
  // "Pre-fail" or "Old_age", and "Always" or "Offline", the words the attribute tables print.
  std::string_view Type() const;
  std::string_view Updated() const;
};

struct AtaAttribute {
  std::size_t slot = 0;  // its entry in the table (0-29); its threshold stands in the same one
  std::uint8_t id = 0;
  AttributeFlags flags;
  std::uint8_t value = 0, worst = 0;  // normalized: higher is better
  std::uint64_t raw = 0;              // the 48-bit raw value
};

struct AtaSmartData {
  std::uint16_t revision = 0;
  std::vector<AtaAttribute> attributes;  // the entries with an id, in table order
  std::uint8_t offlineCollectionStatus = 0;
  std::uint8_t selfTestStatus = 0;  // bits 7-4 the result of the latest self-test, 3-0 tenths left
  std::uint16_t offlineCollectionSeconds = 0;
  std::uint8_t offlineCapability = 0;
  std::uint16_t smartCapability = 0;
  std::uint8_t errorLoggingCapability = 0;
  std::uint8_t shortTestMinutes = 0, conveyanceTestMinutes = 0;
  std::uint16_t extendedTestMinutes = 0;  // from the word at 375 where byte 373 says so
  bool checksumValid = false;             // the 512 bytes sum to zero
};

struct AtaThreshold {
  std::uint8_t id = 0;  // 0: the entry is unused
  std::uint8_t threshold = 0;
};
struct AtaThresholds {
  std::uint16_t revision = 0;
  std::array<AtaThreshold, 30> entries{};
  bool checksumValid = false;
};

// None for fewer than 512 bytes; a bad checksum is reported, not refused (drives exist whose
// checksum is wrong while the rest holds).
std::optional<AtaSmartData> DecodeAtaSmartData(std::span<const std::uint8_t> data);
std::optional<AtaThresholds> DecodeAtaThresholds(std::span<const std::uint8_t> data);

// The threshold of `attribute`: the entry of its slot when that entry has its id, else the first
// entry with its id; none when there is none.
std::optional<std::uint8_t> ThresholdOf(const AtaAttribute& attribute, const AtaThresholds& thresholds);

// Whether an attribute has failed: its value at or below its threshold now, or its worst value in
// the past. A threshold of 0 never fails (the usage counters have it).
enum class WhenFailed { Never, InThePast, FailingNow };
WhenFailed WhenFailedOf(const AtaAttribute& attribute, std::optional<std::uint8_t> threshold);
// "-", "In_the_past" and "FAILING_NOW", the words the attribute tables print.
std::string_view WhenFailedText(WhenFailed when);

// The name the attribute tables give a standard id when they know nothing of the drive
// ("Reallocated_Sector_Ct" for 5); none for an id without one (they print "Unknown_Attribute").
std::optional<std::string_view> AtaAttributeName(std::uint8_t id);

// RETURN STATUS answers in LBA mid and high: the signature while no threshold is exceeded, the
// exceeded pair once one is; none for any other pair (the command did not run as asked).
enum class SmartStatus { Good, ThresholdExceeded };
std::optional<SmartStatus> DecodeSmartReturnStatus(std::uint8_t lbaMid, std::uint8_t lbaHigh);

}  // namespace tolvex::health
