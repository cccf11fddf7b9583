// A capture of the typed drive calls (platform/drives.h), as the file format version 3 holds it:
// each call the core made, with its whole command and its answer, and no system's records in it,
// so that a capture made on any system in any process width replays on any other
// (docs/capture.md gives the format field by field).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "backends/capture/capture.h"
#include "platform/drives.h"

namespace tolvex::capture::typed {

inline constexpr int kFormatVersion = 3;

// The most data a recorded command may ask for (SCSI dataInLength, NVMe dataLength; ATA in
// 512-byte blocks), and the most sense: no command the program sends reads more than 4096 bytes,
// and a replay never gives out more than its caller asked for.
inline constexpr std::uint32_t kMaxDataLength = 64 * 1024;
inline constexpr std::uint32_t kMaxAtaBlocks = kMaxDataLength / 512;
inline constexpr std::size_t kMaxSenseLength = 255;

// A handle as the recording system gave it. Handles are only compared: a call names the open it
// belongs to by the handle that open returned.
using Handle = std::int64_t;

struct OpenCall {
  std::int32_t drive = 0;
  OpenPurpose purpose = OpenPurpose::List;
  std::optional<Handle> handle;  // none: the open failed
  std::uint32_t lastError = 0;
  // The system's own words for a failed open, where it had them (Drives::OpenFailureReason).
  std::optional<std::string> reason;
};

// Each of the calls below except the names keeps the last error right after it; a replay sets it
// after a failed call only, as the system does (drives.h), so that no answer depends on the calls
// made before it.
struct CloseCall {
  Handle handle = 0;
  bool ok = false;
  std::uint32_t lastError = 0;
};

struct GeometryCall {
  Handle handle = 0;
  std::optional<GeometryAnswer> answer;  // none: the request failed
  std::uint32_t lastError = 0;
};

struct DescriptorCall {
  Handle handle = 0;
  std::optional<Descriptor> answer;
  std::uint32_t lastError = 0;
};

struct DeviceNumberCall {
  Handle handle = 0;
  std::optional<std::uint32_t> answer;
  std::uint32_t lastError = 0;
};

// The commands with their results. A result's data may end before the command's length (the file
// leaves out the zeros at its end); a replay gives it back at the length the result type promises.
struct ScsiCall {
  Handle handle = 0;
  ScsiCommand command;
  ScsiResult result;
};

struct AtaCall {
  Handle handle = 0;
  AtaCommand command;
  AtaResult result;
};

struct NvmeCall {
  Handle handle = 0;
  NvmeAdminCommand command;
  NvmeResult result;
};

struct NamesCall {
  std::int32_t drive = 0;
  DriveNames names;
};

// The system's text for an error code: narrow bytes in the system's ANSI code page, or none.
struct MessageCall {
  std::uint32_t code = 0;
  std::optional<std::string> text;
  std::uint32_t lastError = 0;
};

using Call = std::variant<OpenCall, CloseCall, GeometryCall, DescriptorCall, DeviceNumberCall, ScsiCall, AtaCall,
                          NvmeCall, NamesCall, MessageCall>;

struct Capture {
  std::string programName, programVersion;
  std::string system;  // "linux", "windows" or "other"
  std::string date;    // UTC, "2025-05-01T12:00:00Z"
  bool anonymized = false;
  std::vector<Call> calls;
  std::vector<Conversion> toText;    // AnsiCodec::ToText
  std::vector<Conversion> fromText;  // AnsiCodec::FromText
  std::vector<FormattedNumber> numbers;
  std::vector<Fact> facts;
};

// An empty capture stamped with this process's system and the current time.
Capture NewCapture(std::string programName, std::string programVersion);

// The file's text, ending in a line break. Reading it is capture_file.h's ParseCapture, which
// hands a capture of this version to the reader of typed_capture.cpp.
std::string WriteCapture(const Capture& capture);
bool SaveCaptureFile(const Capture& capture, const std::filesystem::path& file, std::string& error);

// The command's data length in bytes, the length of its result's data.
inline std::size_t DataLength(const ScsiCommand& command) { return command.dataInLength; }
inline std::size_t DataLength(const AtaCommand& command) { return std::size_t{command.dataBlocks} * 512; }
inline std::size_t DataLength(const NvmeAdminCommand& command) { return command.dataLength; }

}  // namespace tolvex::capture::typed
