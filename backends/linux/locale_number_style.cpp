#include "backends/linux/locale_number_style.h"
#include "text/utf8.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tolvex {
namespace {

// A separator in the locale's own character set as text; the few legacy 8-bit sets are read as
// Latin-1, which holds every separator they use.
Text SeparatorText(const char* bytes, std::string_view codeset) {
  if (codeset == "UTF-8") return FromUtf8(bytes);
  Text text;
  for (const char* p = bytes; *p != '\0'; ++p) text += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return text;
}

}  // namespace

NumberStyle NumberStyleOfLocale(const std::string& name) {
  NumberStyle style;
  style.decimalSeparator = u".";
  style.groupSeparator = u"";
  style.grouping.clear();
  style.leadingZero = true;
  style.negativeOrder = 1;
  // The POSIX locale's separators are fixed, and are the style above: no need to load it (the
  // locale code is a few hundred instructions a run, each translated first under an emulator).
  if (name == "C" || name == "POSIX") return style;

  // The character type of the same locale, so that its separators can be decoded.
  locale_t loc = newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) return style;
  locale_t previous = uselocale(loc);
  const lconv* conv = localeconv();
  std::string codeset = nl_langinfo(CODESET);
  std::string decimal = conv->decimal_point, group = conv->thousands_sep, grouping = conv->grouping;
  uselocale(previous);
  freelocale(loc);

  if (!decimal.empty()) style.decimalSeparator = SeparatorText(decimal.c_str(), codeset);
  style.groupSeparator = SeparatorText(group.c_str(), codeset);
  // Group sizes from the decimal point leftwards; CHAR_MAX ends the grouping, the end of the
  // string repeats the last size, as NumberStyle does.
  if (!group.empty())
    for (char size : grouping) {
      if (size <= 0 || size == CHAR_MAX) break;
      style.grouping.push_back(size);
    }
  return style;
}

NumberStyle NumberStyleFromLocale() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return NumberStyleOfLocale(value);
  }
  return NumberStyleOfLocale("C");
}

}  // namespace tolvex
