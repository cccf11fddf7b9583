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

Text DriveListItem(std::int32_t index, const Geometry& geometry, const NumberFormat& numbers) {
  return DevicePath(index) + u" : " + DriveSizeText(geometry, numbers) + u"GB";
}

std::vector<ListedDrive> GetPhysicalDrives(const Platform& platform, DriveListView& view) {
  std::vector<ListedDrive> listed;
  for (std::int32_t index = 0;; ++index) {
    const DeviceHandle handle = platform.drives.Open(index, OpenPurpose::List);
    const std::uint32_t code = platform.drives.LastError();
    if (handle == kInvalidHandle) {
      if (code != ERROR_FILE_NOT_FOUND) {
        view.ShowMessageBox(u"GetPhysicalDrives error:\r\n" + GetSystemErrorText(platform, code),
                            MessageIcon::Critical);
      }
      return listed;
    }
    const Geometry geometry = GetDriveGeometry(platform.drives, handle);
    platform.drives.Close(handle);
    DriveSize size = DriveSizeOf(geometry, platform.numbers);
    Text line = DevicePath(index) + u" : " + size.text;
    view.AppendDriveLine(line);
    listed.push_back({index, geometry, std::move(line), std::move(size)});
    if (index == std::numeric_limits<std::int32_t>::max()) return listed;
  }
}

}  // namespace tolvex
