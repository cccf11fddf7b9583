#include "report/report.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "display/display.h"
#include "platform/device_path.h"
#include "report/health_requests.h"
#include "text/utf8.h"

namespace tolvex {

namespace {

// Runs one step of the report; a step that raises what a step may raise is skipped and the report
// goes on: a number too large for the fixed-point number or a byte (std::overflow_error), a list
// line that is not there (std::out_of_range). Anything else is a fault, and is not hidden.
template <typename Step>
void Guarded(Step step) {
  try {
    step();
  } catch (const std::overflow_error&) {
  } catch (const std::out_of_range&) {
  }
}

// The size in bytes, when the fixed-point number carries it.
std::optional<std::uint64_t> CapacityBytes(const Geometry& geometry) {
  try {
    return static_cast<std::uint64_t>(DriveCapacity(geometry).Raw() / FixedPoint::kScale);
  } catch (const std::overflow_error&) {
    return std::nullopt;  // the report prints no capacity either
  }
}

template <typename Probe>
void RunProbe(ProbeResult& slot, OutputPanel& panel, const char16_t* section, Probe probe) {
  // Stays so when the probe raises: an answer it could not read (a device number that does not
  // fit a byte) is no data.
  slot.outcome = ProbeResult::Outcome::Failed;
  slot.failure = FailureOf(CommandFailure::Kind::NoData, "");
  Guarded([&] { slot = probe(); });
  if (slot.accessDenied) Guarded([&] { panel.SectionRefused(section); });
}

// The capacity line, only for a full geometry answer.
void ReportCapacity(const Platform& platform, DeviceHandle handle, OutputPanel& panel,
                    DriveReport& report) {
  const auto answer = platform.drives.ReadGeometry(handle);
  if (!answer || !answer->complete) return;
  report.geometry = answer->geometry;
  report.capacityBytes = CapacityBytes(answer->geometry);
  report.capacityText = FormatCapacity(answer->geometry, platform.numbers);
  panel.AppendOutputLine(u"Capacity : " + *report.capacityText);
}

// One identity string of the descriptor, up to its first zero byte.
FieldValue DescriptorString(const Platform& platform, const Bytes& bytes) {
  return FieldValue{platform.ansi.ToText(bytes), bytes};
}

// The bus type and the four identity strings of the storage device descriptor.
void ReportDescriptor(const Platform& platform, DeviceHandle handle, OutputPanel& panel,
                      DriveReport& report) {
  const auto descriptor = platform.drives.ReadDescriptor(handle);
  if (!descriptor) return;
  report.descriptorRead = true;
  report.busType = descriptor->busType & 0xFF;
  report.removable = descriptor->removable;
  report.busTypeName = BusTypeName(static_cast<std::int32_t>(report.busType));
  panel.AppendOutputLine(u"Bus Type: " + report.busTypeName);

  static constexpr const char16_t* kLabels[4] = {u"Vendor ID : ", u"Product ID : ",
                                                 u"Product Revision: ", u"Serial Number : "};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!descriptor->strings[i]) continue;
    report.descriptorStrings[i] = DescriptorString(platform, *descriptor->strings[i]);
    panel.AppendOutputLine(kLabels[i] + report.descriptorStrings[i]->text);
  }
}

// The probes the bus calls for; without a descriptor the bus is 0 and all three run.
void RunProbes(const Platform& platform, DeviceHandle handle, OutputPanel& panel, DriveReport& report) {
  const bool usb = report.busType == BusTypeUsb;
  const auto ata = [&] {
    RunProbe(report.smartIdentify, panel, kAtaSection, [&] { return RunSmartIdentify(platform, handle, panel); });
  };
  const auto enclosure = [&] {
    RunProbe(report.satIdentify, panel, kEnclosureSection, [&] { return RunSatIdentify(platform, handle, panel); });
  };
  const auto inquiry = [&] {
    RunProbe(report.inquiry, panel, kInquirySection, [&] { return RunScsiInquiry(platform, handle, panel); });
  };
  if (usb && report.removable) {
    inquiry();
  } else if (usb) {
    enclosure();
  } else {
    ata();
    enclosure();
    inquiry();
  }
}

}  // namespace

