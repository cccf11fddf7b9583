// The decoded identity as a block of lines for a terminal: a heading per layer, then one fact a
// line with the values aligned, then one line per disagreement between layers, its two values in
// quotes. The lines are UTF-8 and hold a drive's strings as DriveText reads them, control
// characters included: a writer shows them through the visible-text rule, as it shows every line.
#pragma once

#include <string>
#include <vector>

#include "identity/model.h"

namespace tolvex::identity {

std::vector<std::string> DetailLines(const DriveIdentity& identity);

}  // namespace tolvex::identity
