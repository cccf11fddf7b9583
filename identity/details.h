// The decoded identity as a block of lines for a terminal: a heading per layer, then one fact a
// line with the values aligned, then one line per disagreement between layers.
#pragma once

#include <string>
#include <vector>

#include "identity/model.h"

namespace tolvex::identity {

std::vector<std::string> DetailLines(const DriveIdentity& identity);

}  // namespace tolvex::identity
