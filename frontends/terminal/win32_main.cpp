// tolvex.exe: the drive list and drive reports in a Windows console, on the real device calls.
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "backends/win32/elevation.h"
#include "backends/win32/win32_storage.h"
#include "backends/win32/win32_text.h"
#include "frontends/terminal/front_end.h"
#include "frontends/terminal/win32_console.h"
#include "text/utf8.h"

// After the project's records, whose names the SDK's headers also define as macros.
#include <windows.h>

namespace {

// Started from Explorer (a double-click), the program gets a console of its own, which closes the
// moment it ends: whatever it printed flashes by. A console shared with a command prompt, or
// output to a file or pipe, is left alone.
bool StartedWithAConsoleOfItsOwn(HANDLE input, bool outputIsConsole) {
  DWORD processes[2] = {};
  DWORD mode = 0;
  return outputIsConsole && ::GetConsoleMode(input, &mode) && ::GetConsoleProcessList(processes, 2) == 1;
}

void WaitForAKey(HANDLE input) {
  ::FlushConsoleInputBuffer(input);
  for (;;) {
    INPUT_RECORD record{};
    DWORD read = 0;
    if (!::ReadConsoleInputW(input, &record, 1, &read) || read == 0) return;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The front end reads its arguments as UTF-8, as on Linux.
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::wstring argument(argv[i]);
    arguments.push_back(tolvex::ToUtf8(tolvex::Text(argument.begin(), argument.end())));
  }
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());

  tolvex::cli::Win32OutputBuffer outBuffer(::GetStdHandle(STD_OUTPUT_HANDLE));
  tolvex::cli::Win32OutputBuffer errBuffer(::GetStdHandle(STD_ERROR_HANDLE));
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  const bool ownConsole = StartedWithAConsoleOfItsOwn(input, outBuffer.IsConsole());
  std::ostream out(&outBuffer);
  std::ostream err(&errBuffer);
  // Each diagnostic goes out at once, in its place among the lines on a shared console.
  err.setf(std::ios::unitbuf);

  tolvex::Win32Storage storage;
  const tolvex::Win32AnsiCodec ansi;
  const tolvex::Win32NumberFormat numbers;
  const tolvex::Platform platform{storage, ansi, numbers};
  tolvex::cli::SystemNames names;
  // An elevated program refused a drive for another reason: no advice then.
  if (!tolvex::ProcessIsElevated()) {
    names.rightsNeeded =
        "needs administrator rights: run tolvex in a command prompt or PowerShell window opened with "
        "\"Run as administrator\"";
    names.rightsHint = "reading drives " + names.rightsNeeded;
  }
  const int status = tolvex::cli::RunFrontEnd(static_cast<int>(pointers.size()), pointers.data(), platform,
                                              names, out, err);
  if (ownConsole) {
    // Broken at blanks for the console's width: the console itself would break words anywhere.
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const std::size_t columns =
        ::GetConsoleScreenBufferInfo(output, &screen) && screen.dwSize.X > 0 ? static_cast<std::size_t>(screen.dwSize.X) : 80;
    out << tolvex::cli::WrapToConsole(tolvex::cli::kOwnConsoleExplanation, columns);
    out.flush();
    WaitForAKey(input);
  }
  out.flush();
  return status;
}
