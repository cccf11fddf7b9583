// What a built Windows program file declares, read back from the file itself: the resource tests
// of the window and of the terminal program check the same things.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <ios>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>

namespace tolvex::win32_program_file {

// The manifest's <supportedOS> identifiers: Windows 7, 8, 8.1, and 10 and 11 (one identifier).
inline const char* const kSupportedOsIds[] = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
};

// The manifest, resource type 24, identifier 1; empty when there is none.
inline std::string Manifest(const std::wstring& file) {
  HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return {};
  std::string text;
  if (HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)))
    text.assign(static_cast<const char*>(::LockResource(::LoadResource(module, found))), ::SizeofResource(module, found));
  ::FreeLibrary(module);
  return text;
}

// The optional header's DllCharacteristics (at the same offset, 70, in 32- and 64-bit files); -1
// when the file is no PE file.
inline long DllCharacteristics(const std::wstring& file) {
  std::ifstream in(file.c_str(), std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t header = 0;
  if (bytes.size() < 0x40) return -1;
  std::memcpy(&header, bytes.data() + 0x3C, 4);
  if (bytes.size() < std::size_t{header} + 24 + 72 || std::memcmp(bytes.data() + header, "PE\0\0", 4) != 0) return -1;
  std::uint16_t characteristics = 0;
  std::memcpy(&characteristics, bytes.data() + header + 24 + 70, 2);
  return characteristics;
}

// A string of the version resource's English (United States), Unicode block.
inline std::wstring VersionString(const std::wstring& file, const wchar_t* name) {
  DWORD ignored = 0;
  std::string data(::GetFileVersionInfoSizeW(file.c_str(), &ignored), '\0');
  if (data.empty() || !::GetFileVersionInfoW(file.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) return {};
  wchar_t* text = nullptr;
  UINT length = 0;
  const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueW(data.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || !text) return {};
  return text;
}

inline std::wstring Widened(const char* text) { return std::wstring(text, text + std::strlen(text)); }

}  // namespace tolvex::win32_program_file
