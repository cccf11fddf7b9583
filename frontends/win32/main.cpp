// The Windows program: the real drives, the system's text services and the shell behind the window.
#include "backends/win32/win32_storage.h"
#include "backends/win32/win32_text.h"
#include "frontends/win32/window.h"

#include <commctrl.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  // The manifest names the version 6 common controls; loading them gives the controls the
  // system's visual style.
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);

  tolvex::Win32Storage storage;
  tolvex::Win32AnsiCodec ansi;
  tolvex::Win32NumberFormat numbers;
  const tolvex::Platform platform{storage, ansi, numbers};

  tolvex::win32::MainWindow window(instance, platform, &tolvex::win32::OpenWithShell);
  if (!window.Create()) return 1;
  ::ShowWindow(window.Handle(), show);
  ::UpdateWindow(window.Handle());
  return window.Run();
}
