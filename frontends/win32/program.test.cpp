// The program tolvex2.exe started as a user starts it from a console or a shortcut: its command
// line is the windows' shared one, and what it prints goes into a box (it has no console).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontends/win32/window.h"

#include <windows.h>

namespace {

struct Seen {
  std::wstring title, text;
  HICON icon = nullptr;
  DWORD status = 0;
};

struct Search {
  DWORD process;
  HWND box = nullptr;
};

BOOL CALLBACK FindBox(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(hwnd, &process);
  wchar_t cls[32] = {};
  ::GetClassNameW(hwnd, cls, 32);
  if (process != search->process || std::wstring(cls) != L"#32770" || !::IsWindowVisible(hwnd)) return TRUE;
  search->box = hwnd;
  return FALSE;
}

BOOL CALLBACK ReadBox(HWND child, LPARAM data) {
  auto* seen = reinterpret_cast<Seen*>(data);
  wchar_t cls[32] = {};
  ::GetClassNameW(child, cls, 32);
  if (std::wstring(cls) != L"Static") return TRUE;
  if (::GetWindowLongW(child, GWL_STYLE) & SS_ICON) {
    seen->icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    return TRUE;
  }
  wchar_t text[2048] = {};
  ::GetWindowTextW(child, text, 2048);
  if (text[0] != L'\0') seen->text = text;
  return TRUE;
}

// Starts tolvex2.exe (beside this test) with `arguments`; false when it would not start.
bool StartProgram(const std::wstring& arguments, PROCESS_INFORMATION& info) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self);
  program = program.substr(0, program.find_last_of(L"\\/") + 1) + L"tolvex2.exe";
  std::wstring line = L"\"" + program + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return true;
  ADD_FAILURE() << "cannot start tolvex2.exe: " << ::GetLastError();
  return false;
}

// Runs tolvex2.exe with `arguments`, answers the box it shows and returns what the box said and
// the program's exit status.
Seen RunProgram(const std::wstring& arguments) {
  PROCESS_INFORMATION info{};
  Seen seen;
  if (!StartProgram(arguments, info)) return seen;
  Search search{info.dwProcessId};
  for (int i = 0; i < 200 && !search.box; ++i) {
    ::EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&search));
    if (!search.box) ::Sleep(50);
  }
  if (search.box) {
    wchar_t title[256] = {};
    ::GetWindowTextW(search.box, title, 256);
    seen.title = title;
    ::EnumChildWindows(search.box, &ReadBox, reinterpret_cast<LPARAM>(&seen));
    ::PostMessageW(search.box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  if (::WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) {
    ::TerminateProcess(info.hProcess, 99);
    ADD_FAILURE() << "tolvex2.exe " << std::string(arguments.begin(), arguments.end()) << " did not end";
  }
  ::GetExitCodeProcess(info.hProcess, &seen.status);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return seen;
}

TEST(Program, RefusesWhatItDoesNotKnowInABoxWithStatusTwo) {
  struct Case {
    const wchar_t* arguments;
    DWORD status;
    const wchar_t* begins;
  };
  const Case cases[] = {
      {L"--bogus", 2, L"tolvex2: unknown option '--bogus'"},
      {L"--replay a.json --replay b.json", 2, L"tolvex2: option --replay may be given once"},
      {L"--replay", 2, L"tolvex2: --replay needs a capture file"},
      {L"--replay Z:\\nonexistent\\x.json", 2, L"tolvex2: cannot replay "},
      {L"--help", 0, L"Usage: tolvex2 [--replay FILE]"},
      {L"--version", 0, L"tolvex2 (Drive Tolvex Utility) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
    const Seen seen = RunProgram(c.arguments);
    EXPECT_EQ(seen.status, c.status);
    EXPECT_EQ(seen.text.rfind(c.begins, 0), 0u) << std::string(seen.text.begin(), seen.text.end());
    EXPECT_EQ(seen.title, L"Drive Tolvex Utility");
    // The icon's handle belongs to the other process: only that there is one can be seen here.
    EXPECT_NE(seen.icon, nullptr);
  }
}

// The program over a capture of `tolvex --drive 3`: another drive's report keeps the open's line,
// and the panel says below it what the capture holds. Read as a screen reader reads the panel.
TEST(Program, AReplaySaysWhatTheCaptureHoldsForADriveItDidNotReport) {
  const std::string fixtures = TOLVEX_CAPTURE_FIXTURES;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(StartProgram(L"--replay \"" + std::wstring(fixtures.begin(), fixtures.end()) + L"/sata-delta.capture.json\"",
                           info));
  HWND window = nullptr;
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    HWND found = ::FindWindowW(tolvex::win32::kWindowClass, nullptr);
    DWORD process = 0;
    if (found) ::GetWindowThreadProcessId(found, &process);
    if (process == info.dwProcessId && ::IsWindowVisible(found)) window = found;
    if (!window) ::Sleep(50);
  }
  std::wstring panel;
  if (window) {
    HWND list = ::GetDlgItem(window, tolvex::win32::kList1Id);
    ::SendMessageW(list, LB_SETCURSEL, 0, 0);
    ::SendMessageW(window, WM_COMMAND, MAKEWPARAM(tolvex::win32::kCommand1Id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(window, tolvex::win32::kCommand1Id)));
    HWND picture = ::GetDlgItem(window, tolvex::win32::kPicture1Id);
    panel.resize(static_cast<std::size_t>(::SendMessageW(picture, WM_GETTEXTLENGTH, 0, 0)) + 1);
    panel.resize(static_cast<std::size_t>(
        ::SendMessageW(picture, WM_GETTEXT, panel.size(), reinterpret_cast<LPARAM>(panel.data()))));
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (::WaitForSingleObject(info.hProcess, 10000) != WAIT_OBJECT_0) ::TerminateProcess(info.hProcess, 99);
  DWORD status = 1;
  ::GetExitCodeProcess(info.hProcess, &status);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  ASSERT_NE(window, nullptr) << "no window";
  EXPECT_EQ(panel,
            L"CreateFile failed with error: 0x20000001\r\nThe capture holds the report of drive 3 only.\r\n"
            L"To report every drive, record it again with:\r\n  tolvex --all --capture FILE");
  EXPECT_EQ(status, 0u);
}

}  // namespace
