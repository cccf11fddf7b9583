// Who opens the web address for the window: the desktop, as the user who runs the window; or,
// for a window with more rights than its caller, the launcher that started it, which reads the
// address from a pipe and opens it as the desktop user. A browser never runs as root.
#pragma once

#include <optional>

#include "frontends/qt/window.h"
#include "frontends/startup/address_pipe.h"

namespace tolvex::qt {

// `privileged`: the window runs with more rights than its caller. `pipe`: the launcher's pipe, if
// the window was given one. Without one, a privileged window opens nothing (silently).
UrlOpener DesktopUserOpener(bool privileged, std::optional<startup::AddressPipe> pipe,
                            UrlOpener desktop = OpenWithDesktop);

}  // namespace tolvex::qt
