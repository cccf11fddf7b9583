// A file a caller names, read by a program with every right: only a regular file is ever opened
// for reading, so a name that leads to a device or a FIFO reaches neither its driver nor its writer.
#include "backends/capture/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sched.h>
#endif

namespace tolvex::capture {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr std::size_t kMaxBytes = 1u << 20;

struct Folder {
  fs::path path;
  explicit Folder(const std::string& name) : path(fs::path(testing::TempDir()) / ("tolvex-file-io-" + name)) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(ReadRegularFile, ReadsARegularFileWholeAlsoBehindLinks) {
  Folder folder("regular");
  const fs::path file = folder.path / "capture.json";
  std::string content = "{\"format\": \"tolvex-capture\"}\n";
  content.append(200000, ' ');  // more than one read's worth
  WriteFile(file, content);
  std::vector<fs::path> names = {file};
#if !defined(_WIN32)
  fs::create_symlink(file, folder.path / "link");
  fs::create_symlink("link", folder.path / "link-to-link");
  names.push_back(folder.path / "link");
  names.push_back(folder.path / "link-to-link");
#endif
  for (const fs::path& name : names) {
    SCOPED_TRACE(name.string());
    std::string text = "left over", error;
    ASSERT_TRUE(ReadRegularFile(name, kMaxBytes, text, error)) << error;
    EXPECT_EQ(text, content);
  }
}

// The names Windows takes for a device whatever the disk holds, and names of files that come close.
TEST(NamesWindowsDevice, DeviceNamespacesAndReservedNamesInAnySpelling) {
  const std::u16string_view devices[] = {
      u"COM1", u"com9", u"LPT1", u"lPt9", u"CON", u"PRN", u"aux", u"NUL", u"CONIN$", u"conout$",
      u"COM\u00B9", u"LPT\u00B3",                                         // the superscript ports
      u"nul.json", u"NUL.tar.gz", u"Com1 :", u"COM1:", u"nul ", u"aux  .txt", u"NUL.",  // as Windows cuts the name
      u"C:\\captures\\nul.json", u"C:/captures/CON", u"..\\aux", u"C:NUL", u"\\\\server\\share\\com2.json",
      u"\\\\.\\PhysicalDrive0", u"\\\\.\\C:", u"\\\\.\\pipe\\x", u"\\\\.\\C:\\drives.json", u"//./PhysicalDrive0",
      u"\\\\./COM1", u"/\\.\\COM1", u"\\\\.",
      u"\\\\?\\PhysicalDrive0", u"\\\\?\\GLOBALROOT\\Device\\Harddisk0\\Partition0", u"\\\\?\\C:", u"\\\\?\\C:\\",
      u"\\\\?",
      u"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}", u"//?/COM1", u"\\??\\C:\\drives.json",
  };
  for (const std::u16string_view name : devices) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_TRUE(NamesWindowsDevice(name));
  }
  const std::u16string_view files[] = {
      u"drives.json", u"C:\\captures\\drives.json", u"C:/captures/drives.json", u"\\\\server\\share\\drives.json",
      u"\\\\?\\C:\\captures\\drives.json", u"\\\\?\\UNC\\server\\share\\drives.json",
      u"\\\\?\\Volume{1b3b1146-4076-11e1-84aa-806e6f6e6963}\\drives.json",
      u"COM0", u"COM10", u"LPT", u"CONSOLE", u"nully.json", u"com1x", u"my nul.json", u".nul", u"C:\\NUL\\drives.json",
      u"C:\\captures\\", u"",
  };
  for (const std::u16string_view name : files) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    EXPECT_FALSE(NamesWindowsDevice(name));
  }
}

#if defined(_WIN32)

// COM1 or \\.\PhysicalDrive0 handed to --replay or --capture: refused by its name, before the
// device's own open (which an open for attributes alone would call too).
TEST(ReadRegularFile, RefusesDeviceNamesAndFolders) {
  Folder folder("windows");
  const std::pair<fs::path, std::string> cases[] = {
      {L"COM1", "not a regular file (a device)"},
      {L"NUL", "not a regular file (a device)"},
      {folder.path / L"nul.json", "not a regular file (a device)"},
      {L"CONIN$", "not a regular file (a device)"},
      {L"\\\\.\\PhysicalDrive0", "not a regular file (a device)"},
      {L"\\\\?\\GLOBALROOT\\Device\\Null", "not a regular file (a device)"},
      {folder.path, "not a regular file (a folder)"},
      {folder.path / L"missing.json", "cannot open the file: "},
  };
  for (const auto& [file, refusal] : cases) {
    SCOPED_TRACE(file.string());
    std::string text, error;
    EXPECT_FALSE(ReadRegularFile(file, kMaxBytes, text, error));
    EXPECT_THAT(error, ::testing::StartsWith(refusal));
    if (refusal.find("(a device)") != std::string::npos) {
      error.clear();
      EXPECT_FALSE(WritePrivateFile(file, "{}", error));
      EXPECT_EQ(error, refusal) << "a capture written over a device's name";
    }
  }
}

