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

bool Separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool Letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Compares ASCII letters without their case, as Windows compares these names.
bool SameName(std::u16string_view text, std::u16string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i] >= u'a' && text[i] <= u'z' ? static_cast<char16_t>(text[i] - u'a' + u'A') : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// After \\?\ the name goes to the system as it is: a file is X:\..., UNC\server\... or
// Volume{...}\...; anything else (a drive or a volume itself, GLOBALROOT, a device's name) is not.
bool FileAfterRawPrefix(std::u16string_view rest) {
  if (rest.size() > 3 && Letter(rest[0]) && rest[1] == u':' && Separator(rest[2])) return true;
  if (rest.size() > 4 && SameName(rest.substr(0, 3), u"UNC") && Separator(rest[3])) return true;
  if (rest.size() > 7 && SameName(rest.substr(0, 7), u"VOLUME{")) {
    const std::size_t close = rest.find(u'}');
    return close != std::u16string_view::npos && close + 2 < rest.size() && Separator(rest[close + 1]);
  }
  return false;
}

// The name as Windows matches it against its devices: up to the first dot or colon, without the
// blanks that end it.
bool ReservedDeviceName(std::u16string_view component) {
  std::u16string_view base = component.substr(0, component.find_first_of(u".:"));
  while (!base.empty() && base.back() == u' ') base.remove_suffix(1);
  for (const std::u16string_view name : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
    if (SameName(base, name)) return true;
  if (base.size() != 4 || !(SameName(base.substr(0, 3), u"COM") || SameName(base.substr(0, 3), u"LPT"))) return false;
  const char16_t digit = base[3];
  return (digit >= u'1' && digit <= u'9') || digit == u'\u00B9' || digit == u'\u00B2' || digit == u'\u00B3';
}

}  // namespace

bool NamesWindowsDevice(std::u16string_view path) {
  // \\.\ and \\?\ in either slash, or the prefix alone.
  const bool local = path.size() >= 3 && Separator(path[0]) && Separator(path[1]) &&
                     (path[2] == u'.' || path[2] == u'?') && (path.size() == 3 || Separator(path[3]));
  if (local && (path[2] == u'.' || !FileAfterRawPrefix(path.substr(std::min<std::size_t>(path.size(), 4)))))
    return true;
  if (path.size() >= 4 && Separator(path[0]) && path[1] == u'?' && path[2] == u'?' && Separator(path[3])) return true;
  const std::size_t slash = path.find_last_of(u"\\/");
  std::u16string_view last = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  if (slash == std::u16string_view::npos && last.size() >= 2 && Letter(last[0]) && last[1] == u':')
    last.remove_prefix(2);  // C:NUL, relative to drive C's folder
  return ReservedDeviceName(last);
}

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

std::u16string Utf16(const fs::path& path) {
  const std::wstring& native = path.native();
  return {native.begin(), native.end()};
}

struct Handle {
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
};

// Whether an open handle is a file on a disk: not a device, a pipe or a folder.
bool IsDiskFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information, std::string& error) {
  const DWORD type = ::GetFileType(handle);
  if (type != FILE_TYPE_DISK) {
    error = type == FILE_TYPE_CHAR   ? "not a regular file (a device)"
            : type == FILE_TYPE_PIPE ? "not a regular file (a pipe)"
                                     : "not a regular file";
    return false;
  }
  if (!::GetFileInformationByHandle(handle, &information)) {
    error = "cannot read the file: " + Reason(::GetLastError());
    return false;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = "not a regular file (a folder)";
    return false;
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    error = "not a regular file (a device)";
    return false;
  }
  return true;
}

}  // namespace

bool WritePrivateFile(const fs::path& file, std::string_view bytes, std::string& error) {
  // Even asking a device's name for its attributes opens the device.
  if (NamesWindowsDevice(Utf16(file))) {
    error = "not a regular file (a device)";
    return false;
  }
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
    code = ::GetLastError();
    if (handle == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) break;
  }
  if (descriptor != nullptr) ::LocalFree(descriptor);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot create a new file in " + PathText(folder) + ": " + Reason(code);
    return false;
  }
  auto fail = [&](const std::string& step) {
    const DWORD reason = ::GetLastError();
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    ::DeleteFileW(temporary.c_str());
    error = step + ": " + Reason(reason);
    return false;
  };
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), chunk, &written, nullptr) || written == 0)
      return fail("cannot write " + PathText(temporary));
    bytes.remove_prefix(written);
  }
  if (!::FlushFileBuffers(handle)) return fail("cannot flush " + PathText(temporary));
  const BOOL closed = ::CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  if (!closed) return fail("cannot close " + PathText(temporary));
  if (!::MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail("cannot rename " + PathText(temporary) + " to it");
  return true;
}

