// On this machine, as root: a loop device attached to a sparse file is a physical drive of the
// real core, with its size and the file-backed bus type, and refuses raw commands; and the real
// program, run as a user without rights, still lists it and reports what sysfs knows of it.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "text/portable_text.h"
#include "inventory/inventory.h"
#include "testing/recording_view.h"
#include "report/report.h"
#include "backends/linux/linux_storage.h"
#include "text/utf8.h"

namespace tolvex {
namespace {

namespace fs = std::filesystem;

// A loop device over a fresh sparse file, detached again when the object goes.
class LoopDevice {
 public:
  LoopDevice(std::uint64_t size, bool readOnly) {
    file_ = fs::temp_directory_path() / ("tolvex-loop-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(size) + (readOnly ? "-ro" : "-rw"));
    int image = ::open(file_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (image < 0 || ::ftruncate(image, static_cast<off_t>(size)) != 0) {
      error_ = "cannot make the image: " + std::string(std::strerror(errno));
      if (image >= 0) ::close(image);
      return;
    }
    ::close(image);
    // Another process may take the free device first; try the next one it leaves.
    for (int attempt = 0; attempt < 5 && !attached_; ++attempt) {
      int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
      if (control < 0) {
        error_ = "no /dev/loop-control: " + std::string(std::strerror(errno));
        return;
      }
      int number = ::ioctl(control, LOOP_CTL_GET_FREE);
      ::close(control);
      if (number < 0) {
        error_ = "no free loop device: " + std::string(std::strerror(errno));
        return;
      }
      name_ = "loop" + std::to_string(number);
      if (loop_ >= 0) ::close(loop_);
      loop_ = ::open(("/dev/" + name_).c_str(), O_RDWR | O_CLOEXEC);
      image = ::open(file_.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
      if (loop_ >= 0 && image >= 0 && ::ioctl(loop_, LOOP_SET_FD, image) == 0) attached_ = true;
      else error_ = "cannot attach /dev/" + name_ + ": " + std::strerror(errno);
      if (image >= 0) ::close(image);
    }
  }
  ~LoopDevice() {
    if (attached_) ::ioctl(loop_, LOOP_CLR_FD, 0);
    if (loop_ >= 0) ::close(loop_);
    std::error_code ec;
    fs::remove(file_, ec);
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  bool Attached() const { return attached_; }
  const std::string& Error() const { return error_; }
  const std::string& Name() const { return name_; }

 private:
  fs::path file_;
  std::string name_, error_;
  int loop_ = -1;
  bool attached_ = false;
};

class LoopDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "loop devices need root";
    writable_ = std::make_unique<LoopDevice>(kSize, false);
    if (!writable_->Attached()) GTEST_SKIP() << writable_->Error();
  }

  std::optional<int> IndexOf(const LinuxStorage& storage, const std::string& name) {
    for (int i = 0; i < storage.DriveCount(); ++i)
      if (storage.KernelName(i) == name) return i;
    return std::nullopt;
  }

  // 2 GiB: 261 whole cylinders of 255 x 63 sectors, 1.9993 GB.
  static constexpr std::uint64_t kSize = 2ull << 30;
  std::unique_ptr<LoopDevice> writable_;
  Windows1252Codec ansi;
  StyledNumberFormat numbers{NumberStyle::EnglishUnitedStates()};
};

TEST_F(LoopDeviceTest, AttachedWritableLoopIsListedWithItsSize) {
  LoopDevice readOnly(kSize, true);
  LinuxStorage storage;
  auto index = IndexOf(storage, writable_->Name());
  ASSERT_TRUE(index) << writable_->Name() << " is not among the drives";
  ASSERT_TRUE(readOnly.Attached()) << readOnly.Error();
  EXPECT_FALSE(IndexOf(storage, readOnly.Name())) << "a read-only image is not a drive";
  EXPECT_EQ(storage.TrueSizeBytes(*index), kSize);

  RecordingView view;
  GetPhysicalDrives(Platform{storage, ansi, numbers}, view);
  ASSERT_GT(view.driveLines.size(), static_cast<std::size_t>(*index))
      << (view.boxes.empty() ? "" : ToUtf8(view.boxes[0].text));
  EXPECT_EQ(ToUtf8(view.driveLines[static_cast<std::size_t>(*index)]),
            "\\\\.\\PHYSICALDRIVE" + std::to_string(*index) + " : 2.00GB");
}

TEST_F(LoopDeviceTest, ReportsFileBackedVirtualAndRefusesRawCommands) {
  LinuxStorage storage;
  auto index = IndexOf(storage, writable_->Name());
  ASSERT_TRUE(index);
  RecordingView view;
  DriveReport report = ReportDrive(Platform{storage, ansi, numbers}, *index, view);
  ASSERT_TRUE(report.opened) << report.openError;
  ASSERT_TRUE(report.geometry);
  EXPECT_EQ(report.geometry->cylinders, 261);
  EXPECT_EQ(report.busType, BusTypeFileBackedVirtual);
  EXPECT_FALSE(report.removable);
  for (const auto& s : report.descriptorStrings) EXPECT_FALSE(s);
  // Not on USB: every probe runs, and none has a command layer to talk to.
  EXPECT_EQ(report.smartIdentify.outcome, ProbeResult::Outcome::Failed);
  EXPECT_EQ(report.satIdentify.outcome, ProbeResult::Outcome::Error);
  EXPECT_EQ(report.satIdentify.errorCode, ERROR_INVALID_FUNCTION);
  EXPECT_EQ(report.inquiry.outcome, ProbeResult::Outcome::Error);
  EXPECT_EQ(report.inquiry.errorCode, ERROR_INVALID_FUNCTION);
  std::vector<std::string> lines;
  for (const auto& line : view.outputLines) lines.push_back(ToUtf8(line));
  EXPECT_EQ(lines, (std::vector<std::string>{"Capacity : 2.00 GB", "Bus Type: FileBackedVirtual",
                                             "DeviceIoControl Error(Pt): 1",
                                             "DeviceIoControl Error(Inc): 1"}));
}

// A disk smaller than one cylinder of 255 x 63 sectors, through the real loop driver: the class
// driver's small-disk geometry keeps its capacity from reading 0.
TEST_F(LoopDeviceTest, ADiskUnderOneCylinderKeepsItsCapacity) {
  LoopDevice small(1u << 20, false);
  ASSERT_TRUE(small.Attached()) << small.Error();
  LinuxStorage storage;
  auto index = IndexOf(storage, small.Name());
  ASSERT_TRUE(index) << small.Name() << " is not among the drives";
  RecordingView view;
  DriveReport report = ReportDrive(Platform{storage, ansi, numbers}, *index, view);
  ASSERT_TRUE(report.geometry);
  EXPECT_EQ(report.geometry->cylinders, 2047);
  EXPECT_EQ(report.geometry->tracksPerCylinder, 1);
  EXPECT_EQ(report.geometry->sectorsPerTrack, 1);
  ASSERT_FALSE(view.outputLines.empty());
  EXPECT_EQ(ToUtf8(view.outputLines[0]), "Capacity : 1,023.50 KB");
}

#ifdef TOLVEX_PROGRAM
// What the program wrote and how it ended.
struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// The real program run as the user nobody, with no groups (so not in "disk" either), in the POSIX
// locale.
ProgramRun RunAsNobody(const std::vector<std::string>& args) {
  const fs::path base = fs::temp_directory_path() / ("tolvex-nobody-" + std::to_string(::getpid()));
  const std::string outFile = base.string() + ".out", errFile = base.string() + ".err";
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ProgramRun run;
  if (out < 0 || err < 0) return run;
  std::vector<char*> argv{const_cast<char*>("tolvex")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char locale[] = "LC_ALL=C";
  char* env[] = {locale, nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr id_t kNobody = 65534;
    if (::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
      ::_exit(126);
    ::execve(TOLVEX_PROGRAM, argv.data(), env);
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  int wait = 0;
  if (child > 0 && ::waitpid(child, &wait, 0) == child && WIFEXITED(wait)) run.status = WEXITSTATUS(wait);
  const auto slurp = [](const std::string& file) {
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    std::filesystem::remove(file);
    return text.str();
  };
  run.out = slurp(outFile);
  run.err = slurp(errFile);
  return run;
}

// The program as a user without rights to the drives' nodes: the loop device is listed with its
// size, its report shows the capacity and bus from sysfs, and each refused probe says what it
// needs; so does the JSON.
TEST_F(LoopDeviceTest, TheProgramWithoutRightsListsAndReportsTheDriveFromSysfs) {
  const ProgramRun list = RunAsNobody({});
  ASSERT_NE(list.status, 126) << "cannot become nobody";
  EXPECT_EQ(list.status, 0) << list.err;
  // Its line, whatever its number: a loop device another test just let go may linger a moment
  // before the kernel drops it, and move the numbers after it.
  const std::string tail = " : 2.00GB  /dev/" + writable_->Name() + "\n";
  const std::size_t at = list.out.find(tail);
  ASSERT_NE(at, std::string::npos) << list.out;
  const std::size_t start = list.out.rfind('\n', at) == std::string::npos ? 0 : list.out.rfind('\n', at) + 1;
  const std::string number = list.out.substr(start, at - start);
  const std::string prefix = "\\\\.\\PHYSICALDRIVE";
  EXPECT_TRUE(number.starts_with(prefix) && number.size() > prefix.size() &&
              number.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
      << list.out;
  EXPECT_EQ(list.err.find("GetPhysicalDrives error"), std::string::npos) << list.err;

  const ProgramRun report = RunAsNobody({"--drive", writable_->Name()});
  EXPECT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.out, "Capacity : 2.00 GB\n"
                        "Bus Type: FileBackedVirtual\n"
                        "ATA pass-through: needs root: run tolvex as root, for example with sudo tolvex\n"
                        "DeviceIoControl Error(Pt): 5\n"
                        "SCSI pass-through (Enclosure): needs root: run tolvex as root, for example with sudo tolvex\n"
                        "DeviceIoControl Error(Inc): 5\n"
                        "SCSI pass-through Inq: needs root: run tolvex as root, for example with sudo tolvex\n");
  EXPECT_EQ(report.err, "tolvex: reading drives needs root: run tolvex as root, for example with sudo tolvex\n");

  const ProgramRun json = RunAsNobody({"--drive", writable_->Name(), "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  for (const char* key : {"\"accessDenied\": true", "\"identityAccessDenied\": true", "\"opened\": true"})
    EXPECT_NE(json.out.find(key), std::string::npos) << key << "\n" << json.out;
}
#endif

}  // namespace
}  // namespace tolvex
