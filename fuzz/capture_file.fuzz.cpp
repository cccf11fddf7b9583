// A capture file is a stranger's file: the input is its text. Read, written back, anonymised (a
// capture of typed calls, the only kind a run records), and replayed through the drive list and
// the report. What must hold besides no sanitizer report: reading refuses with a reason and never
// raises; a capture it reads writes out a text that reads back to the same capture (so the second
// writing equals the first); an anonymised capture still writes and reads; and a replay, whatever
// its answers, closes every handle the core opened and lets no exception out of the core.
#include <algorithm>
#include <string>
#include <string_view>

#include "backends/capture/anonymize.h"
#include "backends/capture/capture_file.h"
#include "backends/capture/replay.h"
#include "backends/capture/typed_replay.h"
#include "fuzz/fuzz_input.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "testing/recording_view.h"

namespace capture = tolvex::capture;
using tolvex::fuzz::Require;

namespace {

// The capture read back from the text it writes, and written again.
template <typename Capture>
std::optional<Capture> ReadBack(const std::string& written) {
  capture::LoadResult again = capture::ParseCapture(written);
  if constexpr (std::is_same_v<Capture, capture::typed::Capture>) return std::move(again.typed);
  else return std::move(again.capture);
}

template <typename Capture>
void CheckTheFile(const Capture& loaded) {
  const std::string written = WriteCapture(loaded);
  const std::optional<Capture> again = ReadBack<Capture>(written);
  Require(again.has_value(), "a written capture that does not read back");
  Require(WriteCapture(*again) == written, "a capture that changed on its way through its file");
}

// The drive list and every listed drive's report and the index after them (a capture of dozens
// of drives: the first few), with every handle closed after each.
template <typename Replay, typename OpenHandles>
void CheckTheReplay(Replay& replay, OpenHandles openHandles) {
  tolvex::RecordingView view;
  tolvex::GetPhysicalDrives(replay.platform(), view);
  Require(openHandles() == 0, "a handle of the drive list stayed open");
  const int drives = std::min(static_cast<int>(view.driveLines.size()), 8);
  for (int index = 0; index <= drives; ++index) {
    tolvex::ReportDrive(replay.platform(), index, view, tolvex::ReportOptions{index % 2 == 0});
    Require(openHandles() == 0, "a handle of the report stayed open");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  capture::LoadResult loaded = capture::ParseCapture(text);
  if (loaded.typed) {
    CheckTheFile(*loaded.typed);
    capture::typed::Capture anonymized = *loaded.typed;
    capture::Anonymize(anonymized);
    Require(capture::ParseCapture(WriteCapture(anonymized)).typed.has_value(),
            "an anonymised capture that does not read back");
    capture::typed::Replay replay(std::move(*loaded.typed));
    CheckTheReplay(replay, [&] { return replay.drives().OpenHandleCount(); });
    return 0;
  }
  if (loaded.capture) {
    CheckTheFile(*loaded.capture);
    capture::Replay replay(std::move(*loaded.capture));
    CheckTheReplay(replay, [&] { return replay.storage().OpenHandleCount(); });
    return 0;
  }
  Require(!loaded.error.empty(), "a capture refused without a reason");
  return 0;
}
