#include "inventory/inventory.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "decode/decode.h"
#include "requests/requests.h"

namespace tolvex {

DISK_GEOMETRY GetDriveGeometry(StorageControl& storage, DeviceHandle handle) {
  if (handle == kInvalidHandle) return DISK_GEOMETRY{};
  // A failed request may have written part of the record: it counts as all zeros.
  const auto answer = requests::ReadGeometry(storage, handle);
  return answer ? answer->geometry : DISK_GEOMETRY{};
}

Text GetSystemErrorText(const Platform& platform, std::uint32_t code) {
  char buffer[256] = {};
  const std::uint32_t written = platform.storage.FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, code, 0, buffer, sizeof buffer);
  if (written == 0 || written >= sizeof buffer) return u"unknown error";
  return platform.ansi.ToText(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buffer), written));
}

Text DriveSizeText(const DISK_GEOMETRY& geometry, const NumberFormat& numbers) {
  double bytes = 0;
  try {
    bytes = DriveCapacity(geometry).ToDouble();
  } catch (const std::overflow_error&) {
    // Beyond what the fixed-point number carries: list the drive with its size computed in
    // floating point rather than dropping it or the rest of the list.
    bytes = static_cast<double>(geometry.Cylinders) * geometry.TracksPerCylinder *
            geometry.SectorsPerTrack * geometry.BytesPerSector;
  }
  return numbers.FormatTwoDecimals(bytes / 1073741824.0);
}

DriveSize DriveSizeOf(const DISK_GEOMETRY& geometry, const NumberFormat& numbers) {
  DriveSize size{std::nullopt, DriveSizeText(geometry, numbers) + u"GB"};
  try {
    size.bytes = static_cast<std::uint64_t>(DriveCapacity(geometry).Raw() / FixedPoint::kScale);
  } catch (const std::overflow_error&) {
    // Listed with its size in floating point, but no exact count of bytes.
  }
  return size;
}

Text DriveListItem(std::int32_t index, const DISK_GEOMETRY& geometry, const NumberFormat& numbers) {
  return DevicePath(index) + u" : " + DriveSizeText(geometry, numbers) + u"GB";
}

std::vector<ListedDrive> GetPhysicalDrives(const Platform& platform, DriveListView& view) {
  std::vector<ListedDrive> listed;
  for (std::int32_t index = 0;; ++index) {
    const std::string path = platform.ansi.FromText(DevicePath(index));
    const DeviceHandle handle = platform.storage.CreateFileA(
        path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    const std::uint32_t code = platform.storage.GetLastError();
    if (handle == kInvalidHandle) {
      if (code != ERROR_FILE_NOT_FOUND) {
        view.ShowMessageBox(u"GetPhysicalDrives error:\r\n" + GetSystemErrorText(platform, code),
                            MessageIcon::Critical);
      }
      return listed;
    }
    const DISK_GEOMETRY geometry = GetDriveGeometry(platform.storage, handle);
    platform.storage.CloseHandle(handle);
    DriveSize size = DriveSizeOf(geometry, platform.numbers);
    Text line = DevicePath(index) + u" : " + size.text;
    view.AppendDriveLine(line);
    listed.push_back({index, geometry, std::move(line), std::move(size)});
    if (index == std::numeric_limits<std::int32_t>::max()) return listed;
  }
}

}  // namespace tolvex
