// The facts more than one layer reports (serial, model, firmware, capacity), compared across the
// layers: where a USB bridge gives its own serial, or IDENTIFY counts more sectors than the
// geometry holds (a host protected area).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "identity/model.h"

namespace tolvex::identity {

// What one layer says; absent facts take no part.
struct LayerFacts {
  std::string layer;  // as the user reads it: "descriptor", "IDENTIFY through SAT", ...
  std::optional<std::string> model, serial, firmware;
  // The layer cuts the drive's strings to narrower fields (INQUIRY of a translated ATA drive: a
  // 16-character product, a 4-character revision): its value agrees when it stands inside the
  // other layer's.
  bool stringsCut = false;
  std::optional<std::uint64_t> capacityBytes;
  // The layer rounds its capacity down to whole units of this many bytes (a geometry's cylinders):
  // it agrees with a capacity less than one unit above it.
  std::uint64_t capacityUnit = 0;
};

// One disagreement for each layer whose value agrees with no layer before it, named against the
// first layer that reports the fact. Blanks at either end and runs of blanks inside do not count.
std::vector<Disagreement> CompareLayers(std::span<const LayerFacts> layers);

// A decoded layer's facts.
LayerFacts AtaLayer(std::string name, const AtaIdentity& ata);
// Product as the model, revision as the firmware, page 0x80's serial, READ CAPACITY's bytes.
LayerFacts ScsiLayer(std::string name, const ScsiIdentity& scsi, bool stringsCut);
// The controller's strings; the capacity of the namespaces' formatted sizes together.
LayerFacts NvmeLayer(std::string name, const NvmeController& controller, std::span<const NvmeNamespace> namespaces);

}  // namespace tolvex::identity
