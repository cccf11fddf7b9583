#include "report/report.h"

#include <algorithm>
#include <span>
#include <stdexcept>

#include "decode/decode.h"
#include "requests/requests.h"

namespace tolvex {

namespace {

// Runs one step of the report; a step that raises is skipped and the report goes on.
template <typename Step>
void Guarded(Step step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

// The size in bytes, when the fixed-point number carries it.
std::optional<std::uint64_t> CapacityBytes(const DISK_GEOMETRY& geometry) {
  try {
    return static_cast<std::uint64_t>(DriveCapacity(geometry).Raw() / FixedPoint::kScale);
  } catch (const std::overflow_error&) {
    return std::nullopt;  // the report prints no capacity either
  }
}

// The system's text for a code without the line break it usually ends in.
Text SystemErrorLine(const Platform& platform, std::uint32_t code) {
  Text text = GetSystemErrorText(platform, code);
  while (!text.empty() && (text.back() == u'\n' || text.back() == u'\r')) text.pop_back();
  return text;
}

template <typename Probe>
void RunProbe(ProbeResult& slot, Probe probe) {
  slot.outcome = ProbeResult::Outcome::Failed;  // stays so when the probe raises
  Guarded([&] { slot = probe(); });
}

// The capacity line, only for a full geometry answer.
void ReportCapacity(const Platform& platform, DeviceHandle handle, OutputPanel& panel,
                    DriveReport& report) {
  const auto answer = requests::ReadGeometry(platform.storage, handle);
  if (!answer || answer->bytesReturned != sizeof answer->geometry) return;
  report.geometry = answer->geometry;
  report.capacityBytes = CapacityBytes(answer->geometry);
  report.capacityText = FormatCapacity(answer->geometry, platform.numbers);
  panel.AppendOutputLine(u"Capacity : " + *report.capacityText);
}

// One labelled string of the descriptor buffer, from its offset up to the end of the answer.
FieldValue DescriptorString(const Platform& platform, std::span<const std::uint8_t> buffer,
                            std::uint32_t offset, std::int32_t end) {
  // An offset past the buffer names no string; it must not wrap to a negative start.
  const auto start = static_cast<std::int32_t>(std::min<std::size_t>(offset, buffer.size()));
  const Text text = BytesToText(buffer, start, end, true, platform.ansi).value_or(Text{});
  // The bytes the text came from: the range up to its first zero byte.
  const std::uint8_t* last = buffer.data() + static_cast<std::size_t>(end) + 1;
  const std::uint8_t* first = std::min<const std::uint8_t*>(buffer.data() + start, last);
  return FieldValue{text, {first, std::find(first, last, std::uint8_t{0})}};
}

// The bus type and the four identity strings of the storage device descriptor.
void ReportDescriptor(const Platform& platform, DeviceHandle handle, OutputPanel& panel,
                      DriveReport& report) {
  const auto answer = requests::ReadDeviceDescriptor(platform.storage, handle);
  if (!answer) return;
  const STORAGE_DEVICE_DESCRIPTOR& descriptor = answer->head;
  report.descriptorRead = true;
  report.busType = descriptor.BusType & 0xFF;
  report.removable = descriptor.RemovableMedia != 0;
  report.busTypeName = BusTypeName(static_cast<std::int32_t>(report.busType));
  panel.AppendOutputLine(u"Bus Type: " + report.busTypeName);

  // A count beyond what was asked for would let the strings run past the answer.
  auto end = static_cast<std::int32_t>(std::min(answer->bytesReturned, requests::kDescriptorAnswerLength));
  const std::uint32_t offsets[4] = {descriptor.VendorIdOffset, descriptor.ProductIdOffset,
                                    descriptor.ProductRevisionOffset, descriptor.SerialNumberOffset};
  static constexpr const char16_t* kLabels[4] = {u"Vendor ID : ", u"Product ID : ",
                                                 u"Product Revision: ", u"Serial Number : "};
  for (std::size_t i = 0; i < 4; ++i) {
    if (offsets[i] == 0) continue;
    report.descriptorStrings[i] = DescriptorString(platform, answer->buffer, offsets[i], end);
    panel.AppendOutputLine(kLabels[i] + report.descriptorStrings[i]->text);
  }
}

// The probes the bus calls for; without a descriptor the bus is 0 and all three run.
void RunProbes(const Platform& platform, DeviceHandle handle, OutputPanel& panel, DriveReport& report) {
  const bool usb = report.busType == BusTypeUsb;
  if (usb && report.removable) {
    RunProbe(report.inquiry, [&] { return RunScsiInquiry(platform, handle, panel); });
  } else if (usb) {
    RunProbe(report.enclosure, [&] { return RunSatIdentify(platform, handle, panel); });
  } else {
    RunProbe(report.ata, [&] { return RunSmartIdentify(platform, handle, panel); });
    RunProbe(report.enclosure, [&] { return RunSatIdentify(platform, handle, panel); });
    RunProbe(report.inquiry, [&] { return RunScsiInquiry(platform, handle, panel); });
  }
}

}  // namespace

DriveReport ReportDrive(const Platform& platform, const Text& devicePath, OutputPanel& panel,
                        const ReportOptions& options) {
  DriveReport report;
  report.devicePath = devicePath;
  StorageControl& storage = platform.storage;

  const DeviceHandle handle = storage.CreateFileW(devicePath, GENERIC_READ | GENERIC_WRITE,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (handle == kInvalidHandle) {
    report.openError = storage.GetLastError();
    panel.AppendOutputLine(u"CreateFile failed with error: " + Text(u"0x") + HexCode(report.openError));
    report.openErrorText = SystemErrorLine(platform, report.openError);
    return report;
  }
  report.opened = true;

  Guarded([&] { ReportCapacity(platform, handle, panel, report); });
  Guarded([&] { ReportDescriptor(platform, handle, panel, report); });
  RunProbes(platform, handle, panel, report);
  if (options.identity) Guarded([&] { report.identity = ReadIdentityAnswers(platform, handle, report); });

  if (!storage.CloseHandle(handle)) {
    report.closeFailed = true;
    Guarded([&] { panel.AppendOutputLine(u"Failed to close device."); });
  }
  return report;
}

void ReportSelectedDrive(const Platform& platform, View& view) {
  view.SetPersistentDrawing(true);
  view.ClearOutput();

  Text devicePath;
  Guarded([&] {
    const Text line = view.DriveLineText(view.SelectedIndex());
    const std::size_t colon = line.find(u':');
    // The path ends two characters before the colon (the separator is " : ").
    if (colon != Text::npos && colon >= 1) devicePath = line.substr(0, colon - 1);
  });
  if (devicePath.empty()) {
    view.ShowMessageBox(u"No drive selected.", MessageIcon::Warning);
    return;
  }
  ReportDrive(platform, devicePath, view);
}

}  // namespace tolvex
