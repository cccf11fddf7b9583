// The built program file's resources, read back from the file beside this test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "testing/win32_program_file.h"

namespace {

std::wstring ProgramFile() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring file(path);
  return file.substr(0, file.find_last_of(L"\\/") + 1) + L"tolvex2.exe";
}

class ProgramFileResources : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = ::LoadLibraryExW(ProgramFile().c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot read " << std::string(ProgramFile().begin(), ProgramFile().end());
  }
  void TearDown() override {
    if (module_) ::FreeLibrary(module_);
  }
  std::string Resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = ::FindResourceW(module_, name, type);
    if (!found) return {};
    HGLOBAL loaded = ::LoadResource(module_, found);
    const char* bytes = static_cast<const char*>(::LockResource(loaded));
    return bytes ? std::string(bytes, ::SizeofResource(module_, found)) : std::string();
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramFileResources, ManifestAsksForAdministratorAndTheVersionSixControls) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
#if defined(_WIN64)
  const std::string arch = "processorArchitecture=\"amd64\"";
#else
  const std::string arch = "processorArchitecture=\"x86\"";
#endif
  // The program's own identity, in the project's version, comes first, then the dependency.
  const auto identity = manifest.find("<assemblyIdentity version=\"" TOLVEX_VERSION ".0\" " + arch);
  ASSERT_NE(identity, std::string::npos) << manifest;
  EXPECT_NE(manifest.find("type=\"win32\"", identity), std::string::npos);
  const auto controls = manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" " + arch +
                                      " publicKeyToken=\"6595b64144ccf1df\" language=\"*\"");
  EXPECT_NE(controls, std::string::npos) << manifest;
  EXPECT_GT(controls, identity);
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
            std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
  const auto compatibility = manifest.find("<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">");
  ASSERT_NE(compatibility, std::string::npos) << manifest;
  for (const char* id : tolvex::win32_program_file::kSupportedOsIds)
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>", compatibility), std::string::npos) << id;
}

TEST_F(ProgramFileResources, IsTerminalServerAware) {
  const long characteristics = tolvex::win32_program_file::DllCharacteristics(ProgramFile());
  ASSERT_GE(characteristics, 0);
  EXPECT_NE(characteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE, 0);
}

#pragma pack(push, 2)
struct GroupIconEntry {
  BYTE width, height, colorCount, reserved;
  WORD planes, bitCount;
  DWORD bytesInResource;
  WORD id;
};
struct GroupIconHeader {
  WORD reserved, type, count;
};
#pragma pack(pop)

// RT_GROUP_ICON is 14 and RT_ICON 3.
TEST_F(ProgramFileResources, IconGroupOneHoldsEverySizeFrom16To256Pixels) {
  const std::string group = Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  GroupIconHeader header;
  std::memcpy(&header, group.data(), sizeof(header));
  EXPECT_EQ(header.type, 1);
  const int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
  ASSERT_EQ(header.count, std::size(sizes));
  ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + header.count * sizeof(GroupIconEntry));
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    GroupIconEntry entry;
    std::memcpy(&entry, group.data() + sizeof(header) + i * sizeof(entry), sizeof(entry));
    const int size = sizes[i];
    // The entry's byte says 0 for 256.
    EXPECT_EQ(entry.width, size % 256) << size;
    EXPECT_EQ(entry.height, size % 256) << size;
    EXPECT_EQ(entry.bitCount, 32) << size;
    const std::string image = Resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(entry.id));
    EXPECT_EQ(image.size(), entry.bytesInResource) << size;
    if (size == 256) {
      // Stored as PNG, as Windows reads its largest images.
      EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    } else {
      // A device-independent bitmap with alpha (height doubled for the mask).
      ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER)) << size;
      BITMAPINFOHEADER bitmap;
      std::memcpy(&bitmap, image.data(), sizeof(bitmap));
      EXPECT_EQ(bitmap.biWidth, size);
      EXPECT_EQ(bitmap.biHeight, 2 * size);
      EXPECT_EQ(bitmap.biBitCount, 32);
    }
    // The system picks the image of the size asked for, as a window does for each density.
    HICON icon = static_cast<HICON>(::LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP drawn{};
    ::GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(drawn), &drawn);
    EXPECT_EQ(drawn.bmWidth, size);
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
  }
}

TEST_F(ProgramFileResources, TheProjectsVersionInEnglishUnitedStatesUnicode) {
  const std::wstring file = ProgramFile();
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string data(size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoW(file.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  const DWORD major = TOLVEX_VERSION_MAJOR, minor = TOLVEX_VERSION_MINOR, patch = TOLVEX_VERSION_PATCH;
  EXPECT_EQ(fixed->dwFileVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed->dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed->dwProductVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed->dwProductVersionLS, patch << 16);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);  // English (United States)
  EXPECT_EQ(translation[1], 1200);    // Unicode

  wchar_t* text = nullptr;
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"" TOLVEX_VERSION ".0");
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"" TOLVEX_VERSION ".0");
  // The project's address: its home, or the readme that goes with the program.
  EXPECT_EQ(tolvex::win32_program_file::VersionString(file, L"Comments"), tolvex::win32_program_file::Widened(TOLVEX_LINK_ADDRESS));
  // The name the file was built under, as Explorer's properties show it.
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"tolvex2.exe");
}

}  // namespace
