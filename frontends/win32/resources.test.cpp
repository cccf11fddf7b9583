// The built program file's resources, read back from the file beside this test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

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
  // The program's own identity comes first, then the dependency.
  const auto identity = manifest.find("<assemblyIdentity version=\"1.0.0.0\" " + arch);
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
TEST_F(ProgramFileResources, IconGroupOneHoldsOneFortyEightPixelImageOf256Colours) {
  const std::string group = Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
  ASSERT_GE(group.size(), sizeof(GroupIconHeader) + sizeof(GroupIconEntry));
  GroupIconHeader header;
  std::memcpy(&header, group.data(), sizeof(header));
  EXPECT_EQ(header.type, 1);
  ASSERT_EQ(header.count, 1);
  GroupIconEntry entry;
  std::memcpy(&entry, group.data() + sizeof(header), sizeof(entry));
  EXPECT_EQ(entry.width, 48);
  EXPECT_EQ(entry.height, 48);
  EXPECT_EQ(entry.bitCount, 8);

  // The image itself: a 48 x 48 device-independent bitmap at 8 bits per pixel (height doubled
  // for the mask), with its palette.
  const std::string image = Resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(entry.id));
  ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(image.size(), entry.bytesInResource);
  BITMAPINFOHEADER bitmap;
  std::memcpy(&bitmap, image.data(), sizeof(bitmap));
  EXPECT_EQ(bitmap.biWidth, 48);
  EXPECT_EQ(bitmap.biHeight, 96);
  EXPECT_EQ(bitmap.biBitCount, 8);
  // Header, 256-entry palette, 48 rows of 48 colour bytes and 48 rows of a 1-bit mask (8 bytes).
  EXPECT_EQ(image.size(), sizeof(BITMAPINFOHEADER) + 256 * 4 + 48 * 48 + 48 * 8);

  HICON icon = static_cast<HICON>(::LoadImageW(module_, MAKEINTRESOURCEW(1), IMAGE_ICON, 48, 48, 0));
  EXPECT_NE(icon, nullptr);
  if (icon) ::DestroyIcon(icon);
}

TEST_F(ProgramFileResources, VersionOneInEnglishUnitedStatesUnicode) {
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
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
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
  EXPECT_EQ(std::wstring(text), L"1.0.0.0");
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\FileVersion",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"1.0.0.0");
  // The name the file was built under, as Explorer's properties show it.
  ASSERT_TRUE(::VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\OriginalFilename",
                               reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"tolvex2.exe");
}

}  // namespace
