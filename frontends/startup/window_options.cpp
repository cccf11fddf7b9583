#include "frontends/startup/window_options.h"

#include <initializer_list>
#include <string_view>

#ifndef TOLVEX_VERSION
#define TOLVEX_VERSION "unknown"
#endif

namespace tolvex::startup {

namespace {

using String = std::filesystem::path::string_type;

String Native(const char* text) { return std::filesystem::path(text).native(); }

// For a message: the argument as UTF-8, cut short so a huge argument cannot make a huge line.
std::string Utf8(const std::filesystem::path& arg) {
  const std::u8string text = arg.u8string();
  constexpr std::size_t kLimit = 200;
  std::string shown(text.begin(), text.end());
  if (shown.size() > kLimit) shown = shown.substr(0, kLimit) + "...";
  return shown;
}

// Appended piece by piece: GCC's -Wrestrict misreads a chain of string + at -O3.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined.append(part);
  return joined;
}

std::string Shown(const std::filesystem::path& arg) { return Joined({"'", Utf8(arg), "'"}); }

WindowOptions Refused(std::string problem) {
  WindowOptions options;
  options.action = WindowOptions::Action::Refuse;
  options.problem = std::move(problem);
  return options;
}

}  // namespace

WindowOptions ParseWindowOptions(const std::vector<std::filesystem::path>& args) {
  const String replayFlag = Native("--replay");
  const String replayPrefix = Native("--replay=");
  WindowOptions options;
  bool help = false;
  bool version = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const String& arg = args[i].native();
    std::optional<std::filesystem::path> file;
    if (arg == replayFlag) {
      if (i + 1 >= args.size()) return Refused("--replay needs a capture file");
      file = args[++i];
    } else if (arg.starts_with(replayPrefix)) {
      file = std::filesystem::path(arg.substr(replayPrefix.size()));
    } else if (arg == Native("--help")) {
      if (help) return Refused("option --help may be given once");
      help = true;
      continue;
    } else if (arg == Native("--version")) {
      if (version) return Refused("option --version may be given once");
      version = true;
      continue;
    } else if (!arg.empty() && arg[0] == '-') {
      return Refused(Joined({"unknown option ", Shown(args[i])}));
    } else {
      return Refused(Joined({"unexpected argument ", Shown(args[i])}));
    }
    if (file->empty()) return Refused("--replay needs a capture file");
    if (options.replay) return Refused("option --replay may be given once");
    options.replay = std::move(file);
  }
  if (help) options.action = WindowOptions::Action::Help;
  else if (version) options.action = WindowOptions::Action::Version;
  return options;
}

std::string WindowHelpText() {
  return "Usage: tolvex2 [--replay FILE]\n"
         "The Drive Tolvex Utility window: lists the physical drives and shows what the\n"
         "selected drive says about itself.\n"
         "\n"
         "Options:\n"
         "  --replay FILE  show the drives of a capture written by tolvex --capture\n"
         "  --help         print this help and exit\n"
         "  --version      print the version and exit\n"
         "\n"
         "Reading drives needs administrator rights. For the same report on a terminal,\n"
         "or as JSON, use tolvex.\n"
         "\n"
         "Exit status: 0 when the window is closed, 1 when it cannot open, 2 when the\n"
         "command line or the replay file was refused.\n";
}

std::string WindowVersionText() { return "tolvex2 (Drive Tolvex Utility) " TOLVEX_VERSION "\n"; }

WindowStart StartWindow(const std::vector<std::filesystem::path>& args) {
  WindowStart start;
  const WindowOptions options = ParseWindowOptions(args);
  switch (options.action) {
    case WindowOptions::Action::Help:
      start.status = 0;
      start.message = WindowHelpText();
      return start;
    case WindowOptions::Action::Version:
      start.status = 0;
      start.message = WindowVersionText();
      return start;
    case WindowOptions::Action::Refuse:
      start.status = kUsageStatus;
      start.message = Joined({"tolvex2: ", options.problem, "\nTry 'tolvex2 --help' for the options.\n"});
      return start;
    case WindowOptions::Action::Run:
      break;
  }
  if (options.replay) {
    std::string problem;
    start.replay = capture::Session::Replay(*options.replay, problem);
    if (!start.replay) {
      start.status = kUsageStatus;
      start.message = Joined({"tolvex2: cannot replay ", Utf8(*options.replay), ": ", problem, "\n"});
    }
  }
  return start;
}

std::string MissingAnswers(const capture::Session& replay) {
  const std::vector<std::string> missing = replay.Missing();
  if (missing.empty()) return {};
  return Joined({"tolvex2: ", capture::NoAnswerLine(missing.front(), missing.size() - 1), "\n"});
}

}  // namespace tolvex::startup
