#include <algorithm>
#include <stdexcept>

#include "display/display.h"
#include "protocol/ata.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"
#include "report/report.h"

namespace tolvex {

namespace {

Text Heading(const char16_t* words) { return Text(words) + u' ' + Text(46, u'='); }

struct Label {
  const char16_t* text;
};

// Cuts, decodes and prints the three fields of a block; the decoder differs between ATA and SCSI.
template <typename Decode>
void PrintBlock(const Text& heading, const std::array<Label, 3>& labels,
                const std::array<StringField, 3>& fields, std::span<const std::uint8_t> data,
                Decode decode, OutputPanel& panel, ProbeResult& result) {
  for (std::size_t i = 0; i < 3; ++i) {
    const auto bytes = FieldBytes(data, fields[i]);
    result.fields[i] = {decode(data, fields[i]), {bytes.begin(), bytes.end()}};
  }
  result.data.assign(data.begin(), data.end());
  panel.AppendOutputLine(heading);
  for (std::size_t i = 0; i < 3; ++i) panel.AppendOutputLine(labels[i].text + result.fields[i].text);
  result.outcome = ProbeResult::Outcome::Printed;
}

}  // namespace

ProbeResult RunSmartIdentify(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  ProbeResult result;
  result.outcome = ProbeResult::Outcome::Failed;

  const auto number = platform.drives.ReadDeviceNumber(handle);
  if (!number) {
    result.failure = SystemFailure("the device number", platform.drives.LastError());
    return result;
  }
  if (*number > 255) throw std::overflow_error("device number does not fit one byte");

  // IDENTIFY DEVICE with the registers the SMART interface has always been given: sector number
  // 1 and the device register 0xA0 for every drive, the drive named by its number alone.
  AtaCommand command;
  command.registers = {0, 1, 1, 0, 0, 0xA0, ata::kIdentifyDevice};
  command.protocol = AtaProtocol::PioDataIn;
  command.dataBlocks = 1;
  command.driveNumber = static_cast<std::uint8_t>(*number);
  const AtaResult identify = platform.drives.Ata(handle, command);
  if (!identify.CallSucceeded()) {
    result.accessDenied = identify.systemError == ERROR_ACCESS_DENIED;
    result.failure = SystemFailure("", identify.systemError);
    return result;
  }
  PrintBlock(Heading(kAtaSection), {{{u"Product ID :"}, {u"Serial Number :"}, {u"Product Rev:"}}},
             kIdentifyStrings, identify.data,
             [&](auto data, const StringField& f) { return DecodeIdentifyString(data, f, platform.ansi); },
             panel, result);
  return result;
}

namespace {

// One pass-through probe: accepted when the call succeeded and the data area holds a byte that is
// not zero, whatever the SCSI status; else the error line with the code the system recorded.
template <typename Decode>
ProbeResult RunPassThroughProbe(const Platform& platform, DeviceHandle handle, OutputPanel& panel,
                                std::span<const std::uint8_t> cdb, std::uint32_t transferLength,
                                const char16_t* errorPrefix, const char16_t* heading,
                                const std::array<Label, 3>& labels, const std::array<StringField, 3>& fields,
                                std::size_t dataBytes, Decode decode) {
  ProbeResult result;
  const ScsiResult sent = platform.drives.Scsi(handle, {{cdb.begin(), cdb.end()}, transferLength});
  const bool anyData = std::any_of(sent.data.begin(), sent.data.end(), [](std::uint8_t b) { return b != 0; });
  if (!sent.CallSucceeded() || !anyData) {
    panel.AppendOutputLine(errorPrefix + HexCode(sent.systemError));
    result.outcome = ProbeResult::Outcome::Error;
    result.errorCode = sent.systemError;
    result.accessDenied = !sent.CallSucceeded() && sent.systemError == ERROR_ACCESS_DENIED;
    // A call that succeeded with zeros alone: its category says whether the drive refused the
    // command (sense, a status) or completed it and sent nothing.
    result.failure = ScsiFailure("", sent);
    return result;
  }
  PrintBlock(Heading(heading), labels, fields, std::span<const std::uint8_t>(sent.data).first(dataBytes), decode,
             panel, result);
  return result;
}

// IDENTIFY DEVICE in ATA PASS-THROUGH (12), one block; standard INQUIRY data, 192 bytes.
constexpr auto kSatIdentifyCdb = sat::PioDataIn12(sat::IdentifyDevice());
constexpr std::uint32_t kIdentifyBytes = ata::kIdentifySize;
constexpr std::uint8_t kInquiryLength = 192;
constexpr auto kInquiryCdb = scsi::StandardInquiryCdb(kInquiryLength);
// The part of the INQUIRY data the strings are cut from.
constexpr std::size_t kInquiryDataBytes = 96;

}  // namespace

ProbeResult RunSatIdentify(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunPassThroughProbe(
      platform, handle, panel, kSatIdentifyCdb, kIdentifyBytes, u"DeviceIoControl Error(Pt): ",
      kEnclosureSection, {{{u"Product ID : "}, {u"Serial Number : "}, {u"Product Rev : "}}},
      kIdentifyStrings, kIdentifyBytes,
      [&](auto data, const StringField& f) { return DecodeIdentifyString(data, f, platform.ansi); });
}

ProbeResult RunScsiInquiry(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunPassThroughProbe(
      platform, handle, panel, kInquiryCdb, kInquiryLength, u"DeviceIoControl Error(Inc): ",
      kInquirySection, {{{u"Vendor ID : "}, {u"Product ID : "}, {u"Product Rev: "}}},
      kInquiryStrings, kInquiryDataBytes,
      [&](auto data, const StringField& f) { return DecodeInquiryString(data, f, platform.ansi); });
}

bool QueryAtaPassThrough(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunSmartIdentify(platform, handle, panel).outcome == ProbeResult::Outcome::Printed;
}
bool QueryScsiEnclosure(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunSatIdentify(platform, handle, panel).outcome == ProbeResult::Outcome::Printed;
}
bool QueryScsiInquiry(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunScsiInquiry(platform, handle, panel).outcome == ProbeResult::Outcome::Printed;
}

}  // namespace tolvex
