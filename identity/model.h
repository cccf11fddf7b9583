// What a drive says about itself, decoded from its answers: a fact the drive does not report (or
// that its answer is too short to hold) is absent, never zero. Strings are the drive's bytes with
// the padding taken off, in no particular character set.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvex::identity {

// A world wide name in its NAA form: the naming authority, the IEEE company id, the vendor's id.
struct WorldWideName {
  std::uint8_t naa = 0;
  std::uint32_t oui = 0;  // 24 bits
  std::uint64_t id = 0;   // 36 bits
  bool operator==(const WorldWideName&) const = default;
};

struct AtaSecurity {
  std::uint16_t word = 0;  // word 128 as it stands
  bool supported = false, enabled = false, locked = false, frozen = false, maximumLevel = false;
};

// The integrity word (255): absent when the drive does not set its signature.
enum class Integrity { NotSet, Valid, Invalid };

// ATA IDENTIFY DEVICE.
struct AtaIdentity {
  std::optional<std::string> model, serial, firmware;
  std::optional<WorldWideName> wwn;
  std::optional<std::uint64_t> sectors28, sectors48;  // user addressable sectors, 28- and 48-bit
  std::optional<std::uint32_t> logicalSectorSize, physicalSectorSize;
  std::optional<std::uint16_t> alignmentSectors;  // logical sectors before the first aligned one
  std::optional<std::uint16_t> rotationRate;      // word 217 unless 0 or 0xFFFF (RotationRateReported says more)
  std::optional<std::uint16_t> formFactor;        // word 168 as reported
  std::optional<std::uint16_t> majorVersion, minorVersion;  // words 80 and 81
  std::optional<std::uint16_t> sataVersion;       // word 222 of a serial transport
  std::optional<std::uint16_t> sataSpeeds;        // word 76 bits 1-3: the generations supported
  std::optional<std::uint8_t> sataCurrentSpeed;   // word 77 bits 1-3: 1, 2 or 3 (Gen1-Gen3)
  std::optional<bool> smartSupported, smartEnabled;
  std::optional<bool> trimSupported;
  std::optional<bool> trimDeterministic, trimZeroed;  // only where TRIM is supported
  std::optional<AtaSecurity> security;
  Integrity integrity = Integrity::NotSet;

  // The user addressable sectors: the 48-bit count where the drive has it, else the 28-bit one.
  std::optional<std::uint64_t> Sectors() const;
  // The sectors times the logical sector size (512 bytes where the drive does not say); none on
  // overflow.
  std::optional<std::uint64_t> CapacityBytes() const;
};

// Standard INQUIRY data.
struct ScsiInquiry {
  std::uint8_t qualifier = 0, deviceType = 0;
  bool removable = false;
  std::uint8_t version = 0;
  std::optional<std::string> vendor, product, revision;
};

// One designator of the device identification page.
struct Designator {
  std::uint8_t association = 0, type = 0, codeSet = 0;
  std::vector<std::uint8_t> value;
  bool operator==(const Designator&) const = default;
};

// Whether an NAA designator is malformed: its length is not the one its NAA field (the high four
// bits of its first byte) calls for, 8 bytes for NAA 2, 3 and 5 and 16 for NAA 6, or the field
// holds a reserved value (every other). False for a designator of another type.
bool MalformedNaa(const Designator& designator);

struct DeviceIdentification {
  // Kept by association; an NAA designator whose type and length do not agree is kept too, so that
  // it can be named malformed, but it never names the unit.
  std::vector<Designator> logicalUnit, targetPort, targetDevice;
  // The logical unit's own name: its first well-formed NAA designator, else its EUI-64 (binary code
  // set).
  std::optional<Designator> LogicalUnitId() const;
};

// Whether a rotation rate word (ATA word 217, the medium rotation rate of VPD page 0xB1) reports
// anything: 1 non-rotating, 0x0401-0xFFFE a rate in rpm. 0 says "not reported"; 0x0002-0x0400 and
// 0xFFFF are reserved, and say nothing either.
constexpr bool RotationRateReported(std::uint16_t rate) { return rate == 1 || (rate >= 0x0401 && rate <= 0xFFFE); }

