#include "inventory/inventory.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "display/display.h"

namespace tolvex {

Geometry GetDriveGeometry(Drives& drives, DeviceHandle handle) {
  if (handle == kInvalidHandle) return Geometry{};
  // A failed request may have written part of the record: it counts as all zeros.
  const auto answer = drives.ReadGeometry(handle);
  return answer ? answer->geometry : Geometry{};
}

Text GetSystemErrorText(const Platform& platform, std::uint32_t code) {
  const std::optional<std::string> message = platform.drives.SystemMessage(code);
  if (!message) return u"unknown error";
  return platform.ansi.ToText(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(message->data()), message->size()));
}

Text SystemErrorLine(const Platform& platform, std::uint32_t code) {
  Text text = GetSystemErrorText(platform, code);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

Text DriveSizeText(const Geometry& geometry, const NumberFormat& numbers) {
  double bytes = 0;
  try {
    bytes = DriveCapacity(geometry).ToDouble();
  } catch (const std::overflow_error&) {
    // Beyond what the fixed-point number carries: list the drive with its size computed in
    // floating point rather than dropping it or the rest of the list.
    bytes = static_cast<double>(geometry.cylinders) * geometry.tracksPerCylinder *
            geometry.sectorsPerTrack * geometry.bytesPerSector;
  }
  return numbers.FormatTwoDecimals(bytes / 1073741824.0);
}

DriveSize DriveSizeOf(const Geometry& geometry, const NumberFormat& numbers) {
  DriveSize size{std::nullopt, DriveSizeText(geometry, numbers) + u"GB"};
  try {
    size.bytes = static_cast<std::uint64_t>(DriveCapacity(geometry).Raw() / FixedPoint::kScale);
  } catch (const std::overflow_error&) {
    // Listed with its size in floating point, but no exact count of bytes.
  }
  return size;
}

Text DriveListItem(std::int32_t index, const DriveSize& size) { return DevicePath(index) + u" : " + size.text; }

std::optional<std::int32_t> DriveIndexOfLine(const Text& line) {
  const std::size_t colon = line.find(u':');
  // The path ends two characters before the colon (the separator is " : ").
  if (colon == Text::npos || colon < 1) return std::nullopt;
  return ParseDevicePath(std::u16string_view(line).substr(0, colon - 1));
}

namespace {

// The line of a number the walk found no drive at, and of a drive that would not open.
Text NoDriveLine(std::int32_t index) { return DevicePath(index) + u" : no drive"; }
Text UnopenedLine(std::int32_t index, const Text& systemText) {
  return DevicePath(index) + u" : cannot open: " + systemText;
}

// The enumeration's box: the system's text as it gives it, then which drive refused and why, in
// the system's own words where it has them, else by the code.
Text EnumerationBox(const Platform& platform, std::int32_t index, std::uint32_t code,
                    const std::optional<std::string>& reason) {
  Text text = u"GetPhysicalDrives error:\r\n" + GetSystemErrorText(platform, code);
  if (!text.ends_with(u'\n')) text += u"\r\n";
  const Text why = reason ? platform.ansi.ToText(std::span<const std::uint8_t>(
                                reinterpret_cast<const std::uint8_t*>(reason->data()), reason->size()))
                          : u"error 0x" + HexCode(code);
  return text + DevicePath(index) + u": " + why;
}

}  // namespace

std::vector<ListedDrive> GetPhysicalDrives(const Platform& platform, DriveListView& view) {
  Drives& drives = platform.drives;
  const std::optional<std::int32_t> count = drives.KnownDriveCount();
  std::vector<ListedDrive> listed;
  // Numbers without a drive since the last line: said only when a drive follows them.
  std::vector<std::int32_t> missing;
  std::int32_t failedInARow = 0;
  bool boxShown = false;
  const auto sayMissing = [&] {
    for (std::int32_t gap : missing) view.AppendDriveLine(NoDriveLine(gap));
    missing.clear();
  };
  for (std::int32_t index = 0;; ++index) {
    const DeviceHandle handle = drives.Open(index, OpenPurpose::List);
    const std::uint32_t code = drives.LastError();
    if (handle != kInvalidHandle) {
      failedInARow = 0;
      const Geometry geometry = GetDriveGeometry(drives, handle);
      drives.Close(handle);
      DriveSize size = DriveSizeOf(geometry, platform.numbers);
      Text line = DriveListItem(index, size);
      sayMissing();
      view.AppendDriveLine(line);
      listed.push_back({index, geometry, std::move(line), std::move(size), std::nullopt});
    } else {
      ++failedInARow;
      if (code == ERROR_FILE_NOT_FOUND) {
        missing.push_back(index);
      } else {
        Text line = UnopenedLine(index, SystemErrorLine(platform, code));
        sayMissing();
        view.AppendDriveLine(line);
        listed.push_back({index, Geometry{}, std::move(line), DriveSize{std::nullopt, Text{}}, code});
        if (!boxShown) {
          boxShown = true;
          view.ShowMessageBox(EnumerationBox(platform, index, code, drives.OpenFailureReason()), MessageIcon::Critical);
        }
      }
      const bool end = count ? index >= *count : failedInARow >= kMostFailedOpensInARow;
      if (end) return listed;
    }
    if (index == std::numeric_limits<std::int32_t>::max()) return listed;
  }
}

}  // namespace tolvex
