// A pass-through layer over the storage interface that notes the first geometry each drive gave,
// so the JSON output can carry the size the drive list was computed from as data.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "storage/storage_control.h"

namespace tolvex::cli {

class GeometryTap final : public StorageControl {
 public:
  explicit GeometryTap(StorageControl& inner) : inner_(inner) {}

  // The record the first geometry request on `path` left behind (all zeros when it failed, as the
  // list takes it), or nothing when no geometry was asked for on that path.
  std::optional<DISK_GEOMETRY> FirstGeometry(const std::string& path) const;

  DeviceHandle CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  bool DeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                       std::uint32_t inLength, void* out, std::uint32_t outLength,
                       std::uint32_t* bytesReturned) override;
  bool CloseHandle(DeviceHandle handle) override;
  std::uint32_t GetLastError() const override { return inner_.GetLastError(); }
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t messageId, std::uint32_t languageId,
                               char* buffer, std::uint32_t size) override {
    return inner_.FormatMessageA(flags, messageId, languageId, buffer, size);
  }

 private:
  DeviceHandle Opened(DeviceHandle handle, std::string path);

  StorageControl& inner_;
  std::map<DeviceHandle, std::string> paths_;  // open handle -> path
  std::map<std::string, DISK_GEOMETRY> geometry_;
};

}  // namespace tolvex::cli
