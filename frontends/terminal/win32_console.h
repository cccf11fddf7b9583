// Standard output and standard error of the Windows program. The front end writes UTF-8; on a
// console it goes out as UTF-16 through WriteConsoleW, so model strings show correctly whatever the
// console's code page, and to a file or pipe it goes as the UTF-8 bytes themselves, with the same
// "\n" line ends as on Linux, so that redirected output is the same file on both systems.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>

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
