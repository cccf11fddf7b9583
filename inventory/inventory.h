// The drive list: every physical drive the system has, from index 0 on, each with its size; a
// drive that cannot be opened and a number without a drive before a later drive say so on lines of
// their own.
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
// The same without the line breaks it usually ends in.
Text SystemErrorLine(const Platform& platform, std::uint32_t code);

// The size in gigabytes of 2^30 bytes with two decimals in the regional style.
Text DriveSizeText(const Geometry& geometry, const NumberFormat& numbers);

// The drive number a list line starts with (its device path, up to " : "); none for a line that
// names no drive.
std::optional<std::int32_t> DriveIndexOfLine(const Text& line);

// A drive's size as the list shows it: the size text with "GB", and the capacity in bytes when
// the fixed-point number carries it.
struct DriveSize {
  std::optional<std::uint64_t> bytes;
  Text text;
};
DriveSize DriveSizeOf(const Geometry& geometry, const NumberFormat& numbers);

// One line of the drive list: DevicePath, " : " and the size text with its "GB".
Text DriveListItem(std::int32_t index, const DriveSize& size);

// One drive the enumeration listed, with the geometry its list line was computed from (all zeros
// when the request failed), the line and the size in it. A drive that could not be opened has the
// code of its failed open, and no geometry and no size were asked for.
struct ListedDrive {
  std::int32_t index;
  Geometry geometry;
  Text line;
  DriveSize size;
  std::optional<std::uint32_t> openError;
};

// Fills the drive list: a line with its size for each drive that opens; for a drive whose open
// fails for any reason other than a missing drive, a line with the system's text, and for the
// first of them a critical box with that text, the device and the system's own reason; a line
// for each number without a drive (ERROR_FILE_NOT_FOUND) that a later drive follows. The walk ends
// at the first failed open at or past the system's count of drives, or where the system has none,
// after kMostFailedOpensInARow failed opens in a row. Returns the listed drives (not the numbers
// without one), for front ends that show data.
std::vector<ListedDrive> GetPhysicalDrives(const Platform& platform, DriveListView& view);

}  // namespace tolvex
