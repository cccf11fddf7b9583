/*
 * Turns decoded ATA, SCSI and NVMe identities into LayerFacts and reports where the layers
 * contradict each other. CompareLayers runs the Compare template once per fact, giving it one
 * function that fetches a layer's value as text and another that decides whether two values agree.
 * Strings are normalised before they are compared, and capacities are compared as numbers. An
 * absent fact is passed over, so a layer can report as little as it knows.
 */
#include "identity/agreement.h"

#include <limits>

#include "identity/bytes.h"

namespace tolvex::identity {

namespace {

// Blanks and zero bytes off both ends, each run of blanks inside as one.
std::string Normal(const std::string& text) {
  std::string out;
  for (char c : detail::Trim(text)) {
    // Trim has already taken the ends, so this drops just the second and later blanks of an inner
    // run.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// A cut value may stand anywhere inside the other, as "2B6Q" does in "RVT02B6Q". The tests for
// empty matter because find locates an empty string in any text.
bool StringsAgree(const std::string& a, bool aCut, const std::string& b, bool bCut) {
  if (a == b) return true;
  return (aCut && !a.empty() && b.find(a) != std::string::npos) || (bCut && !b.empty() && a.find(b) != std::string::npos);
}

// The first comparison keeps the unsigned subtraction from wrapping. A unit of 0 makes this false,
// which leaves plain equality for layers that do not round.
bool Within(std::uint64_t rounded, std::uint64_t unit, std::uint64_t exact) {
  return exact >= rounded && exact - rounded < unit;
}

bool CapacitiesAgree(std::uint64_t a, std::uint64_t aUnit, std::uint64_t b, std::uint64_t bUnit) {
  return a == b || Within(a, aUnit, b) || Within(b, bUnit, a);
}

// Points into the caller's span, so the layers have to stay in place while Compare runs.
struct Seen {
  const LayerFacts* layer;
  std::string value;
};

template <typename Get, typename Agree>
void Compare(std::span<const LayerFacts> layers, const char* fact, Get get, Agree agree,
             std::vector<Disagreement>& out) {
  std::vector<Seen> seen;
  for (const LayerFacts& layer : layers) {
    const std::optional<std::string> value = get(layer);
    if (!value) continue;
    bool agrees = seen.empty();
    for (const Seen& s : seen) agrees = agrees || agree(*s.layer, s.value, layer, *value);
    // The first value seen sets agrees to true, so front() exists whenever this reports.
    if (!agrees) out.push_back({fact, seen.front().layer->layer, seen.front().value, layer.layer, *value});
    // A value that disagreed is kept too: a later layer repeating it agrees with it and adds no
    // second row.
    seen.push_back({&layer, *value});
  }
}

std::optional<std::string> NormalOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string value = Normal(*text);
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<Disagreement> CompareLayers(std::span<const LayerFacts> layers) {
  std::vector<Disagreement> out;
  const auto strings = [](const LayerFacts& a, const std::string& av, const LayerFacts& b, const std::string& bv) {
    return StringsAgree(av, a.stringsCut, bv, b.stringsCut);
  };
  // Serials have to be equal even for a layer with stringsCut; the looser rule is for model and
  // firmware.
  Compare(layers, "serial number", [](const LayerFacts& l) { return NormalOf(l.serial); },
          [](const LayerFacts&, const std::string& a, const LayerFacts&, const std::string& b) { return a == b; }, out);
  Compare(layers, "model", [](const LayerFacts& l) { return NormalOf(l.model); }, strings, out);
  Compare(layers, "firmware", [](const LayerFacts& l) { return NormalOf(l.firmware); }, strings, out);
  Compare(
      layers, "capacity in bytes",
      [](const LayerFacts& l) -> std::optional<std::string> {
        if (!l.capacityBytes) return std::nullopt;
        return std::to_string(*l.capacityBytes);
      },
      [](const LayerFacts& a, const std::string&, const LayerFacts& b, const std::string&) {
        // Compare calls this just for layers whose getter gave a value, so both optionals are
        // filled.
        return CapacitiesAgree(*a.capacityBytes, a.capacityUnit, *b.capacityBytes, b.capacityUnit);
      },
      out);
  return out;
}

LayerFacts AtaLayer(std::string name, const AtaIdentity& ata) {
  LayerFacts facts;
  facts.layer = std::move(name);
  facts.model = ata.model;
  facts.serial = ata.serial;
  facts.firmware = ata.firmware;
  facts.capacityBytes = ata.CapacityBytes();
  return facts;
}

LayerFacts ScsiLayer(std::string name, const ScsiIdentity& scsi, bool stringsCut) {
  LayerFacts facts;
  facts.layer = std::move(name);
  if (scsi.inquiry) {
    facts.model = scsi.inquiry->product;
    facts.firmware = scsi.inquiry->revision;
  }
  facts.serial = scsi.unitSerial;
  facts.stringsCut = stringsCut;
  if (scsi.capacity) facts.capacityBytes = scsi.capacity->Bytes();
  return facts;
}

LayerFacts NvmeLayer(std::string name, const NvmeController& controller, std::span<const NvmeNamespace> namespaces) {
  LayerFacts facts;
  facts.layer = std::move(name);
  facts.model = controller.model;
  facts.serial = controller.serial;
  facts.firmware = controller.firmware;
  std::uint64_t total = 0;
  for (const NvmeNamespace& ns : namespaces) {
    const auto bytes = NvmeNamespace::Bytes(ns.size, ns.formattedLbaSize);
    // Testing against the room left avoids overflow in the sum. One namespace without a size
    // leaves the whole capacity absent, not a partial total.
    if (!bytes || *bytes > std::numeric_limits<std::uint64_t>::max() - total) return facts;
    total += *bytes;
  }
  if (!namespaces.empty()) facts.capacityBytes = total;
  return facts;
}

}  // namespace tolvex::identity
