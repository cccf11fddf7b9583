// What every identity fuzz target requires of a decoded answer besides no sanitizer report: the
// terminal lines are UTF-8 and, as shown, hold no character a terminal acts on, the JSON object
// is JSON, a decoded string fits its field with no padding left at its ends, and a layer agrees
// with itself.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_input.h"
#include "identity/agreement.h"
#include "identity/details.h"
#include "identity/facts.h"
#include "identity/json.h"
#include "identity/model.h"
#include "text/json_writer.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace tolvex::fuzz {

inline void CheckString(const std::optional<std::string>& text, std::size_t width) {
  if (!text) return;
  Require(!text->empty() && text->size() <= width, "a decoded string longer than its field, or empty");
  for (char end : {text->front(), text->back()})
    Require(end != ' ' && end != '\0', "a decoded string with padding at an end");
}

inline void CheckShown(const identity::DriveIdentity& drive) {
  for (const std::string& line : identity::DetailLines(drive)) {
    // The lines hold the drive's characters as UTF-8; the terminal shows them through the
    // visible-text rule, and then none is one a terminal acts on.
    const Text text = FromUtf8(line);
    Require(ToUtf8(text) == line, "a detail line that is not UTF-8");
    for (char16_t c : WithVisibleControls(text))
      Require(c >= 0x20 && !(c >= 0x7F && c <= 0x9F), "a detail line with a character a terminal acts on, as shown");
  }
  std::string written;
  JsonWriter w(written, 3);
  identity::WriteJson(w, drive, identity::ChooseFacts(drive));
  Require(nlohmann::json::accept(written), "the identity object is not JSON");
}

inline void CheckSelfAgreement(const identity::LayerFacts& layer) {
  const std::array<identity::LayerFacts, 2> twice{layer, layer};
  Require(identity::CompareLayers(twice).empty(), "a layer disagrees with itself");
}

// A SCSI layer: agrees with itself and shows.
inline void CheckScsi(const identity::ScsiIdentity& scsi, const char* layer, bool stringsCut) {
  CheckSelfAgreement(identity::ScsiLayer(layer, scsi, stringsCut));
  identity::DriveIdentity drive;
  drive.scsi = scsi;
  CheckShown(drive);
}

}  // namespace tolvex::fuzz
