// The command line as a user types it: the forms getopt users expect, the faults said in plain
// words, drive numbers in decimal only, and a --help that fits a terminal.
#include "frontends/terminal/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace tolvex::cli {
namespace {

using ::testing::HasSubstr;

CommandLine Parse(std::vector<std::string> args) {
  std::vector<const char*> argv{"tolvex"};
  for (const auto& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(kOptions, static_cast<int>(argv.size()), argv.data());
}

std::string Refusal(std::vector<std::string> args) {
  try {
    Parse(args);
  } catch (const UsageError& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(CommandLine, TakesTheFormsGetoptTakes) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> drive;
    bool all, json;
  };
  const Case cases[] = {
      {{}, std::nullopt, false, false},
      {{"--drive", "5"}, "5", false, false},
      {{"--drive=5"}, "5", false, false},
      {{"-d", "5"}, "5", false, false},
      {{"-d5"}, "5", false, false},
      {{"-jd", "5"}, "5", false, true},
      {{"-jd5"}, "5", false, true},
      {{"-aj"}, std::nullopt, true, true},
      {{"--all", "--json", "--all"}, std::nullopt, true, true},  // a repeated flag is harmless
      {{"--drive", "--all"}, "--all", false, false},              // a value is the next argument
      {{"--drive="}, "", false, false},
      {{"--json", "--"}, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    const std::string shown = ::testing::PrintToString(c.args);
    const CommandLine line = Parse(c.args);
    EXPECT_EQ(line.Value("drive"), c.drive) << shown;
    EXPECT_EQ(line.Has("all"), c.all) << shown;
    EXPECT_EQ(line.Has("json"), c.json) << shown;
  }
}

TEST(CommandLine, SaysWhatIsWrongInPlainWords) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-d", "0", "-d", "1"}, "option --drive may be given once"},
      {{"--drive=0", "--drive", "0"}, "option --drive may be given once"},
      {{"--drive"}, "option --drive needs a drive number"},
      {{"-jd"}, "option --drive needs a drive number"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"--dr", "1"}, "unknown option '--dr'"},  // no abbreviations
      {{"-ax"}, "unknown option '-x'"},
      {{"stray"}, "unexpected argument 'stray'"},
      {{"-"}, "unexpected argument '-'"},
      {{"--", "--all"}, "unexpected argument '--all'"},
      {{"--json=3"}, "option --json takes no value"},
      {{"--all=false"}, "option --all takes no value"},
      {{"\x1B]0;title\x07"}, "unexpected argument '\\x1B]0;title\\x07'"},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(Refusal(args), message) << ::testing::PrintToString(args);
}

TEST(DriveNumber, DecimalDigitsOnly) {
  const std::pair<std::string, int> accepted[] = {
      {"0", 0}, {"7", 7}, {"010", 10}, {"08", 8}, {"000", 0}, {"2147483647", 2147483647},
      {"00000000000000000000001", 1},
  };
  for (const auto& [text, number] : accepted) EXPECT_EQ(ParseDriveNumber(text), number) << text;

  const std::pair<std::string, std::string> refused[] = {
      {"x", "--drive 'x' is not a number"},
      {"0x1", "--drive '0x1' is not a number"},
      {"1.5", "--drive '1.5' is not a number"},
      {"1e3", "--drive '1e3' is not a number"},
      {"+1", "--drive '+1' is not a number"},
      {" 1", "--drive ' 1' is not a number"},
      {"1 ", "--drive '1 ' is not a number"},
      {"", "--drive '' is not a number"},
      {"-", "--drive '-' is not a number"},
      {"--all", "--drive '--all' is not a number"},
      {"\xD9\xA1", "--drive '\xD9\xA1' is not a number"},  // ARABIC-INDIC DIGIT ONE
      {"-1", "--drive '-1' is out of range (0 to 2147483647)"},
      {"2147483648", "--drive '2147483648' is out of range (0 to 2147483647)"},
      {"99999999999999999999999", "--drive '99999999999999999999999' is out of range (0 to 2147483647)"},
  };
  for (const auto& [text, message] : refused) {
    try {
      ParseDriveNumber(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

TEST(Help, UsageLineOneLinePerOptionAndTheExitStatuses) {
  const std::string help = HelpText(kOptions);
  std::vector<std::string> lines;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Usage: tolvex [--drive N | --all] [--details] [--health [--wake]]");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;

  // Each option on one line of its own, its description starting in one column for all.
  std::size_t column = std::string::npos;
  for (const OptionSpec& option : kOptions) {
    const std::string name = "--" + std::string(option.longName);
    int found = 0;
    for (const std::string& line : lines) {
      const std::size_t at = line.find(name);
      if (at == std::string::npos || at > 6) continue;
      ++found;
      const std::size_t text = line.find(std::string(option.help));
      ASSERT_NE(text, std::string::npos) << line;
      if (column == std::string::npos) column = text;
      EXPECT_EQ(text, column) << line;
      if (option.shortName) {
        EXPECT_EQ(line.substr(2, 4), (std::string{'-', option.shortName} + ", ")) << line;
      }
    }
    EXPECT_EQ(found, 1) << name;
  }
  EXPECT_THAT(help, HasSubstr("\nExit status:\n  0  done"));
  EXPECT_THAT(help, HasSubstr("\n  1  a drive could not be listed or opened"));
  EXPECT_THAT(help, HasSubstr("\n  2  the command line was wrong, or the replay file was refused\n"));
  EXPECT_THAT(help, HasSubstr("\n  4  with --health: a reported drive says it is failing\n"));
  // Where to read more, on either system.
  EXPECT_THAT(help, HasSubstr("man tolvex"));
  EXPECT_THAT(help, HasSubstr("README.txt"));
}

}  // namespace
}  // namespace tolvex::cli
