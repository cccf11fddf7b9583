// A capture file is a stranger's file: the input is its text. Read, written back, anonymised,
// and replayed through the drive list and the report. What must hold besides no sanitizer report:
// reading refuses with a reason and never raises; a capture it reads writes out a text that reads
// back to the same capture (so the second writing equals the first); an anonymised capture still
// writes and reads; and a replay, whatever its answers, closes every handle the core opened and
// lets no exception out of the core.
#include <algorithm>
#include <string>
#include <string_view>

#include "backends/capture/anonymize.h"
#include "backends/capture/capture_file.h"
#include "backends/capture/replay.h"
#include "fuzz/fuzz_input.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "testing/recording_view.h"

namespace capture = tolvex::capture;
using tolvex::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  capture::LoadResult loaded = capture::ParseCapture(text);
  if (!loaded.capture) {
    Require(!loaded.error.empty(), "a capture refused without a reason");
    return 0;
  }

  const std::string written = capture::WriteCapture(*loaded.capture);
  const capture::LoadResult again = capture::ParseCapture(written);
  Require(again.capture.has_value(), "a written capture that does not read back");
  Require(capture::WriteCapture(*again.capture) == written, "a capture that changed on its way through its file");

  capture::Capture anonymized = *loaded.capture;
  capture::Anonymize(anonymized);
  Require(capture::ParseCapture(capture::WriteCapture(anonymized)).capture.has_value(),
          "an anonymised capture that does not read back");

  capture::Replay replay(std::move(*loaded.capture));
  tolvex::RecordingView view;
  tolvex::GetPhysicalDrives(replay.platform(), view);
  Require(replay.storage().OpenHandleCount() == 0, "a handle of the drive list stayed open");
  // Every listed drive and the index after them (a capture of dozens of drives: the first few).
  const int drives = std::min(static_cast<int>(view.driveLines.size()), 8);
  for (int index = 0; index <= drives; ++index) {
    tolvex::ReportDrive(replay.platform(), index, view);
    Require(replay.storage().OpenHandleCount() == 0, "a handle of the report stayed open");
  }
  return 0;
}