#else

// Whether a file was opened for reading or writing: inotify reports such an open of the inode
// (through any name), and no open of the path alone (O_PATH).
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && ::inotify_add_watch(fd_, file.c_str(), IN_OPEN) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Works() const { return fd_ >= 0; }
  bool Opened() const {
    char events[4096];
    return ::read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

// The attack: a user links the name root is asked to replay to a device, whose own open does
// things (a watchdog arms, a tape rewinds), or to a FIFO a writer holds open. Refused by what the
// name leads to, at once, and the target never opened for reading.
TEST(ReadRegularFile, RefusesALinkToADeviceOrAFifoWithoutOpeningIt) {
  Folder folder("links");
  const fs::path fifo = folder.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);  // one that never writes
  ASSERT_GE(writer, 0);
  // A device of the test's own (the zero device, 1:5) when it may make one, so that nobody else's
  // open of it counts; /dev/zero itself otherwise, unwatched.
  fs::path device = folder.path / "zero";
  const bool ownDevice = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0;
  if (!ownDevice) device = "/dev/zero";
  {
    // The check itself: an open of the path alone must go unseen, a read open seen.
    OpenWatch watch(fifo);
    ASSERT_TRUE(watch.Works()) << std::strerror(errno);
    const int path = ::open(fifo.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(path, 0);
    ::close(path);
    if (watch.Opened()) GTEST_SKIP() << "this kernel reports an open of a path alone";
  }
  struct Case {
    fs::path target;
    bool watched;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {fifo, true, "not a regular file (a FIFO)"},
      {device, ownDevice, "not a regular file (a device)"},
      {folder.path, false, "not a regular file (a folder)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    const std::string number = std::to_string(++n);
    const fs::path link = folder.path / ("link" + number), twice = folder.path / ("twice" + number);
    fs::create_symlink(c.target, link);
    fs::create_symlink(link, twice);
    for (const fs::path& name : {link, twice}) {
      OpenWatch watch(c.target);
      auto read = std::async(std::launch::async, [&] {
        std::string text, error;
        const bool ok = ReadRegularFile(name, kMaxBytes, text, error);
        return std::make_pair(ok, error);
      });
      const bool done = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
      if (!done) {
        ::close(writer);  // lets a read that waits on the FIFO end
        writer = -1;
      }
      ASSERT_TRUE(done) << "it waited on " << name;
      const auto [ok, error] = read.get();
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.refusal);
      if (c.watched) {
        EXPECT_FALSE(watch.Opened()) << name << " was opened for reading";
      }
    }
  }
  if (writer >= 0) ::close(writer);
}

// What the system says stays the reason: the open of the path alone succeeds where reading would
// not, and the open for reading then says why.
TEST(ReadRegularFile, SaysTheSystemsReasonWhenItCannotOpen) {
  Folder folder("reasons");
  const fs::path loop = folder.path / "loop", missing = folder.path / "missing", locked = folder.path / "locked";
  fs::create_symlink(loop, loop);
  WriteFile(locked, "{}");
  fs::permissions(locked, fs::perms::none);
  const std::vector<std::pair<fs::path, int>> cases = {{missing, ENOENT}, {loop, ELOOP}, {locked, EACCES}};
  for (const auto& [file, code] : cases) {
    SCOPED_TRACE(file.string());
    // Root reads any file: the locked one is read as the nobody user would.
    const bool asNobody = code == EACCES && ::geteuid() == 0;
    if (asNobody) {
      ASSERT_EQ(::seteuid(65534), 0);
    }
    std::string text, error;
    const bool ok = ReadRegularFile(file, kMaxBytes, text, error);
    if (asNobody) {
      ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, std::string("cannot open the file: ") + std::strerror(code));
  }
}

// Without /proc there is no way to open the very file the path open found: a second open of the
// name could meet a device put there in between, so the file is refused, with the reason.
TEST(ReadRegularFile, WithoutProcItRefusesRatherThanOpenTheNameAgain) {
  Folder folder("no-proc");
  const fs::path file = folder.path / "capture.json";
  WriteFile(file, "{}");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 77: no mount namespace of its own here; 1: it read the file; 0: refused as it should be.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::umount2("/proc", MNT_DETACH) != 0)
      ::_exit(77);
    std::string text, error;
    const bool ok = ReadRegularFile(file, kMaxBytes, text, error);
    ::_exit(ok ? 1 : error.find("/proc") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace to hide /proc in";
  EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "it opened the name a second time"
                                                                  : "it refused without naming /proc");
}

#endif

}  // namespace
}  // namespace tolvex::capture
