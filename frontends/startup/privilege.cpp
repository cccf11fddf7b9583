#include "frontends/startup/privilege.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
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

std::optional<uid_t> CallingUser() {
  if (::geteuid() != ::getuid() || ::getegid() != ::getgid()) return ::getuid();
  const char* pkexecUid = std::getenv("PKEXEC_UID");
  if (pkexecUid == nullptr) return ::getuid();
  const std::string_view text(pkexecUid);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // (uid_t)-1 is no user: chown and setreuid read it as "unchanged".
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      value >= static_cast<uid_t>(-1))
    return std::nullopt;
  return static_cast<uid_t>(value);
}

bool IsLocalDisplay(std::string_view display) {
  const auto number = [](std::string_view digits) {
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!display.starts_with(':')) return false;
  display.remove_prefix(1);
  const size_t dot = display.find('.');
  return number(display.substr(0, dot)) && (dot == std::string_view::npos || number(display.substr(dot + 1)));
}

int OpenRegularFileOwnedBy(const char* path, uid_t owner) {
  const int fd = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != owner) {
    ::close(fd);
    return -1;
  }
  return fd;
}

namespace {

// A caller's value in the refusal's one line: no control character reaches the terminal.
std::string Shown(std::string_view value) {
  std::string shown(value.substr(0, 200));
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return value.size() > shown.size() ? shown + "..." : shown;
}

}  // namespace

std::optional<std::string> KeepOnlyCallersDisplay() {
  if (const char* display = std::getenv("DISPLAY"); display != nullptr && !IsLocalDisplay(display))
    return "tolvex2: refused DISPLAY '" + Shown(display) +
           "': a window with administrator rights opens only on a display of this machine named :N or :N.S";
  const char* authority = std::getenv("XAUTHORITY");
  if (authority == nullptr) {
    ::setenv("XAUTHORITY", "/dev/null", 1);
    return std::nullopt;
  }
  // One reason for every refusal, a missing file included: the lookup runs with root's rights, and
  // must not tell the caller what exists where it may not look.
  const std::optional<uid_t> caller = CallingUser();
  const int fd = caller ? OpenRegularFileOwnedBy(authority, *caller) : -1;
  if (fd < 0)
    return "tolvex2: refused XAUTHORITY '" + Shown(authority) + "': not a regular file of the calling user's";
  // The descriptor stays open for the program's life: the toolkit opens the file through it.
  ::setenv("XAUTHORITY", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
  return std::nullopt;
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
