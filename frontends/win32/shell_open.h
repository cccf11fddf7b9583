// Opening the web address for the desktop's user. An elevated program must not start the browser
// itself: it would run as administrator. The desktop's shell (the user's own, unelevated explorer)
// opens it instead, asked through its shell windows; a plain ShellExecute is used only by a
// program that is not elevated. A failure shows nothing.
#pragma once

// The core's headers come first: they bring the project's records, which the SDK would shadow.
#include "frontends/window/controller.h"

#include <functional>
#include <string>

#include <windows.h>

namespace tolvex::win32 {

using AddressOpener = std::function<bool(HWND owner, const std::wstring& address)>;

// Through the shell view of the desktop: IShellWindows finds the desktop's window, its shell view's
// background object leads to IShellDispatch2, whose ShellExecute runs in the shell's process.
bool OpenThroughDesktopShell(HWND owner, const std::wstring& address);
// ShellExecuteW(owner, "open", address, no parameters, no directory, SW_SHOWNORMAL).
bool OpenWithShell(HWND owner, const std::wstring& address);

// Elevated: the desktop's shell only, nothing when it cannot be asked. Not elevated: the plain
// ShellExecute.
bool OpenForDesktopUser(HWND owner, const std::wstring& address, bool elevated, const AddressOpener& desktopShell,
                        const AddressOpener& plain);

// An address without a scheme or a folder ("README.txt", the readme shipped beside the program
// when the build names no homepage) names a file beside the program: its full path. Any other
// address stays as it is. An elevated program may start in another folder, and the desktop's
// shell runs in its own, so neither working folder is asked.
std::wstring BesideProgram(const std::wstring& address);

// The program's opener: OpenForDesktopUser with this process's elevation and the two above, the
// address resolved by BesideProgram.
bool OpenAsDesktopUser(HWND owner, const std::wstring& address);

}  // namespace tolvex::win32
