// The drive report and its three identity probes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "report/command_failure.h"
#include "report/drive_health.h"
#include "report/identity_requests.h"
#include "report/view.h"

namespace tolvex {

// One decoded string with the exact bytes it came from.
struct FieldValue {
  Text text;
  std::vector<std::uint8_t> bytes;
};

struct ProbeResult {
  enum class Outcome {
    NotRun,   // the bus type did not call for it
    Printed,  // its block was printed
    Error,    // its error line was printed (pass-through probes)
    Failed,   // it failed silently (SMART probe, or a step that raised)
  };
  Outcome outcome = Outcome::NotRun;
  std::uint32_t errorCode = 0;          // for Error
  // The system refused its command for want of rights (ERROR_ACCESS_DENIED), whether the probe
  // printed its error line or, as the SMART probe does, nothing.
  bool accessDenied = false;
  // For Error and Failed: why the command that ended the probe brought nothing back.
  std::optional<CommandFailure> failure;
  std::array<FieldValue, 3> fields{};  // for Printed, in report order
  std::vector<std::uint8_t> data;       // for Printed: the data area the fields were cut from
};

// Everything one report found out, for front ends that show data rather than lines: each value
// computed once, here, so that a front end only shows it.
struct DriveReport {
  Text devicePath;
  bool opened = false;
  std::uint32_t openError = 0;
  // The system's text for openError, without its closing line break; only when the open failed.
  std::optional<Text> openErrorText;
  std::optional<Geometry> geometry;  // only for a complete answer
  // The drive capacity of the geometry in bytes, when the fixed-point number carries it.
  std::optional<std::uint64_t> capacityBytes;
  std::optional<Text> capacityText;
  bool descriptorRead = false;
  std::uint32_t busType = 0;
  Text busTypeName;  // of busType, when the descriptor was read
  bool removable = false;
  // Vendor, product, revision, serial; empty optional when the offset is 0.
  std::array<std::optional<FieldValue>, 4> descriptorStrings{};
  // Named for what each sends: IDENTIFY DEVICE through SMART, IDENTIFY DEVICE in the SCSI/ATA
  // translation, SCSI INQUIRY (the printed headings keep the seed's words).
  ProbeResult smartIdentify, satIdentify, inquiry;
  // Read only when asked for: the answers the decoded identity is made from.
  std::optional<IdentityAnswers> identity;
  // Read only when asked for, after the identity (report/health_requests.h).
  std::optional<DriveHealth> health;
  bool closeFailed = false;
};

// The names of the report's sections that send commands, as OutputPanel::SectionRefused gives
// them: the three probes by the words of their headings, and the identity requests.
inline constexpr const char16_t* kAtaSection = u"ATA pass-through";
inline constexpr const char16_t* kEnclosureSection = u"SCSI pass-through (Enclosure)";
inline constexpr const char16_t* kInquirySection = u"SCSI pass-through Inq";
inline constexpr const char16_t* kIdentitySection = u"Identity requests";

// What a report reads beyond its lines.
struct ReportOptions {
  // Also send the identity requests (report/identity_requests.h) before the handle is closed.
  bool identity = false;
  // Then read the drive's health (report/health_requests.h); `wake` reads a drive in standby too.
  bool health = false;
  bool wake = false;
  // Called with true as the health requests begin and with false once they are done, for a
  // caller that holds their failures apart from the report's (a replayed capture recorded
  // without them answers none).
  std::function<void(bool begun)> aroundHealth = {};
  // The same around the identity requests.
  std::function<void(bool begun)> aroundIdentity = {};
};

// Reports drive `index` into `panel` (which it does not clear) and returns the facts.
DriveReport ReportDrive(const Platform& platform, std::int32_t index, OutputPanel& panel,
                        const ReportOptions& options = {});

// For a view that shows the details: one line a probe that ran and failed, in report order,
// "  <heading>: <why>" (the heading's words as the probe's block names them), the sense codes by
// name and a refusal of the system with its text (asked for here, through Drives::SystemMessage).
// UTF-8; empty when no probe failed.
std::vector<std::string> ProbeFailureLines(const Platform& platform, const DriveReport& report);

// The command behind the button: the selected list line's drive, reported into the cleared panel.
void ReportSelectedDrive(const Platform& platform, View& view);

// The probes borrow the handle; each returns true when it printed its block.
bool QueryAtaPassThrough(const Platform& platform, DeviceHandle handle, OutputPanel& panel);
bool QueryScsiEnclosure(const Platform& platform, DeviceHandle handle, OutputPanel& panel);
bool QueryScsiInquiry(const Platform& platform, DeviceHandle handle, OutputPanel& panel);

// The same probes with everything they found, named by what they send: IDENTIFY DEVICE through
// SMART, IDENTIFY DEVICE through the SCSI/ATA translation, SCSI INQUIRY.
ProbeResult RunSmartIdentify(const Platform& platform, DeviceHandle handle, OutputPanel& panel);
ProbeResult RunSatIdentify(const Platform& platform, DeviceHandle handle, OutputPanel& panel);
ProbeResult RunScsiInquiry(const Platform& platform, DeviceHandle handle, OutputPanel& panel);

}  // namespace tolvex
