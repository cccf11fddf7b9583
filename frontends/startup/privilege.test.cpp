// What a window started with more rights than its caller keeps of the caller's environment.
#include "frontends/startup/privilege.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

// Checks the keep rule on names alone, then the cleaning that applies it to the live environment,
// then the detection of a privileged run and the hint text. The second and third tests change this
// process's own variables through setenv and unsetenv, so they share state with whatever runs in
// the same process. The third puts PKEXEC_UID back; the second leaves the cleaned environment and
// the new HOME in place.
extern char** environ;

namespace tolvex::startup {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullptr, removes) a variable for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Privilege, OnlyTheDisplayTheUserAndTheLanguageAreKept) {
  for (const char* kept : {"DISPLAY", "XAUTHORITY", "HOME", "LANG", "LC_ALL", "LC_NUMERIC", "PKEXEC_UID"})
    EXPECT_TRUE(KeptForPrivilegedProgram(kept)) << kept;
  // Each names code, plugins or configuration the toolkit or the loader would read.
  for (const char* dropped : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS",
                              "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "QT_DEBUG_PLUGINS", "QML2_IMPORT_PATH",
                              "GTK_MODULES", "GTK_PATH", "GIO_EXTRA_MODULES", "LD_PRELOAD", "LD_LIBRARY_PATH", "LOCPATH", "PATH",
                              "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",
                              "XDG_RUNTIME_DIR", "TOLVEX2_LAUNCHER", "display", ""})
    EXPECT_FALSE(KeptForPrivilegedProgram(dropped)) << dropped;
}

TEST(Privilege, TheEnvironmentIsCleanedInPlace) {
  ::setenv("QT_PLUGIN_PATH", "/home/user/evil", 1);
  ::setenv("QT_QPA_GENERIC_PLUGINS", "evil", 1);
  ::setenv("LANG", "C.UTF-8", 1);
  ::setenv("HOME", "/home/caller", 1);
  const std::vector<std::string> removed = KeepOnlyTrustedEnvironment();
  // Looked up after the cleaning, because getpwuid may reuse one static record and the cleaning
  // calls it too.
  const passwd* self = ::getpwuid(::geteuid());
  ASSERT_NE(self, nullptr);
  ASSERT_NE(std::getenv("HOME"), nullptr);
  EXPECT_STREQ(std::getenv("HOME"), self->pw_dir);
  EXPECT_EQ(std::getenv("QT_PLUGIN_PATH"), nullptr);
  EXPECT_EQ(std::getenv("QT_QPA_GENERIC_PLUGINS"), nullptr);
  ASSERT_NE(std::getenv("LANG"), nullptr);
  EXPECT_STREQ(std::getenv("LANG"), "C.UTF-8");
  EXPECT_NE(std::find(removed.begin(), removed.end(), "QT_PLUGIN_PATH"), removed.end());
  // Walks environ afresh, since setenv and unsetenv may move the array. "LANG=C.UTF-8" is cut at
  // the first '=' to "LANG" before the check.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable(*entry);
    EXPECT_TRUE(KeptForPrivilegedProgram(variable.substr(0, variable.find('=')))) << variable;
  }
}

TEST(Privilege, PkexecsVariableMarksAPrivilegedRun) {
  const char* saved = std::getenv("PKEXEC_UID");
  // Copied because changing the variable can invalidate the pointer from getenv; afterwards
  // `saved` only tells whether it was set, which an empty copy could not.
  const std::string keep = saved ? saved : "";
  ::unsetenv("PKEXEC_UID");
  // The test itself runs with its user's own rights (root or not, real and effective agree).
  EXPECT_FALSE(RunsWithMoreRightsThanCaller());
  ::setenv("PKEXEC_UID", "1000", 1);
  EXPECT_TRUE(RunsWithMoreRightsThanCaller());
  if (saved) ::setenv("PKEXEC_UID", keep.c_str(), 1);
  else ::unsetenv("PKEXEC_UID");
}

TEST(Privilege, TheCallerIsTheUserPkexecNames) {
  for (const auto& [variable, caller] : std::initializer_list<std::pair<const char*, std::optional<uid_t>>>{
           {"1000", 1000}, {"0", 0}, {"4294967294", 4294967294u}, {"", std::nullopt}, {"abc", std::nullopt},
           {"-1", std::nullopt}, {"1000x", std::nullopt}, {" 1000", std::nullopt}, {"+1000", std::nullopt},
           {"4294967295", std::nullopt}, {"99999999999999999999", std::nullopt}}) {
    const ScopedVariable pkexec("PKEXEC_UID", variable);
    EXPECT_EQ(CallingUser(), caller) << "'" << variable << "'";
  }
}

// Only a display reached by number on this machine: a host's display is a TCP port any local user
// may listen on, a path any socket.
TEST(Privilege, OnlyADisplayOfThisMachineByNumberIsKept) {
  for (const char* local : {":0", ":1", ":12", ":1.0", ":0.12", ":99999"})
    EXPECT_TRUE(IsLocalDisplay(local)) << local;
  for (const char* other : {"", ":", ":.0", ":0.", ":a", ":0.a", ":0x1", ": 0", ":0 ", ":-1", ":+1", "::0", ":0.0.0",
                            "0", ":0\n", "localhost:5", "localhost:5.0", "127.0.0.1:0", "host:0", "[::1]:0", "unix:0",
                            "unix/:0", "tcp/localhost:0", "/tmp/.X11-unix/X0", "/tmp/launch-x/org.xquartz:0"})
    EXPECT_FALSE(IsLocalDisplay(other)) << other;
}

