// The bash completion of tolvex and of the windows tolvex2 and tolvex2-pkexec, written from the
// option tables their parsers and help texts read, so a new option completes as soon as it is in
// its table.
#pragma once

#include <span>
#include <string>

#include "frontends/terminal/command_line.h"

namespace tolvex::cli {

// A bash script that defines the completion functions and registers `terminal`'s for tolvex and
// `window`'s for tolvex2 and tolvex2-pkexec: option names after a dash, file names after an
// option whose value is a FILE, after --drive the numbers and device nodes of the drives the
// program lists (under the line's --replay, the recorded ones), nothing after another option
// that takes a value.
std::string BashCompletion(std::span<const OptionSpec> terminal, std::span<const OptionSpec> window);

}  // namespace tolvex::cli
