// tolvex.exe itself, as a script or a user at a console runs it, under Wine on the drive Wine
// presents: the list, a report and JSON of drive 0, the exit statuses and a usage error; UTF-8
// bytes on a pipe, Unicode on a console. What the program prints must be what the front end
// library prints over the same backend in this process: the program adds no text of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/win32/win32_storage.h"
#include "backends/win32/win32_text.h"
#include "frontends/terminal/document_check.h"
#include "frontends/terminal/front_end.h"
#include "frontends/terminal/win32_console.h"
#include "text/utf8.h"

// After the project's records, whose names the SDK's headers also define as macros.
#include <windows.h>

#include "testing/win32_program_file.h"

namespace tolvex::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::wstring ProgramFile() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file(path);
  return file.substr(0, file.find_last_of(L"\\/") + 1) + L"tolvex.exe";
}

struct Outcome {
  DWORD status = 0;
  std::string out, err;
};

std::string ReadAll(HANDLE pipe) {
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  return bytes;
}

// Starts tolvex.exe with the command line `arguments` and the given standard handles, and waits.
DWORD Start(const std::wstring& arguments, HANDLE out, HANDLE err, const std::function<void()>& whileRunning = {}) {
  std::wstring command = L"\"" + ProgramFile() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "cannot start tolvex.exe: " << ::GetLastError();
    return 0xFFFFFFFF;
  }
  if (whileRunning) whileRunning();
  ::WaitForSingleObject(process.hProcess, 60000);
  DWORD status = 0xFFFFFFFF;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status;
}

// Its standard output and error on pipes, as in `tolvex.exe ... | more` or a PowerShell capture.
Outcome OnPipes(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) || !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    ADD_FAILURE() << "no pipe";
    return {};
  }
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  Outcome run;
  std::thread errReader;
  run.status = Start(arguments, outWrite, errWrite, [&] {
    // This process's copies go, so that the reads end when the program does.
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    errReader = std::thread([&] { run.err = ReadAll(errRead); });
    run.out = ReadAll(outRead);
  });
  if (errReader.joinable()) errReader.join();
  ::CloseHandle(outRead);
  ::CloseHandle(errRead);
  return run;
}

// The same command line through the front end library in this process, on the same backend.
Outcome InProcess(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv{"tolvex"};
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  Win32Storage storage;
  const Win32AnsiCodec ansi;
  const Win32NumberFormat numbers;
  const Platform platform{storage, ansi, numbers};
  std::ostringstream out, err;
  Outcome run;
  run.status = static_cast<DWORD>(RunFrontEnd(static_cast<int>(argv.size()), argv.data(), platform, {}, out, err));
  run.out = out.str();
  run.err = err.str();
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(TerminalProgram, ListReportAndJsonOfWinesDriveZero) {
  const Outcome list = OnPipes(L"");
  EXPECT_EQ(list.status, 0u) << list.err;
  EXPECT_EQ(list.err, "");
  ASSERT_FALSE(Lines(list.out).empty());
  EXPECT_THAT(Lines(list.out)[0], StartsWith("\\\\.\\PHYSICALDRIVE0 : "));
  EXPECT_EQ(list.out.find('\r'), std::string::npos) << "line ends are \\n, as on Linux";

  const Outcome report = OnPipes(L"--drive 0");
  EXPECT_EQ(report.status, 0u) << report.err;
  ASSERT_FALSE(Lines(report.out).empty());
  EXPECT_THAT(Lines(report.out)[0], StartsWith("Capacity : "));
  EXPECT_THAT(report.out, HasSubstr("\nBus Type: "));

  const Outcome data = OnPipes(L"--drive 0 --json");
  EXPECT_EQ(data.status, 0u) << data.err;
  const auto document = CheckJsonDocument(data.out);
  EXPECT_EQ(document["formatVersion"], 4);
  EXPECT_EQ(document["drives"][0]["path"], "\\\\.\\PHYSICALDRIVE0");
  EXPECT_EQ(document["drives"][0]["kernelName"], nullptr);
  // No device node on Windows, and no suffix on the list line.
  EXPECT_EQ(document["drives"][0]["devicePath"], nullptr);
  EXPECT_EQ(document["drives"][0]["byIdNames"], nullptr);
  EXPECT_EQ(document["drives"][0]["report"]["opened"], true);
  EXPECT_EQ(document["drives"][0]["report"]["lines"][0], Lines(report.out)[0]);

  // Byte for byte what the library writes over the same drive.
  const std::pair<std::wstring, std::vector<std::string>> same[] = {
      {L"", {}}, {L"--drive 0", {"--drive", "0"}}, {L"--drive 0 --json", {"--drive", "0", "--json"}},
      {L"-a -j", {"-a", "-j"}}};
  for (const auto& [wide, narrow] : same) {
    const Outcome program = OnPipes(wide);
    const Outcome library = InProcess(narrow);
    EXPECT_EQ(program.out, library.out) << ::testing::PrintToString(narrow);
    EXPECT_EQ(program.err, library.err) << ::testing::PrintToString(narrow);
    EXPECT_EQ(program.status, library.status) << ::testing::PrintToString(narrow);
    if (program.out.starts_with("{")) CheckJsonDocument(program.out);
  }
}

TEST(TerminalProgram, ExitStatusesAndAUsageError) {
  const std::pair<std::wstring, DWORD> cases[] = {
      {L"", 0}, {L"--drive 0", 0}, {L"--drive 099", 1}, {L"--all --json", 0}, {L"--help", 0},
      {L"--version", 0}, {L"--drive 0x1", 2}, {L"-d 0 -d 1", 2}, {L"--bogus", 2}, {L"stray", 2},
  };
  for (const auto& [arguments, status] : cases) {
    const Outcome run = OnPipes(arguments);
    EXPECT_EQ(run.status, status) << std::string(arguments.begin(), arguments.end()) << "\n" << run.err;
    if (arguments.find(L"--json") != std::wstring::npos) CheckJsonDocument(run.out);
  }

  const Outcome missing = OnPipes(L"--drive 099");
  EXPECT_EQ(missing.out, "CreateFile failed with error: 0x2\n");
  EXPECT_THAT(missing.err, StartsWith("tolvex: cannot open \\\\.\\PHYSICALDRIVE99: "));

  // The argument comes back in the message as UTF-8 bytes, its control characters visible.
  const Outcome usage = OnPipes(L"--drive \"\u03A9\u20AC\x1B[2J\"");
  EXPECT_EQ(usage.status, 2u);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err,
            "tolvex: --drive '\xCE\xA9\xE2\x82\xAC\\x1B[2J' is not a number\n"
            "Try 'tolvex --help' for more information.\n");
}