// Block device characteristics.
struct BlockCharacteristics {
  std::optional<std::uint16_t> rotationRate;  // the field unless 0 or 0xFFFF, as ATA's word 217
  std::optional<std::uint8_t> formFactor;     // nominal form factor, 1-5
};

// Logical block provisioning.
struct Provisioning {
  bool lbpu = false, lbpws = false, lbpws10 = false, ancSup = false, dp = false;
  std::uint8_t lbprz = 0;            // 3 bits
  std::uint8_t provisioningType = 0;  // 0 not reported, 1 resource, 2 thin
  std::uint8_t thresholdExponent = 0;
};

// READ CAPACITY (16), or READ CAPACITY (10) where (16) was refused: (10) gives only the blocks and
// their length.
struct ScsiCapacity {
  std::optional<std::uint64_t> blocks;
  std::optional<std::uint32_t> logicalBlockSize, physicalBlockSize;
  std::optional<bool> lbpme, lbprz;
  std::optional<std::uint16_t> lowestAlignedLba;
  bool fromReadCapacity10 = false;
  std::optional<std::uint64_t> Bytes() const;
};

struct ScsiIdentity {
  std::optional<ScsiInquiry> inquiry;
  std::optional<std::vector<std::uint8_t>> supportedPages;
  std::optional<std::string> unitSerial;
  std::optional<DeviceIdentification> deviceIdentification;
  std::optional<BlockCharacteristics> characteristics;
  std::optional<Provisioning> provisioning;
  std::optional<ScsiCapacity> capacity;
};

// NVMe Identify Controller.
struct NvmeController {
  std::optional<std::uint16_t> pciVendor, pciSubsystemVendor;
  std::optional<std::string> serial, model, firmware;
  std::optional<std::uint32_t> ieeeOui;
  std::optional<std::uint16_t> controllerId;
  std::optional<std::uint32_t> version;
  std::optional<std::uint32_t> namespaceCount;
  std::optional<std::uint64_t> totalCapacity, unallocatedCapacity;  // bytes
  // CMIC bit 1: the subsystem may hold more than one controller, which may share namespaces.
  std::optional<bool> multipleControllers{};
};

// NVMe Identify Namespace.
struct NvmeNamespace {
  std::uint32_t id = 1;  // the namespace the data was asked for
  std::optional<std::uint64_t> size, capacity, utilization;  // blocks
  std::optional<std::uint32_t> formattedLbaSize;             // bytes
  // The formatted LBA format's metadata bytes per block (MS; 0 for none), and whether they are
  // sent at the end of each block (FLBAS bit 4) rather than in a buffer of their own.
  std::optional<std::uint16_t> metadataSize;
  std::optional<bool> metadataExtended;
  // DPS: the end-to-end protection type (0 none, 1-3 Type 1-3) and whether the protection
  // information is the first (true) or the last bytes of the metadata.
  std::optional<std::uint8_t> protectionType;
  std::optional<bool> protectionFirst;
  // NMIC bit 0: the namespace may be reached through more than one controller.
  std::optional<bool> shared;
  std::optional<std::array<std::uint8_t, 8>> eui64;
  std::optional<std::array<std::uint8_t, 16>> nguid;
  // Blocks times the formatted block size; none on overflow or without either.
  static std::optional<std::uint64_t> Bytes(std::optional<std::uint64_t> blocks,
                                            std::optional<std::uint32_t> blockSize);
};

// Two layers that say different things about one fact.
struct Disagreement {
  std::string fact;  // "serial number", "model", "firmware", "capacity"
  std::string layer, value;            // the first layer that reports the fact
  std::string otherLayer, otherValue;  // a layer that says otherwise
  bool operator==(const Disagreement&) const = default;
};

// Everything decoded for one drive.
struct DriveIdentity {
  std::optional<AtaIdentity> ata;
  std::optional<ScsiIdentity> scsi;
  std::optional<NvmeController> nvme;
  std::vector<NvmeNamespace> namespaces;
  std::vector<Disagreement> disagreements;
};

}  // namespace tolvex::identity
