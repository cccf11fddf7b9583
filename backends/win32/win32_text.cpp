#include "backends/win32/win32_text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include <windows.h>

namespace tolvex {

namespace {

const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::wstring LocaleString(LCTYPE type, const wchar_t* fallback) {
  wchar_t buffer[16] = {};
  int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 16);
  return n > 0 ? std::wstring(buffer) : std::wstring(fallback);
}

UINT LocaleNumber(LCTYPE type, UINT fallback) {
  DWORD value = 0;
  int n = ::GetLocaleInfoW(LOCALE_USER_DEFAULT, type | LOCALE_RETURN_NUMBER,
                           reinterpret_cast<LPWSTR>(&value), sizeof(value) / sizeof(wchar_t));
  return n > 0 ? static_cast<UINT>(value) : fallback;
}

// LOCALE_SGROUPING lists group sizes as "3;0" or "3;2;0"; NUMBERFMTW wants them as the digits of one
// number, where a trailing 0 means "repeat the last group" when it is absent from the text.
UINT GroupingFromText(const std::wstring& text) {
  std::vector<UINT> sizes;
  for (wchar_t c : text)
    if (c >= L'0' && c <= L'9') sizes.push_back(static_cast<UINT>(c - L'0'));
  if (sizes.empty()) return 0;
  UINT value = 0;
  if (sizes.back() == 0) {
    sizes.pop_back();
    for (UINT s : sizes) value = value * 10 + s;
  } else {
    for (UINT s : sizes) value = value * 10 + s;
    value *= 10;
  }
  return value;
}

}  // namespace

unsigned long NarrowingFlags(unsigned codePage) {
  if (codePage == CP_ACP) codePage = ::GetACP();
  switch (codePage) {
    case 42:     // Symbol
    case 50220:  // ISO-2022 Japanese, Korean and Chinese
    case 50221:
    case 50222:
    case 50225:
    case 50227:
    case 50229:
    case 54936:  // GB18030
    case 65000:  // UTF-7
    case 65001:  // UTF-8
      return 0;
    default:
      return codePage >= 57002 && codePage <= 57011 ? 0 : WC_NO_BEST_FIT_CHARS;  // ISCII
  }
}

Text Win32AnsiCodec::ToText(std::span<const std::uint8_t> bytes) const {
  if (bytes.empty()) return {};
  const auto* narrow = reinterpret_cast<LPCCH>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int n = ::MultiByteToWideChar(codePage_, 0, narrow, length, nullptr, 0);
  if (n <= 0) return {};
  Text text(static_cast<std::size_t>(n), u'\0');
  ::MultiByteToWideChar(codePage_, 0, narrow, length, reinterpret_cast<LPWSTR>(text.data()), n);
  return text;
}

std::string Win32AnsiCodec::FromText(const Text& text) const {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  // No best-fit mapping: a character the code page lacks becomes '?', never a look-alike (a
  // look-alike could name another device or address). The Unicode pages have no look-alikes to
  // choose and refuse the flag.
  const DWORD flags = NarrowingFlags(codePage_);
  int n = ::WideCharToMultiByte(codePage_, flags, Wide(text), length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(codePage_, flags, Wide(text), length, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

Text Win32NumberFormat::FormatTwoDecimals(double value) const {
  // The value as plain digits with '.', rounded to the nearest hundredth; the system then applies
  // the separators, grouping, leading zero and negative form of the user's settings.
  char digits[400];
  auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, 2);
  if (ec != std::errc()) return u"";
  Text plain(digits, end);
  if (!std::isfinite(value)) return plain;

  std::wstring decimal = LocaleString(LOCALE_SDECIMAL, L".");
  std::wstring thousand = LocaleString(LOCALE_STHOUSAND, L",");
  NUMBERFMTW format{};
  format.NumDigits = 2;
  format.LeadingZero = LocaleNumber(LOCALE_ILZERO, 1);
  format.Grouping = GroupingFromText(LocaleString(LOCALE_SGROUPING, L"3;0"));
  format.lpDecimalSep = decimal.data();
  format.lpThousandSep = thousand.data();
  format.NegativeOrder = LocaleNumber(LOCALE_INEGNUMBER, 1);

  int n = ::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, Wide(plain), &format, nullptr, 0);
  if (n <= 0) return plain;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  n = ::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, Wide(plain), &format, out.data(), n);
  if (n <= 0) return plain;
  out.resize(static_cast<std::size_t>(n - 1));  // the count includes the terminating zero
  return Text(out.begin(), out.end());
}

}  // namespace tolvex
