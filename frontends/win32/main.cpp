// The Windows program: the real drives, the system's text services and the shell behind the window.
#include "backends/win32/win32_storage.h"
#include "backends/win32/win32_text.h"
#include "backends/capture/session.h"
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

  // --replay FILE: the drives a capture recorded instead of this machine's (docs/capture.md).
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  std::vector<std::filesystem::path> args;
  for (int i = 1; argv != nullptr && i < argc; ++i) args.emplace_back(argv[i]);
  ::LocalFree(argv);
  std::string problem;
  const auto replayFile = tolvex::capture::FindReplayArgument(args, problem);
  std::unique_ptr<tolvex::capture::Session> replay;
  if (replayFile) replay = tolvex::capture::Session::Replay(*replayFile, problem);
  if (!problem.empty()) {
    // No console to say it on: a box, and the exit status of bad input.
    std::wstring text = replayFile ? L"Cannot replay " + replayFile->wstring() + L":\n" : L"";
    const tolvex::Text reason = tolvex::FromUtf8(problem);
    text.append(reason.begin(), reason.end());
    ::MessageBoxW(nullptr, text.c_str(), reinterpret_cast<const wchar_t*>(tolvex::ui::kCaption), MB_OK | MB_ICONERROR);
    return 2;
  }

  tolvex::Win32Storage storage;
  tolvex::Win32AnsiCodec ansi;
  tolvex::Win32NumberFormat numbers;
  const tolvex::Platform live{storage, ansi, numbers};
  const tolvex::Platform& platform = replay ? replay->platform() : live;

  tolvex::win32::MainWindow window(instance, platform, &tolvex::win32::OpenWithShell);
  if (!window.Create()) return 1;
  ::ShowWindow(window.Handle(), show);
  ::UpdateWindow(window.Handle());
  return window.Run();
}
