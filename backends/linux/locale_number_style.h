// The Linux platform pieces the core needs besides the storage layer: narrow text is
// Windows-1252 (one character per byte, as on an English Windows) and numbers follow the user's
// numeric locale.
#pragma once

#include <string>

#include "text/portable_text.h"

namespace tolvex {

// The number style of the locale the environment names for LC_NUMERIC (LC_ALL, then
// LC_NUMERIC, then LANG), read without changing the program's own locale. The POSIX locale,
// and a locale that is not installed, give "." and no grouping. Numeric locales say nothing of
// negative numbers, so the minus sign leads ("-1.1").
NumberStyle NumberStyleFromLocale();

// The same for a named locale ("de_DE.UTF-8"); the POSIX style when it is not installed.
NumberStyle NumberStyleOfLocale(const std::string& name);

}  // namespace tolvex
