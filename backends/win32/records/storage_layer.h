// A layer in front of another storage control that passes every call through. A layer derives from
// it and overrides only the calls it watches or changes: the terminal program's watch on opens and
// refusals, the capture's recorder, and the tests' refused opens and overstated counts. Requests
// reach the inner control through its DeviceIoControl, so the allow list stands in front of both.
#pragma once

#include "backends/win32/records/storage_control.h"

namespace tolvex {

class StorageLayer : public StorageControl {
 public:
  explicit StorageLayer(StorageControl& inner) : inner_(inner) {}

  DeviceHandle CreateFileA(const std::string& p, std::uint32_t a, std::uint32_t s, std::uint32_t d,
                           std::uint32_t f) override {
    return inner_.CreateFileA(p, a, s, d, f);
  }
  DeviceHandle CreateFileW(const std::u16string& p, std::uint32_t a, std::uint32_t s, std::uint32_t d,
                           std::uint32_t f) override {
    return inner_.CreateFileW(p, a, s, d, f);
  }
  bool CloseHandle(DeviceHandle h) override { return inner_.CloseHandle(h); }
  std::u16string DosDeviceNames() override { return inner_.DosDeviceNames(); }
  std::optional<std::int32_t> KnownDriveCount() override { return inner_.KnownDriveCount(); }
  std::uint32_t GetLastError() const override { return inner_.GetLastError(); }
  std::uint32_t FormatMessageA(std::uint32_t fl, std::uint32_t id, std::uint32_t l, char* b,
                               std::uint32_t n) override {
    return inner_.FormatMessageA(fl, id, l, b, n);
  }

 protected:
  bool SendDeviceIoControl(DeviceHandle h, std::uint32_t c, const void* i, std::uint32_t il, void* o,
                           std::uint32_t ol, std::uint32_t& n) override {
    return inner_.DeviceIoControl(h, c, i, il, o, ol, &n);
  }
  void SetLastError(std::uint32_t code) override { SetLastErrorOf(inner_, code); }

  StorageControl& inner_;
};

}  // namespace tolvex
