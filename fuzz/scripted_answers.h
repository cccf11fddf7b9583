// Scripted drives whose every answer comes from the fuzz input: the open result, the four
// records (raw bytes of any length with any BytesReturned, or built the way a drive builds them,
// with any field values), the two pass-through answers, the close result and the message texts.
#pragma once

#include "backends/win32/records/testing/simulated_storage.h"
#include "fuzz/fuzz_input.h"

namespace tolvex::fuzz {

SimulatedStorage::Drive ScriptedDrive(FuzzInput& in);

// Texts for a few error codes, so that messages carry device-controlled bytes too. Returns how
// many it set.
int ScriptMessages(FuzzInput& in, SimulatedStorage& storage);

}  // namespace tolvex::fuzz