// The characters on a console's screen, row by row, without the blanks that fill each row.
std::vector<std::wstring> ScreenRows(HANDLE console) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ::GetConsoleScreenBufferInfo(console, &info);
  std::vector<std::wstring> rows;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD got = 0;
    ::ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got);
    row.resize(got);
    while (!row.empty() && row.back() == L' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

// A console of this test's own (Wine opens it as a window: this test needs a display), with
// tolvex.exe writing to it as in a command prompt.
TEST(TerminalProgram, OnAConsoleTextGoesOutAsUnicode) {
  ::FreeConsole();
  ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inherit, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);

  const Outcome list = InProcess({});
  EXPECT_EQ(Start(L"", console, console), 0u);
  // Characters outside every ANSI code page at once: Greek, the euro sign, a CJK ideograph.
  EXPECT_EQ(Start(L"--drive \"\u03A9\u20AC\u6F22\x07\"", console, console), 2u);
  const std::vector<std::wstring> rows = ScreenRows(console);
  ::CloseHandle(console);
  ::FreeConsole();

  std::vector<std::wstring> expected;
  for (const std::string& line : Lines(list.out)) {
    const Text text = FromUtf8(line);
    expected.emplace_back(text.begin(), text.end());
  }
  expected.push_back(L"tolvex: --drive '\u03A9\u20AC\u6F22\\x07' is not a number");
  expected.push_back(L"Try 'tolvex --help' for more information.");
  ASSERT_GE(rows.size(), expected.size());
  // The console may have rows above the program's (Wine's own start-up text): compare the last.
  const std::vector<std::wstring> last(rows.end() - static_cast<std::ptrdiff_t>(expected.size()) - 1, rows.end() - 1);
  EXPECT_EQ(last, expected);
}