class XAuthority : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "cookie") << "the caller's cookie";
    std::ofstream(dir_ / "root") << "root's cookie";
    fs::create_symlink(dir_ / "cookie", dir_ / "link");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "folder");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }

  const fs::path dir_ = fs::path(testing::TempDir()) / ("tolvex-xauthority-" + std::to_string(::getpid()));
  // The files are the test's user's; the caller may be them or someone else.
  const uid_t me_ = ::geteuid();
  const uid_t other_ = me_ + 1;
};

TEST_F(XAuthority, OnlyARegularFileOfTheCallersIsKept) {
  // A FIFO opened to be read would wait for a writer: the test ends here if it does.
  ::alarm(10);
  for (const auto& [name, owner, kept] : std::initializer_list<std::tuple<const char*, uid_t, bool>>{
           {"cookie", me_, true}, {"cookie", other_, false}, {"link", me_, false}, {"fifo", me_, false},
           {"folder", me_, false}, {"missing", me_, false}}) {
    const int fd = OpenRegularFileOwnedBy(Path(name).c_str(), owner);
    EXPECT_EQ(fd >= 0, kept) << name << " of " << owner;
    if (fd < 0) continue;
    struct stat opened {}, named {};
    ASSERT_EQ(::fstat(fd, &opened), 0);
    ASSERT_EQ(::stat(Path(name).c_str(), &named), 0);
    EXPECT_EQ(opened.st_ino, named.st_ino);
    ::close(fd);
  }
  ::alarm(0);
}

TEST_F(XAuthority, TheFileCheckedIsTheFileRead) {
  const std::string caller = std::to_string(me_);
  const ScopedVariable pkexec("PKEXEC_UID", caller.c_str());
  const ScopedVariable display("DISPLAY", ":0");
  {
    const ScopedVariable authority("XAUTHORITY", Path("cookie").c_str());
    EXPECT_EQ(KeepOnlyCallersDisplay(), std::nullopt);
    const std::string named = std::getenv("XAUTHORITY");
    // The caller puts a link to root's cookie where its own was, once the window has looked.
    fs::rename(Path("cookie"), Path("old"));
    fs::create_symlink(Path("root"), Path("cookie"));
    EXPECT_EQ(Contents(named), "the caller's cookie") << named;
  }
  // Without one, none: not the cookies below HOME, which is the program's own user's.
  const ScopedVariable authority("XAUTHORITY", nullptr);
  EXPECT_EQ(KeepOnlyCallersDisplay(), std::nullopt);
  ASSERT_NE(std::getenv("XAUTHORITY"), nullptr);
  EXPECT_EQ(Contents(std::getenv("XAUTHORITY")), "");
}

TEST_F(XAuthority, WhatIsRefusedIsSaidInOneLine) {
  const std::string me = std::to_string(me_), other = std::to_string(other_);
  const std::string newline = Path("new\nline");
  std::ofstream(newline) << "a cookie";
  struct Case {
    const char* display;
    std::string authority;
    std::string caller;
    std::string says;
  };
  for (const Case& c : {Case{"localhost:5", Path("cookie"), me, "refused DISPLAY 'localhost:5': "},
                        Case{"unix:0", Path("cookie"), me, "refused DISPLAY 'unix:0': "},
                        Case{":0\ntolvex2: forged", Path("cookie"), me, "refused DISPLAY ':0?tolvex2: forged': "},
                        Case{":0", Path("cookie"), other, "refused XAUTHORITY '" + Path("cookie") + "': "},
                        Case{":0", Path("cookie"), "nobody", "refused XAUTHORITY '" + Path("cookie") + "': "},
                        Case{":0", Path("link"), me, "refused XAUTHORITY '" + Path("link") + "': "},
                        Case{":0", Path("fifo"), me, "refused XAUTHORITY '" + Path("fifo") + "': "},
                        Case{":0", Path("folder"), me, "refused XAUTHORITY '" + Path("folder") + "': "},
                        Case{":0", Path("missing"), me, "refused XAUTHORITY '" + Path("missing") + "': "},
                        Case{":0", newline, other, "refused XAUTHORITY '" + Path("new?line") + "': "}}) {
    const ScopedVariable pkexec("PKEXEC_UID", c.caller.c_str());
    const ScopedVariable display("DISPLAY", c.display);
    const ScopedVariable authority("XAUTHORITY", c.authority.c_str());
    const std::optional<std::string> refused = KeepOnlyCallersDisplay();
    ASSERT_TRUE(refused.has_value()) << c.display << " " << c.authority;
    EXPECT_EQ(refused->rfind("tolvex2: " + c.says, 0), 0u) << *refused;
    EXPECT_EQ(refused->find('\n'), std::string::npos) << *refused;
  }
}

TEST(Privilege, TheRightsHintSaysWhyAndHow) {
  EXPECT_NE(RightsHint(nullptr).find("tolvex2-pkexec"), std::string::npos);
  EXPECT_NE(RightsHint("127").find("polkit did not grant them"), std::string::npos);
  EXPECT_NE(RightsHint("126").find("dismissed"), std::string::npos);
  EXPECT_NE(RightsHint("no-pkexec").find("pkexec (polkit) is not installed"), std::string::npos);
  // Anything else the variable holds is not shown.
  EXPECT_EQ(RightsHint("<b>anything</b>"), RightsHint(nullptr));
  // rfind with position 0 can match only at the start, so 0 means the hint begins with this
  // sentence. The empty reason takes the same path as null.
  for (const char* reason : {"127", "126", "no-pkexec", ""})
    EXPECT_EQ(RightsHint(reason).rfind("Administrator rights are needed to read the drives", 0), 0u);
}

}  // namespace
}  // namespace tolvex::startup
