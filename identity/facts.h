// The facts more than one layer of a drive reports (vendor, model, serial number, firmware, world
// wide name, the drive's own capacity, its size), each kept with every layer's value in the order
// of precedence. The order is decided here, once (ChooseFacts), so that the terminal block, the
// JSON document and the Prometheus exposition cannot name a drive differently by accident;
// docs/identity.md has it as a table. The drive's layers are decoded from its answers; what the
// system itself says (the storage device descriptor, its size, the geometry) is given by the caller.
#pragma once

#include <cstdint>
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

}  // namespace tolvex::identity
