// The reader of format version 3 as the capture file's reader calls it, on the JSON tree it parsed
// within the file's limits (capture_file.h). Only the capture library's sources include this.
#pragma once

#include <nlohmann/json.hpp>

#include "backends/capture/capture_file.h"

namespace tolvex::capture::typed {

// Whether the tree says it is a capture of this version.
bool IsCaptureOfThisVersion(const nlohmann::ordered_json& root);

// The capture in LoadResult::typed, or the reason the tree is none.
LoadResult ReadCapture(const nlohmann::ordered_json& root);

}  // namespace tolvex::capture::typed
