// The facts more than one layer of a drive reports (vendor, model, serial number, firmware, world
// wide name, the drive's own capacity, its size), each kept with every layer's value in the order
// of precedence. The order is decided here, once (ChooseFacts), so that the terminal block, the
// JSON document and the Prometheus exposition cannot name a drive differently by accident;
// docs/identity.md has it as a table. The drive's layers are decoded from its answers; what the
// system itself says (the storage device descriptor, its size, the geometry) is given by the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "identity/model.h"

namespace tolvex::identity {

// Where a value comes from: one of the drive's own answers, or what the system says of it.
enum class Source : std::uint8_t {
  AtaIdentify,   // IDENTIFY DEVICE, through SMART, else through the SCSI/ATA translation
  NvmeIdentify,  // NVMe Identify Controller and Identify Namespace
  Inquiry,       // SCSI INQUIRY, its VPD pages and READ CAPACITY (16)
  Descriptor,    // the system's storage device descriptor
  System,        // the system's own figure (Linux: the block device's size)
  Geometry,      // the system's geometry, as the drive list counts it
};

// Whether the drive gave the value itself.
constexpr bool FromTheDrive(Source source) {
  return source == Source::AtaIdentify || source == Source::NvmeIdentify || source == Source::Inquiry;
}

template <typename T>
struct Sourced {
  Source source;
  T value;
  bool operator==(const Sourced&) const = default;
};

// One fact as each layer that reports it gives it, the layer that stands first.
template <typename T>
class Fact {
 public:
  // Puts a layer's value after those already there; an absent value takes no place.
  void Add(Source source, std::optional<T> value) {
    if (value) layers_.push_back({source, std::move(*value)});
  }

  // The fact: the first layer's value; none when no layer reports it.
  const Sourced<T>* Best() const { return layers_.empty() ? nullptr : &layers_.front(); }
  // The drive's own answer: the first value the drive itself gave, passing over the system's.
  const Sourced<T>* Own() const {
    for (const Sourced<T>& layer : layers_)
      if (FromTheDrive(layer.source)) return &layer;
    return nullptr;
  }
  // The drive's own answer where it gave one, else the fact: behind a USB bridge the unit's
  // serial, not the bridge's.
  const Sourced<T>* OwnElseBest() const {
    const Sourced<T>* own = Own();
    return own != nullptr ? own : Best();
  }
  const std::vector<Sourced<T>>& Layers() const { return layers_; }

 private:
  std::vector<Sourced<T>> layers_;
};

// A capacity in the drive's own blocks.
struct Capacity {
  std::uint64_t blocks = 0, bytes = 0;
  bool operator==(const Capacity&) const = default;
};

// What the system says of the drive beside the drive's own answers.
struct SystemLayers {
  // The storage device descriptor's strings, as it gave them (padding included).
  std::optional<std::string> vendor, product, revision, serial;
  std::optional<std::uint64_t> sizeBytes;      // the system's own size (Linux: the block device's)
  std::optional<std::uint64_t> geometryBytes;  // the geometry's, as the drive list counts it
};

struct LayeredFacts {
  // The bytes each layer gave, blanks and zero bytes off both ends; never empty.
  Fact<std::string> vendor, model, serial, firmware;
  // The world wide name's bytes: an NAA name (8 or 16 bytes) or an EUI-64 (8, 12 or 16).
  Fact<std::vector<std::uint8_t>> wwn;
  // The user capacity the drive counts itself.
  Fact<Capacity> capacity;
  // The drive's size in bytes.
  Fact<std::uint64_t> size;
};

// Every layer's value of each fact, in the order of precedence (docs/identity.md).
LayeredFacts ChooseFacts(const DriveIdentity& drive, const SystemLayers& system = {});

// A key that stays with the drive wherever it is attached and whatever the system calls it, as
// UTF-8 text whose prefix names its kind, so that no two kinds can give the same key:
//   1. "wwn-0x<hex>": its world wide name (IDENTIFY's, else the SCSI logical unit's NAA);
//      "eui.<hex>": its NVMe namespace's NGUID, else its EUI-64, else the logical unit's EUI-64;
//   2. else a /dev/disk/by-id name of the system's (`byIdNames`, asked only here): a "wwn-" name
//      as it is and an "nvme-eui." name as "eui.<hex>", the keys the drive's own name gives;
//      else an "ata-", "scsi-" or "nvme-" name as "by-id:<name>"; never a partition's "-partN";
//      the first in byte order of its kind;
//   3. else "model_serial:<model> <serial>": its own model (empty when it names none), one blank
//      and its own serial, each byte the character identity::DriveText makes of it;
//   none when it gives no serial either. The hexadecimal digits are lower case, as the system's
//   by-id names write them, so that a key of the first kind is the name of a by-id link.
std::optional<std::string> DriveKey(const DriveIdentity& drive, const LayeredFacts& facts,
                                    const std::function<std::optional<std::vector<std::string>>()>& byIdNames);

}  // namespace tolvex::identity
