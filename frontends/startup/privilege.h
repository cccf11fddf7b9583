// A program that runs with more rights than the user who started it (through pkexec, or a set-id
// bit) trusts nothing of its caller's but the options it documents.
#pragma once

#include <string>
#include <vector>

namespace tolvex::startup {

// True under pkexec (it sets PKEXEC_UID) or when the effective user or group differs from the
// real one.
bool RunsWithMoreRightsThanCaller();

// Whether a variable of the caller's environment is kept for a program with more rights than its
// caller: the display, the user's names and the language; never a variable that picks code,
// plugins, styles, configuration or programs to load (QT_*, GTK_*, LD_*, XDG_*, PATH and the like).
bool KeptForPrivilegedProgram(const std::string& name);

// Removes every other variable from the environment and sets HOME to the effective user's home;
// returns the names removed.
std::vector<std::string> KeepOnlyTrustedEnvironment();

// The line the window adds to its box when the system refused a drive for want of rights: how to
// get them. `launcherReason` is what the launcher tolvex2-pkexec tells a window it started without
// them (TOLVEX2_LAUNCHER_REASON: "127" polkit gave none, "126" the request was dismissed,
// "no-pkexec"); nothing when the window was started directly.
std::string RightsHint(const char* launcherReason);

}  // namespace tolvex::startup
