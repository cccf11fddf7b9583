// The windows' command line: the options they document, and a refusal of everything else.
#include "frontends/startup/window_options.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvex::startup {
namespace {

using Action = WindowOptions::Action;

std::vector<std::filesystem::path> Args(std::initializer_list<const char*> args) {
  std::vector<std::filesystem::path> paths;
  for (const char* arg : args) paths.emplace_back(arg);
  return paths;
}

TEST(WindowOptions, TakesItsOwnOptionsAndRefusesEverythingElse) {
  struct Case {
    std::initializer_list<const char*> args;
    Action action;
    const char* replay;   // nullptr: none
    const char* problem;  // for a refusal
  };
  const Case cases[] = {
      {{}, Action::Run, nullptr, ""},
      {{"--replay", "drives.json"}, Action::Run, "drives.json", ""},
      {{"--replay=caps/drives.json"}, Action::Run, "caps/drives.json", ""},
      // A file whose name starts with a dash is still the file.
      {{"--replay", "-odd.json"}, Action::Run, "-odd.json", ""},
      {{"--help"}, Action::Help, nullptr, ""},
      {{"--version"}, Action::Version, nullptr, ""},
      {{"--replay", "a.json", "--help"}, Action::Help, "a.json", ""},
      {{"--bogus"}, Action::Refuse, nullptr, "unknown option '--bogus'"},
      // The toolkit's own options: a plugin path and a platform are code to load.
      {{"-platformpluginpath", "/tmp/x", "-platform", "evil"}, Action::Refuse, nullptr,
       "unknown option '-platformpluginpath'"},
      {{"-plugin", "evil"}, Action::Refuse, nullptr, "unknown option '-plugin'"},
      {{"-style=fusion"}, Action::Refuse, nullptr, "unknown option '-style=fusion'"},
      {{"--replay", "a.json", "-stylesheet", "x.qss"}, Action::Refuse, nullptr, "unknown option '-stylesheet'"},
      {{"drives.json"}, Action::Refuse, nullptr, "unexpected argument 'drives.json'"},
      {{"--replay"}, Action::Refuse, nullptr, "--replay needs a capture file"},
      {{"--replay="}, Action::Refuse, nullptr, "--replay needs a capture file"},
      {{"--replay", "a.json", "--replay", "b.json"}, Action::Refuse, nullptr, "option --replay may be given once"},
      {{"--replay=a.json", "--replay", "b.json"}, Action::Refuse, nullptr, "option --replay may be given once"},
      {{"--help", "--help"}, Action::Refuse, nullptr, "option --help may be given once"},
      {{"--version", "--version"}, Action::Refuse, nullptr, "option --version may be given once"},
      {{"--help", "--bogus"}, Action::Refuse, nullptr, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    const WindowOptions options = ParseWindowOptions(Args(c.args));
    std::string line;
    for (const char* arg : c.args) line += std::string(arg) + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.problem, c.problem);
    if (c.action != Action::Refuse) {
      ASSERT_EQ(options.replay.has_value(), c.replay != nullptr);
      if (c.replay) {
        EXPECT_EQ(*options.replay, std::filesystem::path(c.replay));
      }
    }
  }
}

// The table the bash completion of tolvex2 is written from is what the parser takes and the help
// lists: every option in it is parsed, with a value where it names one, and named in --help.
TEST(WindowOptions, TheTableIsWhatTheParserTakes) {
  for (const WindowOption& option : kWindowOptions) {
    const std::string name = "--" + std::string(option.longName);
    std::vector<std::filesystem::path> args{name};
    if (!option.valueName.empty()) args.emplace_back("drives.json");
    EXPECT_NE(ParseWindowOptions(args).action, Action::Refuse) << name;
    const std::string listed = "  " + name + (option.valueName.empty() ? "" : " " + std::string(option.valueName)) + " ";
    EXPECT_NE(WindowHelpText().find(listed), std::string::npos) << listed;
  }
}

TEST(WindowOptions, AHugeArgumentMakesAShortLine) {
  const std::string huge(100000, 'x');
  const WindowOptions options = ParseWindowOptions({std::filesystem::path("-" + huge)});
  EXPECT_EQ(options.action, Action::Refuse);
  EXPECT_LT(options.problem.size(), 300u);
}

TEST(WindowStart, HelpVersionAndRefusalEndAtOnceWithTheirStatus) {
  struct Case {
    std::initializer_list<const char*> args;
    int status;
    const char* begins;
  };
  for (const Case& c : {Case{{"--help"}, 0, "Usage: tolvex2 [--replay FILE]\n"},
                        Case{{"--version"}, 0, "tolvex2 (Drive Tolvex Utility) "},
                        Case{{"--bogus"}, 2, "tolvex2: unknown option '--bogus'\nTry 'tolvex2 --help'"},
                        Case{{"--replay", "/nonexistent/x.json"}, 2, "tolvex2: cannot replay /nonexistent/x.json: "}}) {
    SCOPED_TRACE(c.begins);
    const WindowStart start = StartWindow(Args(c.args));
    ASSERT_TRUE(start.status.has_value());
    EXPECT_EQ(*start.status, c.status);
    EXPECT_EQ(start.message.rfind(c.begins, 0), 0u) << start.message;
    EXPECT_EQ(start.message.back(), '\n');
    EXPECT_EQ(start.replay, nullptr);
  }
  EXPECT_NE(WindowHelpText().find("tolvex"), std::string::npos);
}

TEST(WindowStart, AReplayRunsOnTheCapturesDrives) {
  const WindowStart start =
      StartWindow({std::filesystem::path("--replay"), std::filesystem::path(TOLVEX_CAPTURE_FIXTURES) / "wide.capture.json"});
  ASSERT_FALSE(start.status.has_value()) << start.message;
  ASSERT_NE(start.replay, nullptr);
  EXPECT_EQ(MissingAnswers(*start.replay), "");
  // A request the capture never saw is named afterwards.
  const DeviceHandle handle = start.replay->platform().drives.Open(77, OpenPurpose::List);
  EXPECT_EQ(handle, kInvalidHandle);
  const std::string missing = MissingAnswers(*start.replay);
  EXPECT_EQ(missing.rfind("tolvex2: the capture holds no answer for ", 0), 0u) << missing;
  // Many are one line: the first, and how many more.
  for (std::int32_t drive = 78; drive < 90; ++drive) start.replay->platform().drives.Open(drive, OpenPurpose::List);
  const std::string many = MissingAnswers(*start.replay);
  EXPECT_EQ(many.rfind(missing.substr(0, missing.size() - 1) + " (and 12 more requests)\n", 0), 0u) << many;
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 1) << many;

  EXPECT_FALSE(StartWindow({}).status.has_value());
  EXPECT_EQ(StartWindow({}).replay, nullptr);
}

}  // namespace
}  // namespace tolvex::startup
