// What a window started with more rights than its caller keeps of the caller's environment.
#include "frontends/startup/privilege.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

// Checks the keep rule on names alone, then the cleaning that applies it to the live environment,
// then the detection of a privileged run and the hint text. The second and third tests change this
// process's own variables through setenv and unsetenv, so they share state with whatever runs in
// the same process. The third puts PKEXEC_UID back; the second leaves the cleaned environment and
// the new HOME in place.
extern char** environ;

namespace tolvex::startup {
namespace {

TEST(Privilege, OnlyTheDisplayTheUserAndTheLanguageAreKept) {
  // LC_ALL and LC_NUMERIC pass through the "LC_" prefix, the others through the exact list.
  // Matching is case-sensitive, so "display" is dropped below, and the empty name matches neither
  // rule.
  for (const char* kept : {"DISPLAY", "XAUTHORITY", "HOME", "LANG", "LC_ALL", "LC_NUMERIC", "PKEXEC_UID"})
    EXPECT_TRUE(KeptForPrivilegedProgram(kept)) << kept;
  // Each names code, plugins or configuration the toolkit or the loader would read.
  for (const char* dropped : {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM", "QT_QPA_PLATFORM_PLUGIN_PATH", "QT_QPA_GENERIC_PLUGINS",
                              "QT_STYLE_OVERRIDE", "QT_QPA_PLATFORMTHEME", "QT_DEBUG_PLUGINS", "QML2_IMPORT_PATH",
                              "GTK_MODULES", "GTK_PATH", "GIO_EXTRA_MODULES", "LD_PRELOAD", "LD_LIBRARY_PATH", "LOCPATH", "PATH",
                              "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",
                              "TOLVEX2_LAUNCHER", "display", ""})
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
