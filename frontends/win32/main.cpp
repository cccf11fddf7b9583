// The Windows program: the real drives, the system's text services and the shell behind the window.
#include "backends/win32/elevation.h"
#include "backends/win32/win32_storage.h"
#include "backends/win32/win32_text.h"
#include "frontends/startup/window_options.h"
#include "frontends/win32/shell_open.h"
#include "frontends/win32/window.h"
#include "frontends/window/design.h"
#include "text/utf8.h"

#include <commctrl.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The manifest names the version 6 common controls; loading them gives the controls the
  // system's visual style.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  // --replay FILE, --help, --version; anything else is refused (docs/windows-ui.md).
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::filesystem::path> args;
  for (int i = 1; argv != nullptr && i < argc; ++i) args.emplace_back(argv[i]);
  ::LocalFree(argv);
  tolvex::startup::WindowStart start = tolvex::startup::StartWindow(args);
  if (start.status) {
    // No console to say it on: a box, then the status.
    const tolvex::Text text = tolvex::FromUtf8(start.message);
    ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()), tolvex::win32::kProgramTitle,
                  MB_OK | MB_SETFOREGROUND | (*start.status == 0 ? MB_ICONINFORMATION : MB_ICONERROR));
    return *start.status;
  }

  tolvex::Win32Storage storage;
  tolvex::Win32AnsiCodec ansi;
  tolvex::Win32NumberFormat numbers;
  const tolvex::Platform live{storage, ansi, numbers};
  const tolvex::Platform& platform = start.replay ? start.replay->platform() : live;

  tolvex::win32::MainWindow window(instance, platform, &tolvex::win32::OpenAsDesktopUser);
  if (!window.Create(show)) return 1;
  // An elevated program refused a drive for another reason: no advice then.
  if (!start.replay && !tolvex::ProcessIsElevated())
    window.Controller().SetRightsHint(
        u"Administrator rights are needed to read the drives: start tolvex2.exe with \"Run as administrator\".");
  // A replay's panel says what its capture lacks for the drive reported.
  if (start.replay) window.Controller().SetCaptureGaps(start.replay->Gaps());
  window.Controller().Start();
  return window.Run();
}
