#include "backends/linux/sysfs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tolvex::sysfs {
namespace {

namespace fs = std::filesystem;

// The shapes of path the backend builds and the kernel's links give, with odd separators and dots.
const std::vector<std::string> kPaths = {
    "", "/", "//", "sys", "/sys", "/sys/", "/sys//block", "/sys/block/sda", "/sys/block/sda/",
    "sys/block/sda", "/tmp/t/sys/devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0",
    "/dev/disk/by-id/../../sda", "/dev/disk/by-id/../../sda/../sdb", "/dev/./sda", "../../sda",
    "/..", "/../dev", "a/..", "a/../", "./a", "/a/b/../", "/sys/block/sd", "/sys/block/sd-a",
    "/sys/block/sd.a", "/sys/block/sd/a", "/sys/block/sda1", "/sys/blocks",
};

TEST(SysfsPath, TakesPathsApartAsTheFileSystemLibraryDoes) {
  for (const std::string& text : kPaths) {
    const Path path(text);
    const fs::path expected(text);
    EXPECT_EQ(path.parent_path().string(), expected.parent_path().string()) << text;
    EXPECT_EQ(path.filename(), expected.filename().string()) << text;
    EXPECT_EQ(path.is_absolute(), expected.is_absolute()) << text;
    // The library keeps "//" as it is; one separator is the same directory.
    if (text != "//") {
      EXPECT_EQ(path.lexically_normal().string(), expected.lexically_normal().string()) << text;
    }
    for (const char* name : {"size", "device/vpd_pg80", "/etc/passwd"})
      EXPECT_EQ((path / name).string(), (expected / name).string()) << text << " / " << name;
  }
}

TEST(SysfsPath, ComparesAndOrdersAsTheFileSystemLibraryDoes) {
  for (const std::string& a : kPaths)
    for (const std::string& b : kPaths) {
      const int expected = fs::path(a).compare(fs::path(b));
      const auto order = Path(a) <=> Path(b);
      EXPECT_EQ(order < 0, expected < 0) << a << " | " << b;
      EXPECT_EQ(order == 0, expected == 0) << a << " | " << b;
      EXPECT_EQ(Path(a) == Path(b), fs::path(a) == fs::path(b)) << a << " | " << b;
    }
}

// The names a disk's bus is told by: those of the relative path but its dots and empty ones.
TEST(SysfsPath, NamesPastABaseAreThoseOfTheRelativePath) {
  const auto named = [](std::string_view name) { return !name.empty() && name != "." && name != ".."; };
  for (const std::string& text : kPaths) {
    std::vector<std::string> expected;
    for (const auto& part : fs::path(text).lexically_relative("/sys"))
      if (named(part.native())) expected.push_back(part.string());
    const Path path(text);
    std::vector<std::string> names;
    for (std::string_view name : path.NamesPast(Path("/sys")))
      if (named(name)) names.emplace_back(name);
    EXPECT_EQ(names, expected) << text;
  }
}

}  // namespace
}  // namespace tolvex::sysfs