// Started as Explorer starts it on a double-click: a console of its own, no handles handed down.
// The program says how it is meant to be used and keeps its console open until a key is pressed.
TEST(TerminalProgram, WithAConsoleOfItsOwnItExplainsItselfAndWaitsForAKey) {
  std::wstring command = L"\"" + ProgramFile() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               nullptr, &startup, &process))
      << ::GetLastError();
  ::FreeConsole();
  // It asks at its start whether the console is its alone: the test joins the console only once
  // the program has had time to ask, and by then it must still be running.
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 2000), static_cast<DWORD>(WAIT_TIMEOUT)) << "it did not wait";
  // The program's console, joined to read its screen and to press the key.
  bool attached = false;
  for (int tries = 0; tries < 200 && !attached; ++tries) {
    attached = ::AttachConsole(process.dwProcessId) != 0;
    if (!attached) ::Sleep(50);
  }
  ASSERT_TRUE(attached) << ::GetLastError();
  HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
  HANDLE keyboard = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  std::vector<std::wstring> rows;
  const auto prompted = [&] {
    rows = ScreenRows(screen);
    return !rows.empty() && std::find(rows.begin(), rows.end(), L"Press a key to close this window.") != rows.end();
  };
  for (int tries = 0; tries < 200 && !prompted(); ++tries) ::Sleep(50);
  ASSERT_TRUE(prompted()) << "the console shows no prompt: " << ::testing::PrintToString(rows);
  // The explanation, broken at blanks for the console's width: each of its rows narrower than the
  // console (a full row would be followed by an empty one) and, read one after the other, its
  // words, none cut in two by the console.
  CONSOLE_SCREEN_BUFFER_INFO screenInfo{};
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(screen, &screenInfo)) << ::GetLastError();
  const auto explained = std::find_if(rows.begin(), rows.end(), [](const std::wstring& row) {
    return row.starts_with(L"tolvex.exe is a console program");
  });
  const auto prompt = std::find(rows.begin(), rows.end(), L"Press a key to close this window.");
  ASSERT_TRUE(explained < prompt) << ::testing::PrintToString(rows);
  std::wstring read;
  for (auto row = explained; row <= prompt; ++row) {
    EXPECT_LT(row->size(), static_cast<std::size_t>(screenInfo.dwSize.X)) << ::testing::PrintToString(*row);
    read += (read.empty() ? L"" : L" ") + *row;
  }
  std::string words = WrapToConsole(kOwnConsoleExplanation, 0);  // the no-break spaces as blanks
  std::replace(words.begin(), words.end(), '\n', ' ');
  words = words.substr(words.find_first_not_of(' '));
  words = words.substr(0, words.find_last_not_of(' ') + 1);
  EXPECT_EQ(read, std::wstring(words.begin(), words.end()));
  // What it was started for, the drive list, stands above the explanation.
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::wstring& row) {
    return row.starts_with(L"\\\\.\\PHYSICALDRIVE0 : ");
  }));
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const std::wstring& row) {
    return row.find(L"tolvex --help") != std::wstring::npos;
  }));
  // It waits: still running a while later, and ends once a key is pressed.
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
  key.Event.KeyEvent.uChar.UnicodeChar = L' ';
  DWORD written = 0;
  EXPECT_TRUE(::WriteConsoleInputW(keyboard, &key, 1, &written));
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD status = 0xFFFFFFFF;
  ::GetExitCodeProcess(process.hProcess, &status);
  EXPECT_EQ(status, 0u);
  ::CloseHandle(screen);
  ::CloseHandle(keyboard);
  ::FreeConsole();
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

TEST(TerminalProgram, RunsWithTheRightsOfItsConsoleAndNamesItself) {
  HMODULE file = ::LoadLibraryExW(ProgramFile().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(file, nullptr);
  HRSRC found = ::FindResourceW(file, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const std::string manifest(static_cast<const char*>(::LockResource(::LoadResource(file, found))),
                             ::SizeofResource(file, found));
  ::FreeLibrary(file);
  // No elevation prompt and new window in a script's console; the message says what to do instead.
  EXPECT_THAT(manifest, HasSubstr("<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>"));

  DWORD ignored = 0;
  std::string version(::GetFileVersionInfoSizeW(ProgramFile().c_str(), &ignored), '\0');
  ASSERT_FALSE(version.empty());
  ASSERT_TRUE(::GetFileVersionInfoW(ProgramFile().c_str(), 0, static_cast<DWORD>(version.size()), version.data()));
  wchar_t* name = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(version.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                               reinterpret_cast<void**>(&name), &length));
  EXPECT_EQ(std::wstring(name), L"tolvex.exe");

  // The same version, compatibility section and Remote Desktop flag as the window.
  EXPECT_EQ(win32_program_file::VersionString(ProgramFile(), L"ProductVersion"), L"" TOLVEX_VERSION ".0");
  EXPECT_EQ(win32_program_file::VersionString(ProgramFile(), L"Comments"), win32_program_file::Widened(TOLVEX_LINK_ADDRESS));
  for (const char* id : win32_program_file::kSupportedOsIds)
    EXPECT_THAT(manifest, HasSubstr(std::string("<supportedOS Id=\"") + id + "\"/>"));
  EXPECT_NE(win32_program_file::DllCharacteristics(ProgramFile()) & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, 0);
}

}  // namespace
}  // namespace tolvex::cli
