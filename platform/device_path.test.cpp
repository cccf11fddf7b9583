#include "platform/device_path.h"

#include <gtest/gtest.h>

namespace tolvex {
namespace {

TEST(DevicePath, ReadsBackWhatItWrites) {
  for (std::int32_t index : {0, 7, 10, 255, 256, 2147483647}) {
    const Text path = DevicePath(index);
    EXPECT_EQ(ParseDevicePath(std::string(path.begin(), path.end())), index);
  }
  EXPECT_EQ(DevicePath(12), u"\\\\.\\PHYSICALDRIVE12");
}

TEST(DevicePath, NamesADriveAsWindowsLooksItUp) {
  struct Case {
    const char* path;
    std::optional<std::int32_t> index;
  };
  const Case cases[] = {
      // The object manager ignores case; Win32 treats both slashes alike in "\\.\".
      {"\\\\.\\physicaldrive3", 3},
      {"\\\\.\\PhysicalDrive3", 3},
      {"//./PHYSICALDRIVE3", 3},
      {"\\\\?\\PhysicalDrive3", 3},
      // The number is written as the system writes it: no leading zeros, sign or blanks.
      {"\\\\.\\PHYSICALDRIVE03", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE00", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE+3", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE-3", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE 3", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE3 ", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE3\\", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE2147483648", std::nullopt},
      {"\\\\.\\PHYSICALDRIVE99999999999999999999", std::nullopt},
      // Other names and prefixes.
      {"PHYSICALDRIVE3", std::nullopt},
      {"\\\\.\\PHYSICALDISK3", std::nullopt},
      {"\\\\..\\PHYSICALDRIVE3", std::nullopt},
      {"//?/PHYSICALDRIVE3", std::nullopt},
      {"\\??\\PHYSICALDRIVE3", std::nullopt},
      {"/dev/sda", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDevicePath(c.path), c.index) << c.path;
  // A letter outside ASCII that folds to one inside it names nothing ("ı" is not "I").
  EXPECT_EQ(ParseDevicePath("\\\\.\\PHYS\xC4\xB1" "CALDRIVE3"), std::nullopt);
  EXPECT_EQ(ParseDevicePath(std::string_view("\\\\.\\PHYSICALDRIVE3\0", 19)), std::nullopt);
}

TEST(DevicePath, ReadsAWidePathByTheSameRule) {
  EXPECT_EQ(ParseDevicePath(u"\\\\.\\physicalDrive3"), 3);
  EXPECT_EQ(ParseDevicePath(u"\\\\.\\PHYSICALDRIVE03"), std::nullopt);
  // Outside ASCII nothing is narrowed into a name: not an Arabic-Indic digit, not a character
  // that a lossy conversion would turn into the "?" of "\\?\".
  EXPECT_EQ(ParseDevicePath(u"\\\\.\\PHYSICALDRIVE\u0663"), std::nullopt);
  EXPECT_EQ(ParseDevicePath(u"\\\\\u00E9\\PHYSICALDRIVE3"), std::nullopt);
  EXPECT_EQ(ParseDevicePath(std::u16string_view(u"\\\\.\\PHYSICALDRIVE3\0", 19)), std::nullopt);
}

}  // namespace
}  // namespace tolvex
