// The windows' command line, the same on Linux and Windows: --replay FILE, --help and --version,
// nothing else. Anything else, a second --replay included, is refused: a window that starts with
// administrator rights takes nothing from its caller that it does not understand.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/capture/session.h"

namespace tolvex::startup {

// The status of a refused command line or replay file, as the terminal program's.
inline constexpr int kUsageStatus = 2;

struct WindowOptions {
  enum class Action { Run, Help, Version, Refuse };
  Action action = Action::Run;
  std::optional<std::filesystem::path> replay;
  // Refuse: what was wrong, one line.
  std::string problem;
};

// The options ParseWindowOptions takes, each with the name of its value ("" for a flag), for
// what reads the window's command line from outside: the bash completion of tolvex2.
struct WindowOption {
  std::string_view longName;  // without its two dashes
  std::string_view valueName;
};
inline constexpr WindowOption kWindowOptions[] = {{"replay", "FILE"}, {"help", ""}, {"version", ""}};

// `args` without the program's name.
WindowOptions ParseWindowOptions(const std::vector<std::filesystem::path>& args);

std::string WindowHelpText();
std::string WindowVersionText();

// How a window starts from its command line: either it ends at once with `status` after showing
// `message` (on standard output for status 0, as an error otherwise), or it runs, on the replay's
// drives when `replay` is set.
struct WindowStart {
  std::optional<int> status;
  std::string message;
  std::unique_ptr<capture::Session> replay;
};
WindowStart StartWindow(const std::vector<std::filesystem::path>& args);

// After a replay: the first call the capture had no answer for and how many more, in one line
// ("" when none): a window that reported every drive of a one-drive capture asks dozens.
std::string MissingAnswers(const capture::Session& replay);

}  // namespace tolvex::startup
