/*
 * Replaces a file as a whole and reads a regular file up to a size limit, once with Windows calls
 * and once with POSIX calls. Writing goes through a new private file beside the target, which is
 * filled, flushed and closed before it is renamed over the target, so a failure before the rename
 * leaves the old contents alone. Reading opens first and then checks kind and size on the open
 * handle, so the file checked is the file read. Both return false with a reason in `error`, and
 * the text read is complete only on true.
 */
#include "backends/capture/file_io.h"

#include <algorithm>
#include <cstdint>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tolvex::capture {

namespace {

namespace fs = std::filesystem;

std::string PathText(const fs::path& path) {
  // u8string gives char8_t, which does not convert to std::string, so the bytes are copied over
  // one by one.
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// A name nobody can guess in advance, so that nobody can plant it; the exclusive create catches
// the rest.
fs::path TemporaryIn(const fs::path& folder) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string name = ".tolvex-capture.";
  // sizeof counts the closing zero of the literal, 63 in all, so one is taken off to choose among
  // 62 letters and digits. Twelve of them give about 3.2 × 10^21 names.
  for (int i = 0; i < 12; ++i) name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  // The file must lie in the target's own folder, because a rename replaces in one step only
  // within one file system.
  return folder / name;
}

// A bare name such as "c.json" has an empty parent path, which cannot be opened as a folder, so it
// becomes ".".
fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// Only a name that is already taken leads to another attempt; any other error ends the loop at
// once.
constexpr int kAttempts = 64;

std::string TooLarge(std::size_t maxBytes) {
  // The shift turns bytes into whole MiB, 16777216 into 16, and rounds down.
  return "larger than " + std::to_string(maxBytes >> 20) + " MiB, too large for a capture";
}

}  // namespace

#if defined(_WIN32)

namespace {

std::string Reason(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in `buffer`, hence
  // the cast of a pointer to the pointer. The text is copied before LocalFree releases it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return "system error " + std::to_string(code);
  // The path serves only to convert the wide text to UTF-8.
  return PathText(fs::path(text));
}

}  // namespace

bool WritePrivateFile(const fs::path& file, std::string_view bytes, std::string& error) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    error = "it exists and is not a regular file";
    return false;
  }
  // Owner, administrators and the system only, whatever the folder would hand down.
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)(A;;FA;;;BA)(A;;FA;;;SY)",
                                                             SDDL_REVISION_1, &descriptor, nullptr))
    security.lpSecurityDescriptor = descriptor;
  const fs::path folder = FolderOf(file);
  fs::path temporary;
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  for (int attempt = 0; attempt < kAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryIn(folder);
    handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The code is kept at once, because LocalFree below may overwrite the last error before the
    // message is built.
    code = ::GetLastError();
    if (handle == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) break;
  }
  if (descriptor != nullptr) ::LocalFree(descriptor);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot create a new file in " + PathText(folder) + ": " + Reason(code);
    return false;
  }
  auto fail = [&](const std::string& step) {
    // The reason is read before the close and the delete, which could replace it.
    const DWORD reason = ::GetLastError();
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    ::DeleteFileW(temporary.c_str());
    error = step + ": " + Reason(reason);
    return false;
  };
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so the size is capped at 1 MiB a turn before the cast.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    // A write that succeeds with no bytes counts as a failure, since the loop would otherwise
    // never end.
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
      return fail("cannot write " + PathText(temporary));
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(handle)) return fail("cannot flush " + PathText(temporary));
  const BOOL closed = ::CloseHandle(handle);
  // Marking the handle as closed keeps `fail` from closing it a second time. The close itself must
  // come before the rename, because the file was opened without sharing.
  handle = INVALID_HANDLE_VALUE;
  if (!closed) return fail("cannot close " + PathText(temporary));
  if (!::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail("cannot rename " + PathText(temporary) + " to it");
  return true;
}

bool ReadRegularFile(const fs::path& file, std::size_t maxBytes, std::string& text, std::string& error) {
  const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open the file: " + Reason(::GetLastError());
    return false;
  }
  struct Closer {
    HANDLE h;
    ~Closer() { ::CloseHandle(h); }
  } closer{handle};
  LARGE_INTEGER size{};
  // Pipes and consoles are turned away here, before a size is asked of them or a read could wait.
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    error = "not a regular file";
    return false;
  }
  if (!::GetFileSizeEx(handle, &size)) {
    error = "cannot read the file: " + Reason(::GetLastError());
    return false;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > maxBytes) {
    error = TooLarge(maxBytes);
    return false;
  }
  text.clear();
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
      error = "cannot read the file: " + Reason(::GetLastError());
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, got);
    if (text.size() > maxBytes) {  // it grew while it was read
      error = TooLarge(maxBytes);
      return false;
    }
  }
}

#else

namespace {

std::string Reason(int code) { return std::strerror(code); }

}  // namespace

bool WritePrivateFile(const fs::path& file, std::string_view bytes, std::string& error) {
  struct stat status{};
  // lstat looks at the link and not at its target, so a link passes this check and is later
  // replaced by the rename.
  if (::lstat(file.c_str(), &status) == 0) {
    // A capture never replaces a folder, a device or a FIFO that happens to carry the name.
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
      error = "it exists and is not a regular file";
      return false;
    }
  } else if (errno != ENOENT) {
    error = Reason(errno);
    return false;
  }
  const fs::path folder = FolderOf(file);
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < kAttempts && fd < 0; ++attempt) {
    temporary = TemporaryIn(folder);
    // O_EXCL makes the open fail if the name exists, even as a link. The mode 0600 applies from
    // creation, so the file is never open to others while it fills.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "cannot create a new file in " + PathText(folder) + ": " + Reason(errno);
    return false;
  }
  auto fail = [&](const std::string& step) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    error = step + ": " + Reason(code);
    return false;
  };
  while (!bytes.empty()) {
    // A write may take only part of the bytes. Under a file size limit of 4096 the first call can
    // write 4096 and the next one fails with EFBIG.
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A result of zero sets no errno, so EIO stands in to give the message a reason.
      if (written == 0) errno = EIO;
      return fail("cannot write " + PathText(temporary));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // The contents are flushed before the rename; otherwise a crash could leave the new name on a
  // file whose data never reached the disk.
  if (::fsync(fd) != 0) return fail("cannot flush " + PathText(temporary));
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("cannot close " + PathText(temporary));
  if (::rename(temporary.c_str(), file.c_str()) != 0) return fail("cannot rename " + PathText(temporary) + " to it");
  // The new name reaches the disk with its folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool ReadRegularFile(const fs::path& file, std::size_t maxBytes, std::string& text, std::string& error) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before its kind could be checked.
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the file: " + Reason(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status{};
  if (::fstat(fd, &status) != 0) {
    error = "cannot read the file: " + Reason(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    error = S_ISDIR(status.st_mode)    ? "not a regular file (a folder)"
            : S_ISFIFO(status.st_mode) ? "not a regular file (a FIFO)"
            : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? "not a regular file (a device)"
                                                                 : "not a regular file";
    return false;
  }
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
    error = TooLarge(maxBytes);
    return false;
  }
  text.clear();
  // The size has passed the limit by now, so the file cannot make this reserve more than maxBytes.
  text.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read the file: " + Reason(errno);
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
    // The check follows each append, so the text exceeds the limit by at most one buffer of 65536
    // bytes.
    if (text.size() > maxBytes) {  // it grew while it was read
      error = TooLarge(maxBytes);
      return false;
    }
  }
}

#endif

}  // namespace tolvex::capture