DriveReport ReportDrive(const Platform& platform, std::int32_t index, OutputPanel& panel,
                        const ReportOptions& options) {
  DriveReport report;
  report.devicePath = DevicePath(index);
  Drives& drives = platform.drives;

  const DeviceHandle handle = drives.Open(index, OpenPurpose::Report);
  if (handle == kInvalidHandle) {
    report.openError = drives.LastError();
    panel.AppendOutputLine(u"CreateFile failed with error: " + Text(u"0x") + HexCode(report.openError));
    report.openErrorText = SystemErrorLine(platform, report.openError);
    return report;
  }
  report.opened = true;

  Guarded([&] { ReportCapacity(platform, handle, panel, report); });
  Guarded([&] { ReportDescriptor(platform, handle, panel, report); });
  RunProbes(platform, handle, panel, report);
  // Tells `call` as the requests it stands around begin and end.
  struct Around {
    const std::function<void(bool)>& call;
    explicit Around(const std::function<void(bool)>& c) : call(c) {
      if (call) call(true);
    }
    ~Around() {
      if (call) call(false);
    }
  };
  if (options.identity) {
    Around around(options.aroundIdentity);
    Guarded([&] { report.identity = ReadIdentityAnswers(platform, handle, report); });
    if (report.identity && report.identity->accessDenied) Guarded([&] { panel.SectionRefused(kIdentitySection); });
  }
  if (options.health) {
    Around around(options.aroundHealth);
    Guarded([&] { report.health = ReadDriveHealth(platform, handle, report, options.wake); });
  }

  if (!drives.Close(handle)) {
    report.closeFailed = true;
    Guarded([&] { panel.AppendOutputLine(u"Failed to close device."); });
  }
  return report;
}

namespace {

// The system's text for `code` on one line: its line breaks, inside or at its end, make no line.
std::optional<std::string> MessageLine(const Platform& platform, std::uint32_t code) {
  const std::optional<std::string> message = platform.drives.SystemMessage(code);
  if (!message) return std::nullopt;
  const Text text = platform.ansi.ToText(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(message->data()), message->size()));
  Text line;
  for (char16_t c : text) {
    if (c != u'\r' && c != u'\n')
      line += c;
    else if (!line.empty() && line.back() != u' ')
      line += u' ';
  }
  while (!line.empty() && line.back() == u' ') line.pop_back();
  if (line.empty()) return std::nullopt;
  return ToUtf8(line);
}

}  // namespace

std::vector<std::string> ProbeFailureLines(const Platform& platform, const DriveReport& report) {
  std::vector<std::string> lines;
  const std::pair<const char16_t*, const ProbeResult*> probes[] = {
      {kAtaSection, &report.smartIdentify}, {kEnclosureSection, &report.satIdentify}, {kInquirySection, &report.inquiry}};
  for (const auto& [section, probe] : probes) {
    if (!probe->failure) continue;
    const CommandFailure& f = *probe->failure;
    FailureNotes notes;
    notes.senseNames = true;
    // Only a refusal of the system has a text of its own to add.
    if (f.kind == CommandFailure::Kind::Driver || f.kind == CommandFailure::Kind::AccessDenied)
      notes.systemMessage = MessageLine(platform, f.systemError.value_or(0));
    std::string line = "  " + ToUtf8(Text(section)) + ": ";
    if (!f.request.empty()) line += f.request + ": ";
    lines.push_back(line + FailureWords(f, notes));
  }
  return lines;
}

void ReportSelectedDrive(const Platform& platform, View& view) {
  view.SetPersistentDrawing(true);
  view.ClearOutput();

  std::optional<std::int32_t> index;
  Guarded([&] { index = DriveIndexOfLine(view.DriveLineText(view.SelectedIndex())); });
  if (!index) {
    view.ShowMessageBox(u"No drive selected.", MessageIcon::Warning);
    return;
  }
  ReportDrive(platform, *index, view);
}

}  // namespace tolvex
