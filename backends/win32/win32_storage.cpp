#include "backends/win32/win32_storage.h"

// After the project's records: the SDK turns several of their names into macros.
#include <windows.h>

#include <string>

namespace tolvex {

namespace {
HANDLE ToHandle(DeviceHandle handle) { return reinterpret_cast<HANDLE>(handle); }
DeviceHandle FromHandle(HANDLE handle) { return reinterpret_cast<DeviceHandle>(handle); }

// Windows documents a successful open as resetting the last error only for the *_ALWAYS
// dispositions; the interface promises 0 after every successful open, so it is set here.
std::uint32_t AfterOpen(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}
}  // namespace

DeviceHandle Win32Storage::CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                       std::uint32_t shareMode, std::uint32_t creationDisposition,
                                       std::uint32_t flagsAndAttributes) {
  HANDLE h = ::CreateFileA(path.c_str(), desiredAccess, shareMode, nullptr, creationDisposition,
                           flagsAndAttributes, nullptr);
  lastError_ = AfterOpen(h);
  return FromHandle(h);
}

DeviceHandle Win32Storage::CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                                       std::uint32_t shareMode, std::uint32_t creationDisposition,
                                       std::uint32_t flagsAndAttributes) {
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  HANDLE h = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), desiredAccess, shareMode,
                           nullptr, creationDisposition, flagsAndAttributes, nullptr);
  lastError_ = AfterOpen(h);
  return FromHandle(h);
}

bool Win32Storage::SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                       std::uint32_t inLength, void* out, std::uint32_t outLength,
                                       std::uint32_t& bytesReturned) {
  DWORD returned = 0;
  // The SDK declares the input buffer writable; the call only reads it.
  BOOL ok = ::DeviceIoControl(ToHandle(handle), controlCode, const_cast<void*>(in), inLength, out,
                              outLength, &returned, nullptr);
  if (!ok) lastError_ = ::GetLastError();
  bytesReturned = returned;
  return ok != FALSE;
}

bool Win32Storage::CloseHandle(DeviceHandle handle) {
  BOOL ok = ::CloseHandle(ToHandle(handle));
  if (!ok) lastError_ = ::GetLastError();
  return ok != FALSE;
}

std::u16string Win32Storage::DosDeviceNames() {
  // The list is as long as the system's device names are many: grown until it fits, within
  // reason. The interface's last error stays that of the latest open or failed request.
  for (DWORD size = 1u << 16; size <= 1u << 24; size *= 2) {
    std::u16string names(size, u'\0');
    const DWORD written = ::QueryDosDeviceW(nullptr, reinterpret_cast<wchar_t*>(names.data()), size);
    if (written != 0) {
      names.resize(written);
      return names;
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
  }
  return {};
}

std::uint32_t Win32Storage::FormatMessageA(std::uint32_t flags, std::uint32_t messageId,
                                           std::uint32_t languageId, char* buffer,
                                           std::uint32_t size) {
  DWORD n = ::FormatMessageA(flags, nullptr, messageId, languageId, buffer, size, nullptr);
  if (n == 0) lastError_ = ::GetLastError();
  return n;
}

}  // namespace tolvex
