#include "display/display.h"

#include <charconv>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace tolvex {

FixedPoint DriveCapacity(const Geometry& geometry) {
  // Cylinders is taken as a raw fixed-point value (the count / 10,000); the first product
  // restores the count. Each step is checked, so a too-large drive is an overflow, not a wrap.
  return FixedPoint::FromRaw(geometry.cylinders) * FixedPoint::FromInteger(FixedPoint::kScale) *
         FixedPoint::FromInteger(geometry.tracksPerCylinder) *
         FixedPoint::FromInteger(geometry.sectorsPerTrack) *
         FixedPoint::FromInteger(geometry.bytesPerSector);
}

Text FormatCapacity(const Geometry& geometry, const NumberFormat& numbers) {
  struct Unit {
    std::int64_t below;  // in bytes; the last row has no bound
    double divisor;
    const char16_t* text;
  };
  static constexpr Unit kUnits[] = {
      {std::int64_t{1} << 20, 1024.0, u" KB"},
      {std::int64_t{1} << 30, 1048576.0, u" MB"},
      {std::int64_t{1} << 40, 1073741824.0, u" GB"},
      {std::numeric_limits<std::int64_t>::max(), 1099511627776.0, u" TB"},
  };
  const FixedPoint capacity = DriveCapacity(geometry);
  const Unit* unit = &kUnits[3];
  for (const Unit& u : kUnits) {
    if (&u == &kUnits[3] || capacity < FixedPoint::FromInteger(u.below)) {
      unit = &u;
      break;
    }
  }
  return numbers.FormatTwoDecimals(capacity.ToDouble() / unit->divisor) + unit->text;
}

Text BusTypeName(std::int32_t value) {
  static constexpr const char16_t* kNames[] = {
      u"Unknown", u"Scsi", u"Atapi", u"Ata",   u"1394",     u"Ssa",     u"Fibre",
      u"Usb",     u"RAID", u"iScsi", u"Sas",   u"Sata",     u"Sd",      u"Mmc",
      u"Virtual", u"FileBackedVirtual", u"Spaces", u"Nvme", u"SCM", u"Ufs", u"Max",
  };
  if (value < 0 || static_cast<std::size_t>(value) >= std::size(kNames)) return {};
  return kNames[value];
}

std::optional<Text> BytesToText(std::span<const std::uint8_t> bytes, std::int32_t start,
                                std::int32_t& end, bool stopAtZero, const AnsiCodec& ansi) {
  const std::int64_t upper = static_cast<std::int64_t>(bytes.size()) - 1;
  if (end == -1 || end > upper) end = static_cast<std::int32_t>(upper);
  const std::int64_t first = start < 0 ? 0 : start;
  const std::int64_t count = static_cast<std::int64_t>(end) - first + 1;
  if (count <= 0) return std::nullopt;
  auto range = bytes.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
  if (stopAtZero) {
    for (std::size_t i = 0; i < range.size(); ++i) {
      if (range[i] == 0) {
        range = range.first(i);
        break;
      }
    }
  }
  return ansi.ToText(range);
}

Text SwapCharPairs(const Text& text) {
  // The pair loop counts in 16 bits; a longer text is refused rather than half swapped.
  if (text.size() > 32767) throw std::overflow_error("text too long to swap");
  Text result = text;
  wire::SwapBytePairs(result);
  // A last character without a partner becomes a blank.
  if (result.size() % 2 != 0) result.back() = u' ';
  return result;
}

Text DecodeIdentifyString(std::span<const std::uint8_t> data, const StringField& field,
                          const AnsiCodec& ansi) {
  Text text = SwapCharPairs(ansi.ToText(FieldBytes(data, field)));
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == Text::npos) return {};
  const std::size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

Text DecodeInquiryString(std::span<const std::uint8_t> data, const StringField& field,
                         const AnsiCodec& ansi) {
  return ansi.ToText(FieldBytes(data, field));
}

Text HexCode(std::uint32_t code) {
  // to_chars, not snprintf: a report would otherwise run printf's code for this alone.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof digits, code, 16).ptr;
  Text text(digits, end);
  for (char16_t& c : text)
    if (c >= u'a') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

}  // namespace tolvex
