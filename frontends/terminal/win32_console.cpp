/*
 * Collects UTF-8 output in pending_ and hands it to Windows when the stream is flushed or the
 * buffer destroyed. Characters and strings are only appended; sync runs Write, which converts to
 * UTF-16 for a console and passes the bytes on unchanged otherwise. Once a write is refused,
 * failed_ stays set and each later sync reports failure.
 */
#include "frontends/terminal/win32_console.h"

#include <windows.h>

#include <algorithm>

#include "text/utf8.h"

namespace tolvex::cli {

namespace {

// How many bytes at the start of `bytes` end on a character boundary: at most three bytes of a
// sequence that is still incomplete are left over.
std::size_t CompletePrefix(const std::string& bytes) {
  // For "a" followed by E2 82, the look back passes 82 and finds E2, which needs three bytes but
  // has two, so 1 is returned and the pair waits for its last byte.
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto b = static_cast<unsigned char>(bytes[size - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

}  // namespace

Win32OutputBuffer::Win32OutputBuffer(void* handle) : handle_(handle) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console handle, which tells a console from a file or pipe.
  console_ = handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// The base class destructor does not flush, so pending text would be lost without this.
Win32OutputBuffer::~Win32OutputBuffer() { sync(); }

Win32OutputBuffer::int_type Win32OutputBuffer::overflow(int_type c) {
  // An end-of-file argument carries no character and is taken as a request to flush.
  if (traits_type::eq_int_type(c, traits_type::eof())) return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
  pending_.push_back(traits_type::to_char_type(c));
  return c;
}

std::streamsize Win32OutputBuffer::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  return n;
}

int Win32OutputBuffer::sync() { return Write() ? 0 : -1; }

bool Win32OutputBuffer::Write() {
  if (failed_) return false;
  if (console_) {
    const std::size_t complete = CompletePrefix(pending_);
    const Text text = FromUtf8(std::string_view(pending_).substr(0, complete));
    pending_.erase(0, complete);
    const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
    for (std::size_t done = 0; done < text.size();) {
      DWORD written = 0;
      const auto chunk = static_cast<DWORD>(ConsoleChunk(text.data() + done, text.size() - done, kConsoleChunkUnits));
      // A write may take fewer units than offered, so the loop advances by what was written.
      // Success with nothing written counts as failure, or the loop would never end.
      if (!::WriteConsoleW(handle_, wide + done, chunk, &written, nullptr) || written == 0) {
        failed_ = true;
        return false;
      }
      done += written;
    }
    return true;
  }
  for (std::size_t done = 0; done < pending_.size();) {
    DWORD written = 0;
    // At most 1 MiB goes out per call, which also keeps the size within a DWORD.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(pending_.size() - done, 1 << 20));
    if (!::WriteFile(handle_, pending_.data() + done, chunk, &written, nullptr) || written == 0) {
      pending_.clear();
      failed_ = true;
      return false;
    }
    done += written;
  }
  pending_.clear();
  return true;
}

}  // namespace tolvex::cli
