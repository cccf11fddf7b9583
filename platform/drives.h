// The one interface the core reaches drives through: open drive N, ask it for its geometry, its
// descriptor and its device number, send it a SCSI, an ATA or an NVMe admin command, and learn the
// names the system has for it. Each backend (Windows, Linux, simulated, capture replay) answers
// these calls in its own way; no system's records appear here.
//
// Error codes are Windows system error codes on every system: they are what the programs print,
// so a backend on another system states its failures in them. The last error follows the Windows
// rule: a successful open sets it to 0, every failed call sets it to its code, and the other
// successful calls leave it as it was.
//
// Every command passes the allow list (platform/allow_list.h) in the non-virtual calls below
// before any backend sees it: a command that is not one of the reading commands fails with
// ERROR_INVALID_FUNCTION and reaches no drive, whatever the backend.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/allow_list.h"
#include "platform/commands.h"
#include "platform/error_codes.h"
#include "platform/text.h"

namespace tolvex {

// An open drive; -1 (kInvalidHandle) means the open failed.
using DeviceHandle = std::intptr_t;
constexpr DeviceHandle kInvalidHandle = -1;

// What an open is for. Listing asks for no access to the medium (the list only reads the
// geometry); a report asks for read and write access, which the systems require for the
// pass-through commands. No backend ever makes a drive writable.
enum class OpenPurpose { List, Report };

// The drive's geometry as the system reports it.
struct Geometry {
  std::int64_t cylinders = 0;
  std::uint32_t mediaType = 0;
  std::int32_t tracksPerCylinder = 0;
  std::int32_t sectorsPerTrack = 0;
  std::int32_t bytesPerSector = 0;
};
struct GeometryAnswer {
  Geometry geometry;  // zero where the system wrote nothing
  bool complete = false;  // the system filled the whole geometry
};

// The system's media types a drive reports.
inline constexpr std::uint32_t kRemovableMedia = 11;
inline constexpr std::uint32_t kFixedMedia = 12;

// The storage device descriptor: the bus, whether the medium is removable, and the four identity
// strings, each as the bytes the answer holds from its start up to its first zero byte (or the end
// of the answer). No value for a string the descriptor does not have.
struct Descriptor {
  std::uint32_t busType = 0;
  bool removable = false;
  std::array<std::optional<Bytes>, 4> strings{};  // vendor, product, revision, serial
};

// The bus types the systems report (the Windows numbering, which the printed bus names follow).
enum StorageBusType : std::uint32_t {
  BusTypeUnknown = 0,
  BusTypeScsi = 1,
  BusTypeAtapi = 2,
  BusTypeAta = 3,
  BusType1394 = 4,
  BusTypeSsa = 5,
  BusTypeFibre = 6,
  BusTypeUsb = 7,
  BusTypeRAID = 8,
  BusTypeiScsi = 9,
  BusTypeSas = 10,
  BusTypeSata = 11,
  BusTypeSd = 12,
  BusTypeMmc = 13,
  BusTypeVirtual = 14,
  BusTypeFileBackedVirtual = 15,
  BusTypeSpaces = 16,
  BusTypeNvme = 17,
  BusTypeSCM = 18,
  BusTypeUfs = 19,
  BusTypeMax = 20,
};

// Where the system has no count of its drives, the drive list goes on past numbers that do not
// open (a removed disk leaves its number free on Windows) and ends after this many failed opens in
// a row.
inline constexpr std::int32_t kMostFailedOpensInARow = 16;

// What a system knows of a drive by other names than its number: on Linux its kernel name, its
// /dev/disk/by-id names and its true size in bytes (which the geometry's cylinder product
// under-reports); nothing on Windows.
struct DriveNames {
  std::optional<std::string> kernelName;
  std::vector<std::string> byId;
  std::optional<std::uint64_t> trueSizeBytes;
};

class Drives {
 public:
  virtual ~Drives() = default;

  // Opens drive `index` ("\\.\PHYSICALDRIVE<index>"). A handle with the last error 0, or
  // kInvalidHandle with the last error set (ERROR_FILE_NOT_FOUND: there is no such drive).
  virtual DeviceHandle Open(std::int32_t index, OpenPurpose purpose) = 0;
  // False with the last error set when the close failed.
  virtual bool Close(DeviceHandle handle) = 0;
  virtual std::uint32_t LastError() const = 0;

  // None when the request failed (the last error says why).
  virtual std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) = 0;
  virtual std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) = 0;
  virtual std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) = 0;

  // The commands, each checked against the allow list first.
  ScsiResult Scsi(DeviceHandle handle, const ScsiCommand& command) {
    if (command.cdb.size() > 16 || !IsReadingCommand(command.cdb)) return Refused<ScsiResult>(command.dataInLength);
    return SendScsi(handle, command);
  }
  AtaResult Ata(DeviceHandle handle, const AtaCommand& command) {
    if (!IsReadingAtaCommand(command)) return Refused<AtaResult>(command.dataBlocks * 512);
    return SendAta(handle, command);
  }
  NvmeResult NvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) {
    if (!IsReadingNvmeCommand(command)) return Refused<NvmeResult>(0);
    return SendNvmeAdmin(handle, command);
  }

  // The system's names for drive `index`; empty where it has none.
  virtual DriveNames Names(std::int32_t index) = 0;

  // How many drive numbers the system has given out, where it knows: on Linux its whole disks,
  // numbered 0 to the count less one. None where drives are found only by opening them
  // (Windows, where a removed disk leaves its number free). The drive list opens every number
  // below the count and ends at the first open at or past it that fails.
  virtual std::optional<std::int32_t> KnownDriveCount() { return std::nullopt; }
  // The system's own words for why the latest Open failed, where they say more than its code: on
  // Linux the device node and the kernel's reason ("/dev/sdb: Input/output error"). None where
  // the code's text is all the system says (Windows), and after a successful open.
  virtual std::optional<std::string> OpenFailureReason() const { return std::nullopt; }

  // The system's text for an error code, as narrow text in the system's ANSI code page; none when
  // the code has no text (the last error is then set, as a failed call sets it).
  virtual std::optional<std::string> SystemMessage(std::uint32_t code) = 0;

 protected:
  // The backend's part of each command, for an admitted command only.
  virtual ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) = 0;
  virtual AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) = 0;
  virtual NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) = 0;
  // Records `code` as the last error, as a failed call of the backend would.
  virtual void SetLastError(std::uint32_t code) = 0;
  // For a layer in front of other drives, whose last error is the inner one's.
  static void SetLastErrorOf(Drives& drives, std::uint32_t code) { drives.SetLastError(code); }

 private:
  template <typename Result>
  Result Refused(std::uint32_t dataLength) {
    SetLastError(ERROR_INVALID_FUNCTION);
    Result result;
    result.systemError = ERROR_INVALID_FUNCTION;
    if constexpr (!std::is_same_v<Result, NvmeResult>) result.data.assign(dataLength, 0);
    return result;
  }
};

}  // namespace tolvex
