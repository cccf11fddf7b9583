// The command line of tolvex: one table of options that both the parser and --help read, so an
// option added to the table is parsed, refused when repeated and listed in the help alike.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::cli {

struct OptionSpec {
  char shortName;              // '\0' for an option with a long name only
  std::string_view longName;   // without its two dashes
  std::string_view valueName;  // "N", "FILE"; empty for a flag
  std::string_view valueWords; // the value in words, for "option --drive needs a drive number"
  std::string_view help;       // one short line
};

// Every option of the program, in the order --help lists them.
inline constexpr OptionSpec kOptions[] = {
    {'d', "drive", "N", "a drive number", "report drive N (\\\\.\\PHYSICALDRIVE<N>), listed or not"},
    {'a', "all", "", "", "report every listed drive, each under its list line"},
    {'v', "details", "", "", "add each drive's decoded identity to its report"},
    {'i', "identity", "", "", "print each drive's decoded identity alone"},
    {'H', "health", "", "", "add each drive's health to its report, waking no disk"},
    {'\0', "wake", "", "", "read a disk in standby too (spins it up)"},
    {'j', "json", "", "", "write the same facts as one JSON document"},
    {'\0', "prometheus", "", "", "write the inventory for Prometheus (textfile collector)"},
    {'\0', "capture", "FILE", "a file name", "also write every storage call of the run to FILE"},
    {'\0', "replay", "FILE", "a file name", "answer every storage call from the capture FILE"},
    {'\0', "anonymize", "", "", "with --capture: replace the serial numbers in FILE"},
    {'h', "help", "", "", "show this help and exit"},
    {'V', "version", "", "", "show the version and exit"},
};

// A command line the program cannot run; what() says why in plain words.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The options a command line gave, by long name.
class CommandLine {
 public:
  bool Has(std::string_view longName) const { return values_.contains(std::string(longName)); }
  // The value of an option that takes one, if it was given.
  std::optional<std::string> Value(std::string_view longName) const;

  void Add(std::string_view longName, std::string value) { values_[std::string(longName)] = std::move(value); }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

// Reads argv[1..] as getopt_long does, without abbreviations: "--name value", "--name=value",
// "-n value", "-nvalue", bundled flags ("-aj"), and "--" before operands. The program takes no
// operands. A flag may be repeated; an option with a value may be given once. Throws UsageError.
CommandLine ParseCommandLine(std::span<const OptionSpec> options, int argc, const char* const* argv);

// The --help text: usage line, description, one line per option, notes and exit statuses.
std::string HelpText(std::span<const OptionSpec> options);

// A --drive value: decimal digits only (leading zeros mean nothing), 0 to 2,147,483,647.
// Throws UsageError naming the value ("not a number", "out of range").
int ParseDriveNumber(const std::string& value);

}  // namespace tolvex::cli
