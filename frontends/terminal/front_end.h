// The terminal front end: the drive list, one drive's report or every drive's report, as text
// lines or as JSON data. Everything it touches comes in as a parameter, so tests run it whole on
// scripted drives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "frontends/terminal/text_output.h"
#include "inventory/inventory.h"

namespace tolvex::cli {

// Exit statuses of the program.
enum ExitStatus : int {
  kExitOk = 0,
  kExitDriveFailed = 1,  // a drive could not be opened or listed
  kExitUsage = 2,        // the command line was wrong
  kExitDriveFailing = 4,  // with --health: a reported drive says it is failing
};

// What a backend knows of its drives beyond the storage interface, by drive index: the side
// channel the front end asks for the system's names and size, which go into each drive's record
// (report/drive_facts.h). Any may be empty, and any may return nothing for a drive it does not know.
struct SystemNames {
  // The drive's real size in bytes; the geometry product falls short of it by up to 16,064 sectors.
  std::function<std::optional<std::uint64_t>(int index)> trueSizeBytes;
  // The operating system's own name for the drive (for example "sda"); a drive with one has the
  // device node /dev/<name>, which ends its list lines and names it to --drive.
  std::function<std::optional<std::string>(int index)> kernelName;
  // The drive's names in /dev/disk/by-id, one a line.
  std::function<std::optional<std::string>(int index)> byIdNames;
  // The line for a user whom the system refused a drive (access denied): what reading drives
  // needs here and how to run the program with it. Empty: no such line.
  std::string rightsHint;
  // The same words for one report section whose commands the system refused, said on a line after
  // the section's lines, after its name and ": " ("needs root: run tolvex as root, for example
  // with sudo tolvex"). Empty: no such line.
  std::string rightsNeeded;
};

// Runs the program for the command line `argv` (argv[0] is the program name) and returns its
// exit status. Lines and JSON go to `out`, message boxes and diagnostics to `err`.
int RunFrontEnd(int argc, const char* const* argv, const Platform& platform, const SystemNames& names,
                TextOutput& out, TextOutput& err);
// The same onto streams.
int RunFrontEnd(int argc, const char* const* argv, const Platform& platform, const SystemNames& names,
                std::ostream& out, std::ostream& err);

}  // namespace tolvex::cli
