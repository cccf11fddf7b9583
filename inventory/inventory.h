// The drive list: every physical drive from index 0 up to the first that cannot be opened.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/device_path.h"
#include "platform/platform.h"

namespace tolvex {

// Icons of the modal message box; the values are the Windows styles.
enum class MessageIcon : std::uint32_t { Critical = 0x10, Warning = 0x30 };

// What the enumeration needs of the window: the drive list and a message box.
class DriveListView {
 public:
  virtual ~DriveListView() = default;
  virtual void AppendDriveLine(const Text& line) = 0;
  // Modal, one OK button, the program's title; returns when dismissed.
  virtual void ShowMessageBox(const Text& text, MessageIcon icon) = 0;
};

// The geometry of an open drive; all zeros when the handle is invalid or the request fails.
Geometry GetDriveGeometry(Drives& drives, DeviceHandle handle);

// The system's text for an error code, untrimmed, or "unknown error".
Text GetSystemErrorText(const Platform& platform, std::uint32_t code);

// The size in gigabytes of 2^30 bytes with two decimals in the regional style.
Text DriveSizeText(const Geometry& geometry, const NumberFormat& numbers);

// DevicePath, " : ", size text, "GB".
Text DriveListItem(std::int32_t index, const Geometry& geometry, const NumberFormat& numbers);

// A drive's size as the list shows it: the size text with "GB", and the capacity in bytes when
// the fixed-point number carries it.
struct DriveSize {
  std::optional<std::uint64_t> bytes;
  Text text;
};
DriveSize DriveSizeOf(const Geometry& geometry, const NumberFormat& numbers);

// One drive the enumeration listed, with the geometry its list line was computed from (all zeros
// when the request failed), the line and the size in it.
struct ListedDrive {
  std::int32_t index;
  Geometry geometry;
  Text line;
  DriveSize size;
};

// Fills the drive list; shows the system text in a critical box when an open fails for any reason
// other than a missing drive. Returns the listed drives, for front ends that show data.
std::vector<ListedDrive> GetPhysicalDrives(const Platform& platform, DriveListView& view);

}  // namespace tolvex
