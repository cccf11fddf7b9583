#include "frontends/startup/privilege.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace tolvex::startup {

bool RunsWithMoreRightsThanCaller() {
  const char* pkexecUid = std::getenv("PKEXEC_UID");
  return (pkexecUid != nullptr) || ::geteuid() != ::getuid() || ::getegid() != ::getgid();
}

bool KeptForPrivilegedProgram(const std::string& name) {
  // The display pkexec passes on for a graphical action, the user's names and language. Not PATH:
  // a program found through the caller's PATH would run with the window's rights.
  static constexpr std::array<std::string_view, 10> kKept{
      "DISPLAY", "XAUTHORITY", "HOME", "USER", "LOGNAME", "TERM", "LANG", "LANGUAGE", "TZ", "PKEXEC_UID"};
  if (std::find(kKept.begin(), kKept.end(), name) != kKept.end()) return true;
  // The locale's categories, but not LOCPATH, which names where locale files are read from.
  return name.starts_with("LC_");
}

std::vector<std::string> KeepOnlyTrustedEnvironment() {
  std::vector<std::string> removed;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    const std::string name(variable.substr(0, variable.find('=')));
    if (!KeptForPrivilegedProgram(name)) removed.push_back(name);
  }
  // Removed after the walk: unsetenv changes the array being walked.
  for (const std::string& name : removed) ::unsetenv(name.c_str());
  // The toolkit reads its settings below HOME: the program's own user's, as pkexec sets it, not a
  // caller's.
  if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr)
    ::setenv("HOME", user->pw_dir, 1);
  return removed;
}

std::string RightsHint(const char* launcherReason) {
  const std::string_view reason = launcherReason ? launcherReason : "";
  if (reason == "127")
    return "Administrator rights are needed to read the drives, and polkit did not grant them: no "
           "authentication agent could ask for the password, or this user may not have them.";
  if (reason == "126")
    return "Administrator rights are needed to read the drives: the password request was dismissed. "
           "Start Drive Tolvex Utility from the menu again to be asked again.";
  if (reason == "no-pkexec")
    return "Administrator rights are needed to read the drives, and pkexec (polkit) is not installed: "
           "install it, or run tolvex2 as root.";
  return "Administrator rights are needed to read the drives: start Drive Tolvex Utility from the menu, "
         "or run tolvex2-pkexec.";
}

}  // namespace tolvex::startup
