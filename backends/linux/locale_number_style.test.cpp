// The number style from the user's numeric locale.
#include "backends/linux/locale_number_style.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace tolvex {
namespace {

namespace fs = std::filesystem;

// Compiles locales into a private folder that the C library is pointed at, so the test does
// not depend on which locales the machine has installed.
class Locales : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("tolvex-locales-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    for (const char* name : {"de_DE", "fr_FR", "en_IN"}) {
      std::string command = std::string("localedef -i ") + name + " -f UTF-8 " +
                            (dir_ / (std::string(name) + ".UTF-8")).string() + " >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) available_ = false;
    }
    ::setenv("LOCPATH", dir_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("LOCPATH");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "localedef cannot build the test locales here";
  }

  static Text Format(const NumberStyle& style, double value) {
    return StyledNumberFormat(style).FormatTwoDecimals(value);
  }

  static inline fs::path dir_;
  static inline bool available_ = true;
};

TEST_F(Locales, SeparatorsAndGroupingComeFromTheNumericLocale) {
  EXPECT_EQ(Format(NumberStyleOfLocale("de_DE.UTF-8"), 1863.0098), u"1.863,01");
  // French groups with a narrow no-break space.
  EXPECT_EQ(Format(NumberStyleOfLocale("fr_FR.UTF-8"), 1234567.5), u"1\u202F234\u202F567,50");
  // Indian grouping: three digits, then twos.
  EXPECT_EQ(Format(NumberStyleOfLocale("en_IN.UTF-8"), 123456789.0), u"12,34,56,789.00");
}

TEST_F(Locales, TheEnvironmentNamesTheLocaleInItsUsualPrecedence) {
  ::setenv("LANG", "fr_FR.UTF-8", 1);
  ::setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  ::unsetenv("LC_ALL");
  EXPECT_EQ(Format(NumberStyleFromLocale(), 1863.01), u"1.863,01");
  ::setenv("LC_ALL", "en_IN.UTF-8", 1);
  EXPECT_EQ(Format(NumberStyleFromLocale(), 1863.01), u"1,863.01");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_NUMERIC");
  ::unsetenv("LANG");
}

TEST(LocaleFallback, PosixAndMissingLocalesGiveAPointAndNoGrouping) {
  for (const char* name : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
    NumberStyle style = NumberStyleOfLocale(name);
    EXPECT_EQ(style.decimalSeparator, u".") << name;
    EXPECT_TRUE(style.grouping.empty()) << name;
    EXPECT_EQ(style.groupSeparator, u"") << name;
    EXPECT_EQ(StyledNumberFormat(style).FormatTwoDecimals(-1863.006), u"-1863.01") << name;
  }
}

// The POSIX style is taken without loading the locale: it must be what the C library says of it.
TEST(LocaleFallback, ThePosixStyleIsTheCLibrarysOwn) {
  for (const char* name : {"C", "POSIX"}) {
    locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name, static_cast<locale_t>(0));
    ASSERT_NE(loc, static_cast<locale_t>(0)) << name;
    locale_t previous = uselocale(loc);
    const lconv* conv = localeconv();
    const std::string decimal = conv->decimal_point, group = conv->thousands_sep, grouping = conv->grouping;
    uselocale(previous);
    freelocale(loc);
    const NumberStyle style = NumberStyleOfLocale(name);
    EXPECT_EQ(ToUtf8(style.decimalSeparator), decimal) << name;
    EXPECT_EQ(ToUtf8(style.groupSeparator), group) << name;
    EXPECT_EQ(style.grouping.size(), group.empty() ? 0u : grouping.size()) << name;
  }
}

}  // namespace
}  // namespace tolvex
