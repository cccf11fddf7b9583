// A program that runs with more rights than the user who started it (through pkexec, or a set-id
// bit) trusts nothing of its caller's but the options it documents.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvex::startup {

// True under pkexec (it sets PKEXEC_UID) or when the effective user or group differs from the
// real one.
bool RunsWithMoreRightsThanCaller();

// Whether a variable of the caller's environment is kept for a program with more rights than its
// caller: the X display (which KeepOnlyCallersDisplay then checks), the user's names and the
// language; never a variable that picks code, plugins, styles, configuration or programs to load
// (QT_*, GTK_*, LD_*, XDG_*, PATH and the like), nor a Wayland socket (WAYLAND_DISPLAY and
// XDG_RUNTIME_DIR name any path).
bool KeptForPrivilegedProgram(const std::string& name);

// Removes every other variable from the environment and sets HOME to the effective user's home;
// returns the names removed.
std::vector<std::string> KeepOnlyTrustedEnvironment();

// The user a privileged program acts for: the real user of a set-id program (whose PKEXEC_UID is
// the caller's to choose), else the user pkexec names, as pkexec makes the real user root too.
// Nothing when PKEXEC_UID is not a user id.
std::optional<uid_t> CallingUser();

// Whether `display` names a display of this machine by its number alone: ":N" or ":N.S", digits
// only. Never a host (localhost:N is TCP port 6000+N, which any local user may listen on), nor a
// socket path, nor "unix:N".
bool IsLocalDisplay(std::string_view display);

// A descriptor (O_PATH, close-on-exec) to `path` when it is a regular file owned by `owner`; -1
// otherwise. The last component is not followed when it is a link, and the file itself is never
// opened: a FIFO would hold the program, a device could act on its open.
int OpenRegularFileOwnedBy(const char* path, uid_t owner);

// For a privileged program, before anything connects to a display or reads an X authority: keeps
// DISPLAY only in the local form and XAUTHORITY only when it is a regular file of the calling
// user's, which it then names through the descriptor checked (/proc/self/fd/N), so the file read
// is the file checked whatever the caller renames meanwhile. Without XAUTHORITY it names no file
// (/dev/null): the toolkit would read the cookies below HOME, the program's own user's. Returns
// the line that says what was refused, or nothing.
std::optional<std::string> KeepOnlyCallersDisplay();

// The line the window adds to its box when the system refused a drive for want of rights: how to
// get them. `launcherReason` is what the launcher tolvex2-pkexec tells a window it started without
// them (TOLVEX2_LAUNCHER_REASON: "127" polkit gave none, "126" the request was dismissed,
// "no-pkexec"); nothing when the window was started directly.
std::string RightsHint(const char* launcherReason);

}  // namespace tolvex::startup
