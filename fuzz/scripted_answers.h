// Scripted drives whose every answer comes from the fuzz input: the open result, the geometry (any
// values, complete or not), the descriptor (any bus, any bytes in its strings), the device number,
// the answers of the report's three probes and of the identity's commands (any category, status,
// sense, count, system error and data, or data built the way a drive builds it), the close result
// and the message texts.
#pragma once

#include "backends/simulated/simulated_drives.h"
#include "fuzz/fuzz_input.h"

namespace tolvex::fuzz {

SimulatedDrives::Drive ScriptedDrive(FuzzInput& in);

// Texts for a few error codes, so that messages carry device-controlled bytes too. Returns how
// many it set.
int ScriptMessages(FuzzInput& in, SimulatedDrives& drives);

}  // namespace tolvex::fuzz
