// The drive list and the report (with the identity's commands when the input asks for them) over
// drives whose every answer is scripted by the input. What
// must hold whatever the drives say: no sanitizer report, no exception out of the core, and every
// handle the core opened closed again.
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "fuzz/scripted_answers.h"
#include "inventory/inventory.h"
#include "report/report.h"
#include "testing/test_rig.h"

namespace {

using tolvex::fuzz::FuzzInput;
using tolvex::fuzz::Require;

void RequireAllClosed(const tolvex::TestRig& rig, const char* after) {
  Require(rig.storage.OpenHandleCount() == 0, after);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  tolvex::TestRig rig;
  const int drives = 1 + in.Byte() % 3;
  for (int index = 0; index < drives; ++index) rig.storage.SetDrive(index, tolvex::fuzz::ScriptedDrive(in));
  tolvex::fuzz::ScriptMessages(in, rig.storage);
  const tolvex::ReportOptions options{in.Flag()};

  tolvex::GetPhysicalDrives(rig.platform, rig.view);
  RequireAllClosed(rig, "a handle of the drive list stayed open");

  // Every scripted drive, listed or not, and the index after the last one (no such drive).
  for (int index = 0; index <= drives; ++index) {
    const auto report = tolvex::ReportDrive(rig.platform, index, rig.view, options);
    RequireAllClosed(rig, "a handle of the report stayed open");
    Require(report.opened || !report.closeFailed, "a drive never opened failed to close");
  }

  // The button's command on whichever line is selected, or on none.
  rig.view.selected = static_cast<int>(in.Byte() % (rig.view.driveLines.size() + 2)) - 1;
  tolvex::ReportSelectedDrive(rig.platform, rig.view);
  RequireAllClosed(rig, "a handle of the selected drive's report stayed open");
  return 0;
}
