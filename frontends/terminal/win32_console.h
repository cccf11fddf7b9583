// Standard output and standard error of the Windows program. The front end writes UTF-8; on a
// console it goes out as UTF-16 through WriteConsoleW, so model strings show correctly whatever the
// console's code page, and to a file or pipe it goes as the UTF-8 bytes themselves, with the same
// "\n" line ends as on Linux, so that redirected output is the same file on both systems.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace tolvex::cli {

// How many of the `remaining` UTF-16 units at `text` one console write takes: at most `limit`,
// and one fewer when the last would be the first half of a surrogate pair, so that a character
// beyond U+FFFF is never split between two writes.
constexpr std::size_t ConsoleChunk(const char16_t* text, std::size_t remaining, std::size_t limit) {
  if (remaining <= limit) return remaining;
  const char16_t last = text[limit - 1];
  return last >= 0xD800 && last <= 0xDBFF && limit > 1 ? limit - 1 : limit;
}
inline constexpr std::size_t kConsoleChunkUnits = 16384;

// What tolvex.exe adds under its output when it was started with a console of its own (a
// double-click in Explorer), before it waits for a key: one paragraph a line, laid out for the
// console by WrapToConsole. A no-break space holds together what must stay on one row.
inline constexpr std::string_view kOwnConsoleExplanation =
    "\n"
    "tolvex.exe is a console program: open a command prompt or PowerShell window with "
    "\"Run\u00A0as\u00A0administrator\", change to this folder and type tolvex\u00A0--help for its "
    "options (README.txt beside it says more). The window program is tolvex2.exe.\n"
    "Press a key to close this window.\n";

// UTF-8 `text` laid out for a console `columns` characters wide: each of its lines broken at
// blanks into rows of fewer than `columns` characters (a row that fills the width makes the
// console move to the next row itself, and the line break after it would leave an empty row), a
// word longer than that on a row of its own, the console to wrap it. A no-break space (U+00A0)
// joins two words like a letter and is written as a blank. Under 2 columns nothing is broken.
std::string WrapToConsole(std::string_view text, std::size_t columns);

class Win32OutputBuffer final : public std::streambuf {
 public:
  // `handle` is a HANDLE (from GetStdHandle); whether it is a console is asked once, here.
  explicit Win32OutputBuffer(void* handle);
  ~Win32OutputBuffer() override;
  Win32OutputBuffer(const Win32OutputBuffer&) = delete;
  Win32OutputBuffer& operator=(const Win32OutputBuffer&) = delete;

  bool IsConsole() const { return console_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes what is pending; on a console it keeps back the start of a character whose other bytes
  // have not come yet. False when the system refused the write.
  bool Write();

  void* handle_;
  bool console_;
  bool failed_ = false;
  std::string pending_;
};

}  // namespace tolvex::cli
