/*
 * Forwards storage calls to an inner implementation and remembers, for each path, the outcome of
 * the first geometry request. Opening a drive ties its handle to the path, a control call looks
 * the path up by handle, and closing drops the tie. Geometry is kept by path, so it can still be
 * read after the handle is closed. Results of the inner calls are returned unchanged.
 */
#include "cli/geometry_tap.h"

#include <cstring>

#include "decode/text.h"

namespace tolvex::cli {

std::optional<DISK_GEOMETRY> GeometryTap::FirstGeometry(const std::string& path) const {
  const auto it = geometry_.find(path);
  if (it == geometry_.end()) return std::nullopt;
  return it->second;
}

DeviceHandle GeometryTap::Opened(DeviceHandle handle, std::string path) {
  // Failed opens share the one invalid value, so noting it would tie that value to whichever path
  // failed last.
  if (handle != kInvalidHandle) paths_[handle] = std::move(path);
  return handle;
}

DeviceHandle GeometryTap::CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                                      std::uint32_t shareMode, std::uint32_t creationDisposition,
                                      std::uint32_t flagsAndAttributes) {
  return Opened(inner_.CreateFileA(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes),
                path);
}

DeviceHandle GeometryTap::CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                                      std::uint32_t shareMode, std::uint32_t creationDisposition,
                                      std::uint32_t flagsAndAttributes) {
  // Device paths are ASCII, so the narrow and the wide form of one path meet in one key.
  return Opened(inner_.CreateFileW(path, desiredAccess, shareMode, creationDisposition, flagsAndAttributes),
                ToUtf8(path));
}

bool GeometryTap::DeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                                  std::uint32_t inLength, void* out, std::uint32_t outLength,
                                  std::uint32_t* bytesReturned) {
  const bool ok = inner_.DeviceIoControl(handle, controlCode, in, inLength, out, outLength, bytesReturned);
  if (controlCode == IOCTL_DISK_GET_DRIVE_GEOMETRY && out != nullptr && outLength >= sizeof(DISK_GEOMETRY)) {
    const auto path = paths_.find(handle);
    // Only the first request counts: if it fails, zeros are stored, and a later success on the
    // same path does not replace them.
    if (path != paths_.end() && !geometry_.contains(path->second)) {
      DISK_GEOMETRY geometry{};
      if (ok) std::memcpy(&geometry, out, sizeof geometry);
      geometry_[path->second] = geometry;
    }
  }
  return ok;
}

bool GeometryTap::CloseHandle(DeviceHandle handle) {
  // The system may give the same handle value to a later open, so the old path must not stay
  // attached to it.
  paths_.erase(handle);
  return inner_.CloseHandle(handle);
}

}  // namespace tolvex::cli
