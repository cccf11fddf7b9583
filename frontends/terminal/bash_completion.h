// The bash completion of tolvex, written from the same option table as the parser and --help, so
// a new option completes as soon as it is in the table.
#pragma once

#include <span>
#include <string>

#include "frontends/terminal/command_line.h"

namespace tolvex::cli {

// A bash script that defines the completion function and registers it for `tolvex`: option names
// after a dash, file names after an option whose value is a FILE, nothing after one that takes
// another value (a drive number).
std::string BashCompletion(std::span<const OptionSpec> options);

}  // namespace tolvex::cli
