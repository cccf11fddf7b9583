// The test rig over the record-level fake, for the tests that run the core over Windows records:
// the record fake, the English (United States) platform pieces and a recording view.
#pragma once

#include "backends/win32/records/testing/scripted_records.h"
#include "testing/test_rig.h"

namespace tolvex {

struct RecordTestRig {
  SimulatedStorage storage;
  Windows1252Codec ansi;
  StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
  Platform platform{storage, ansi, numbers};
  RecordingView view;
};

}  // namespace tolvex
