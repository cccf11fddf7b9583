#include "frontends/terminal/command_line.h"

#include <algorithm>
#include <limits>

#include "text/visible_text.h"
#include "text/utf8.h"

namespace tolvex::cli {

namespace {

// An argument as a message shows it: quoted, its control characters visible.
std::string Quoted(std::string_view argument) { return "'" + VisibleText(FromUtf8(argument)) + "'"; }

std::string Dashed(const OptionSpec& option) { return "--" + std::string(option.longName); }

class Parser {
 public:
  Parser(std::span<const OptionSpec> options, int argc, const char* const* argv)
      : options_(options), argc_(argc), argv_(argv) {}

  CommandLine Run() {
    bool operandsOnly = false;
    for (next_ = 1; next_ < argc_;) {
      const std::string_view argument = argv_[next_++];
      if (operandsOnly || argument == "-" || !argument.starts_with('-'))
        throw UsageError("unexpected argument " + Quoted(argument));
      if (argument == "--") {
        operandsOnly = true;
      } else if (argument.starts_with("--")) {
        LongOption(argument.substr(2));
      } else {
        ShortOptions(argument);
      }
    }
    return std::move(line_);
  }

 private:
  void LongOption(std::string_view text) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const auto option = std::find_if(options_.begin(), options_.end(),
                                     [&](const OptionSpec& o) { return o.longName == name; });
    if (option == options_.end()) throw UsageError("unknown option " + Quoted("--" + std::string(name)));
    if (equals == std::string_view::npos) {
      Take(*option, std::nullopt);
    } else if (option->valueName.empty()) {
      throw UsageError("option " + Dashed(*option) + " takes no value");
    } else {
      Take(*option, std::string(text.substr(equals + 1)));
    }
  }

  // "-aj", "-d5", "-jd 5": flags bundle; an option with a value takes the rest of the argument,
  // or else the next argument.
  void ShortOptions(std::string_view argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      const char name = argument[i];
      const auto option = std::find_if(options_.begin(), options_.end(),
                                       [&](const OptionSpec& o) { return o.shortName == name; });
      if (option == options_.end()) throw UsageError("unknown option " + Quoted(std::string{'-', name}));
      if (option->valueName.empty()) {
        Take(*option, std::nullopt);
      } else {
        Take(*option, i + 1 < argument.size() ? std::optional<std::string>(argument.substr(i + 1)) : std::nullopt);
        return;
      }
    }
  }

  // `inlineValue` is a value given in the same argument; an option that needs one and has none
  // takes the next argument, whatever it looks like, as getopt does.
  void Take(const OptionSpec& option, std::optional<std::string> inlineValue) {
    if (option.valueName.empty()) {
      line_.Add(option.longName, {});
      return;
    }
    if (line_.Has(option.longName)) throw UsageError("option " + Dashed(option) + " may be given once");
    if (!inlineValue) {
      if (next_ >= argc_) throw UsageError("option " + Dashed(option) + " needs " + std::string(option.valueWords));
      inlineValue = argv_[next_++];
    }
    line_.Add(option.longName, std::move(*inlineValue));
  }

  std::span<const OptionSpec> options_;
  int argc_;
  const char* const* argv_;
  int next_ = 1;
  CommandLine line_;
};

// "-d, --drive N" or "    --version".
std::string OptionColumn(const OptionSpec& option) {
  std::string column(4, ' ');
  if (option.shortName) {
    column[0] = '-';
    column[1] = option.shortName;
    column[2] = ',';
  }
  column.append(Dashed(option));
  if (!option.valueName.empty()) column.append(" ").append(option.valueName);
  return column;
}

}  // namespace

std::optional<std::string> CommandLine::Value(std::string_view longName) const {
  const auto found = values_.find(longName);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

CommandLine ParseCommandLine(std::span<const OptionSpec> options, int argc, const char* const* argv) {
  return Parser(options, argc, argv).Run();
}

std::string HelpText(std::span<const OptionSpec> options) {
  std::size_t width = 0;
  for (const OptionSpec& option : options) width = std::max(width, OptionColumn(option).size());
  std::string help =
      "Usage: tolvex [--drive N | --all] [--details] [--health [--wake]]\n"
      "              [--json | --prometheus]\n"
      "              [--capture FILE [--anonymize] | --replay FILE]\n"
      "Lists the physical drives, or reports what a drive says about itself: its\n"
      "capacity, bus type and identity strings, its answers to ATA IDENTIFY and\n"
      "SCSI INQUIRY, and with --health its health (SMART).\n"
      "\n"
      "Options:\n";
  for (const OptionSpec& option : options) {
    std::string column = OptionColumn(option);
    column.resize(width, ' ');
    help += "  " + column + "  " + std::string(option.help) + "\n";
  }
  help +=
      "\n"
      "Without --drive or --all, tolvex prints the drive list. On Linux N may also\n"
      "be the drive's kernel name (sda or /dev/sda), which ends its list line.\n"
      "Reading drives needs root on Linux and administrator rights on Windows.\n"
      "Every listed drive is reported with --prometheus, unless --drive is given;\n"
      "the exposition holds each drive's health. No disk in standby is woken\n"
      "unless --wake is given.\n"
      "\n"
      "Exit status:\n"
      "  0  done (a probe that printed its error line is not a failure)\n"
      "  1  a drive could not be listed or opened, or the output could not be written\n"
      "  2  the command line was wrong, or the replay file was refused\n"
      "  4  with --health: a reported drive says it is failing\n"
      "\n"
      "Manual page: man tolvex (Linux); on Windows, README.txt beside tolvex.exe.\n";
  return help;
}

int ParseDriveNumber(const std::string& value) {
  constexpr long long kMax = std::numeric_limits<int>::max();
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  const bool negative = value.size() > 1 && value[0] == '-';
  const std::string_view digits = std::string_view(value).substr(negative ? 1 : 0);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit))
    throw UsageError("--drive " + Quoted(value) + " is not a number");
  long long number = 0;
  for (char c : digits) {
    number = number * 10 + (c - '0');
    if (number > kMax) break;
  }
  if (negative || number > kMax) throw UsageError("--drive " + Quoted(value) + " is out of range (0 to 2147483647)");
  return static_cast<int>(number);
}

}  // namespace tolvex::cli