bool ReadRegularFile(const fs::path& file, std::size_t maxBytes, std::string& text, std::string& error) {
  // A device's own open may already do something (a serial port's lines change), and opening it
  // for its attributes alone still calls it: a device's name is refused before any open.
  if (NamesWindowsDevice(Utf16(file))) {
    error = "not a regular file (a device)";
    return false;
  }
  // For its attributes alone (no access asked; a folder opens too, to be named as one), and asked
  // what it is before it is opened for reading.
  const Handle found{::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (found.h == INVALID_HANDLE_VALUE) {
    error = "cannot open the file: " + Reason(::GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION what{}, opened{};
  if (!IsDiskFile(found.h, what, error)) return false;
  // The file that was looked at, opened again for reading from its handle rather than its name,
  // which may lead somewhere else by now.
  const Handle handle{::ReOpenFile(found.h, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0)};
  if (handle.h == INVALID_HANDLE_VALUE) {
    error = "cannot open the file: " + Reason(::GetLastError());
    return false;
  }
  if (!IsDiskFile(handle.h, opened, error)) return false;
  if (opened.dwVolumeSerialNumber != what.dwVolumeSerialNumber || opened.nFileIndexHigh != what.nFileIndexHigh ||
      opened.nFileIndexLow != what.nFileIndexLow) {
    error = "cannot open the file: it changed while it was opened";
    return false;
  }
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle.h, &size)) {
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
    if (!::ReadFile(handle.h, buffer, sizeof buffer, &got, nullptr)) {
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

std::string NotRegular(mode_t mode) {
  return S_ISDIR(mode)                     ? "not a regular file (a folder)"
         : S_ISFIFO(mode)                  ? "not a regular file (a FIFO)"
         : S_ISCHR(mode) || S_ISBLK(mode) ? "not a regular file (a device)"
                                           : "not a regular file";
}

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

int OpenRegularFile(const fs::path& file, std::string& error) {
  // The path alone: O_PATH follows the links but calls no driver's or FIFO's open and reads nothing.
  const int found = ::open(file.c_str(), O_PATH | O_CLOEXEC);
  if (found < 0) {
    error = "cannot open the file: " + Reason(errno);
    return -1;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{found};
  struct stat what{};
  if (::fstat(found, &what) != 0) {
    error = "cannot read the file: " + Reason(errno);
    return -1;
  }
  if (!S_ISREG(what.st_mode)) {
    error = NotRegular(what.st_mode);
    return -1;
  }
  // The file that was looked at, opened for reading through its descriptor: the name may lead
  // somewhere else by now. Without /proc the name would have to be opened a second time, and a
  // device put there in between would see its open, so the file is refused instead.
  const std::string self = "/proc/self/fd/" + std::to_string(found);
  const int fd = ::open(self.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    error = (code == ENOENT ? "cannot open the file through /proc/self/fd: " : "cannot open the file: ") + Reason(code);
    return -1;
  }
  struct stat opened{};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != what.st_dev ||
      opened.st_ino != what.st_ino) {
    ::close(fd);
    error = "cannot open the file: it changed while it was opened";
    return -1;
  }
  return fd;
}

bool ReadRegularFile(const fs::path& file, std::size_t maxBytes, std::string& text, std::string& error) {
  const int fd = OpenRegularFile(file, error);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status{};
  if (::fstat(fd, &status) != 0) {
    error = "cannot read the file: " + Reason(errno);
    return false;
  }
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
    error = TooLarge(maxBytes);
    return false;
  }
  text.clear();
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
    if (text.size() > maxBytes) {  // it grew while it was read
      error = TooLarge(maxBytes);
      return false;
    }
  }
}

#endif

}  // namespace tolvex::capture
