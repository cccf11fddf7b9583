// The record-level fake, for the tests of the Windows records and of what carries them (the
// record-level StorageControl, the Windows backend, the capture's old formats): scripted drives
// answering the Windows storage calls. Each drive index gets its open result, the answer of every
// control code and its close result; every request the allow list admits is recorded with its
// exact input bytes. The core's and the front ends' tests script typed drives instead
// (backends/simulated/simulated_drives.h).
// Paths are read by the platform's device-path rule, and the last error follows the platform's
// contract (see storage_control.h), except where a script asks for a code on success.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backends/win32/records/storage_control.h"

namespace tolvex {

class SimulatedStorage final : public StorageControl {
 public:
  // The answer to one control code. The last error becomes `error` when the call fails, and also
  // when it succeeds with a non-zero `error` (a layer that records a code and still reports
  // success); a success with `error` 0 leaves it as it was.
  struct IoAnswer {
    bool ok = true;
    std::uint32_t error = 0;
    std::vector<std::uint8_t> output;             // copied to the start of the output buffer
    std::optional<std::uint32_t> bytesReturned;  // default: the bytes copied
    static IoAnswer Fail(std::uint32_t code) { return {false, code, {}, 0}; }
  };

  // The answer to a SCSI pass-through request with one operation code: `data` lands at the
  // record's DataBufferOffset (it may be shorter than asked, or all zero), `sense` at its
  // SenseInfoOffset, and SenseInfoLength says how much of it there is.
  struct PassThroughAnswer {
    bool ok = true;
    std::uint32_t error = 0;
    std::vector<std::uint8_t> data;
    std::uint8_t scsiStatus = 0;
    std::vector<std::uint8_t> sense = {};
    static PassThroughAnswer Fail(std::uint32_t code) { return {false, code, {}, 0}; }
  };

  struct Drive {
    std::uint32_t openError = 0;  // non-zero: every open fails with this code
    std::optional<IoAnswer> geometry;
    std::optional<IoAnswer> descriptor;
    std::optional<IoAnswer> deviceNumber;
    std::optional<IoAnswer> smart;  // SMART_RCV_DRIVE_DATA carrying IDENTIFY DEVICE
    // The SMART command (0xB0) through SMART_RCV_DRIVE_DATA or SMART_SEND_DRIVE_COMMAND, by its
    // feature: the whole SENDCMDOUTPARAMS in `output`.
    std::map<std::uint8_t, IoAnswer> smartFunctions;
    std::map<std::uint8_t, PassThroughAnswer> passThrough;  // by CDB operation code
    // INQUIRY with EVPD set, by page code; a page not scripted ends in CHECK CONDITION, as a
    // drive answers a page it does not have. Without any page, such an INQUIRY is answered by
    // `passThrough` like any other.
    std::map<std::uint8_t, PassThroughAnswer> vpdPages;
    // NVMe Identify through the protocol-specific properties, by CNS value: the 4096 bytes of the
    // data structure in `output`, which the answer frames as Windows does.
    std::map<std::uint32_t, IoAnswer> nvmeIdentify;
    // NVMe log pages through the protocol-specific properties, by log identifier, framed the same way.
    std::map<std::uint32_t, IoAnswer> nvmeLogPages;
    bool closeFails = false;
    // Control codes without a scripted answer fail with this code.
    std::uint32_t unsupportedError = ERROR_INVALID_FUNCTION;

    static Drive OpenFails(std::uint32_t code) {
      Drive d;
      d.openError = code;
      return d;
    }
  };

  struct Request {
    DeviceHandle handle;
    std::uint32_t controlCode;
    std::vector<std::uint8_t> input;  // the exact bytes sent
    std::uint32_t inLength;
    std::uint32_t outLength;
  };

  struct OpenRecord {
    std::string path;  // narrow, or the wide path converted as ASCII
    int index;         // the drive the path named, by the platform's rule; -1 for none
    bool wide;
    std::uint32_t access, share, disposition, flags;
    DeviceHandle result;
  };

  // Called as each open and each device request arrives, before it is answered, so that a test
  // can look at what the program shows while a call is outstanding.
  std::function<void(bool wide)> duringOpen;
  std::function<void(std::uint32_t controlCode)> duringRequest;

  void SetDrive(int index, Drive drive) { drives_[index] = std::move(drive); }
  // What DosDeviceNames gives: zero-ended names, none by default.
  std::u16string dosDeviceNames;
  Drive& DriveAt(int index) { return drives_.at(index); }
  // Text for FormatMessageA; codes without one give 0.
  void SetMessageText(std::uint32_t code, std::string text) { messages_[code] = std::move(text); }

  const std::vector<Request>& Requests() const { return requests_; }
  std::vector<Request> RequestsFor(std::uint32_t controlCode) const;
  const std::vector<OpenRecord>& Opens() const { return opens_; }
  int OpenHandleCount() const { return static_cast<int>(handles_.size()); }
  int ClosedCount() const { return closed_; }
  // Drive indexes that an open was attempted on, in order.
  std::vector<int> OpenedIndexes() const;
  void ClearRecords();

  DeviceHandle CreateFileA(const std::string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t desiredAccess,
                           std::uint32_t shareMode, std::uint32_t creationDisposition,
                           std::uint32_t flagsAndAttributes) override;
  bool CloseHandle(DeviceHandle handle) override;
  std::u16string DosDeviceNames() override { return dosDeviceNames; }
  std::uint32_t GetLastError() const override { return lastError_; }
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t messageId, std::uint32_t languageId,
                               char* buffer, std::uint32_t size) override;

 private:
  bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t controlCode, const void* in,
                           std::uint32_t inLength, void* out, std::uint32_t outLength,
                           std::uint32_t& bytesReturned) override;
  void SetLastError(std::uint32_t code) override { lastError_ = code; }
  // `index` is the drive `path` named before any narrowing, -1 for none.
  DeviceHandle OpenNamed(const std::string& path, int index, bool wide, std::uint32_t access,
                    std::uint32_t share, std::uint32_t disposition, std::uint32_t flags);
  bool Answer(const IoAnswer& answer, void* out, std::uint32_t outLength, std::uint32_t* bytesReturned);
  bool AnswerProtocolQuery(const Drive& drive, const void* in, std::uint32_t inLength, void* out,
                           std::uint32_t outLength, std::uint32_t* bytesReturned);
  bool AnswerPassThrough(const Drive& drive, const void* in, std::uint32_t inLength, void* out,
                         std::uint32_t outLength, std::uint32_t* bytesReturned);

  std::map<int, Drive> drives_;
  std::map<std::uint32_t, std::string> messages_;
  std::map<DeviceHandle, int> handles_;  // open handle -> drive index
  DeviceHandle nextHandle_ = 0x100;
  std::uint32_t lastError_ = 0;
  int closed_ = 0;
  std::vector<Request> requests_;
  std::vector<OpenRecord> opens_;
};

}  // namespace tolvex
