// What the core's tests (and front ends' tests) build every time: scripted drives, the English
// (United States) platform pieces and a recording view.
#pragma once

#include "text/portable_text.h"
#include "testing/recording_view.h"
#include "testing/scripted_drives.h"

namespace tolvex {

struct TestRig {
  SimulatedDrives storage;
  Windows1252Codec ansi;
  StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
  Platform platform{storage, ansi, numbers};
  RecordingView view;
};

// The probe blocks' headings, spelt out so a test catches a changed count of equal signs.
inline const Text kAtaHeading = u"ATA pass-through ==============================================";
inline const Text kEnclosureHeading =
    u"SCSI pass-through (Enclosure) ==============================================";
inline const Text kInquiryHeading = u"SCSI pass-through Inq ==============================================";

}  // namespace tolvex
