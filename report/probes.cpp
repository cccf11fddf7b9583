#include <cstring>
#include <stdexcept>

#include "decode/decode.h"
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

// Sends one pass-through record and keeps what the acceptance rule needs.
struct PassThroughOutcome {
  bool accepted;
  std::uint32_t code;
};

PassThroughOutcome SendPassThrough(StorageControl& storage, DeviceHandle handle, PassThroughBuffers& b) {
  std::uint32_t bytesReturned = 0;
  const bool ok = storage.DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH, &b, b.spt.Length, &b,
                                          sizeof b, &bytesReturned);
  const std::uint32_t code = storage.GetLastError();
  std::int32_t sum = 0;
  for (std::uint8_t byte : b.DataBuffer) sum += byte;
  return {ok && sum > 0, code};
}

}  // namespace

ProbeResult RunAtaPassThrough(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  ProbeResult result;
  result.outcome = ProbeResult::Outcome::Failed;

  STORAGE_DEVICE_NUMBER number{};
  std::uint32_t bytesReturned = 0;
  if (!platform.storage.DeviceIoControl(handle, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                        12, &bytesReturned))
    return result;
  if (number.DeviceNumber > 255) throw std::overflow_error("device number does not fit one byte");

  SENDCMDINPARAMS request{};
  request.cBufferSize = 512;
  request.irDriveRegs.bFeaturesReg = 0;
  request.irDriveRegs.bSectorCountReg = 1;
  request.irDriveRegs.bSectorNumberReg = 1;
  request.irDriveRegs.bCylLowReg = 0;
  request.irDriveRegs.bCylHighReg = 0;
  request.irDriveRegs.bDriveHeadReg = 0xA0;
  request.irDriveRegs.bCommandReg = ID_CMD;
  request.bDriveNumber = static_cast<std::uint8_t>(number.DeviceNumber);

  std::uint8_t answer[528] = {};
  std::uint32_t answerBytes = 0;
  if (!platform.storage.DeviceIoControl(handle, SMART_RCV_DRIVE_DATA, &request, 32, answer, 528,
                                        &answerBytes))
    return result;

  std::uint8_t identify[512];
  RtlMoveMemory(identify, answer + 16, sizeof identify);
  PrintBlock(Heading(u"ATA pass-through"), {{{u"Product ID :"}, {u"Serial Number :"}, {u"Product Rev:"}}},
             kIdentifyStrings, identify,
             [&](auto data, const StringField& f) { return DecodeIdentifyString(data, f, platform.ansi); },
             panel, result);
  return result;
}

namespace {

// One pass-through probe: send the record, accept a non-empty data area, else print the error line.
template <typename Decode>
ProbeResult RunPassThroughProbe(const Platform& platform, DeviceHandle handle, OutputPanel& panel,
                                PassThroughBuffers request, const char16_t* errorPrefix,
                                const char16_t* heading, const std::array<Label, 3>& labels,
                                const std::array<StringField, 3>& fields, std::size_t dataBytes,
                                Decode decode) {
  ProbeResult result;
  const auto sent = SendPassThrough(platform.storage, handle, request);
  if (!sent.accepted) {
    panel.AppendOutputLine(errorPrefix + HexCode(sent.code));
    result.outcome = ProbeResult::Outcome::Error;
    result.errorCode = sent.code;
    return result;
  }
  std::uint8_t data[sizeof request.DataBuffer];
  RtlMoveMemory(data, request.DataBuffer, dataBytes);
  PrintBlock(Heading(heading), labels, fields, std::span<const std::uint8_t>(data, dataBytes), decode,
             panel, result);
  return result;
}

}  // namespace

ProbeResult RunScsiEnclosure(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunPassThroughProbe(
      platform, handle, panel, MakeAtaIdentifyRequest<PassThroughBuffers>(), u"DeviceIoControl Error(Pt): ",
      u"SCSI pass-through (Enclosure)", {{{u"Product ID : "}, {u"Serial Number : "}, {u"Product Rev : "}}},
      kIdentifyStrings, 512,
      [&](auto data, const StringField& f) { return DecodeIdentifyString(data, f, platform.ansi); });
}

ProbeResult RunScsiInquiry(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunPassThroughProbe(
      platform, handle, panel, MakeInquiryRequest<PassThroughBuffers>(), u"DeviceIoControl Error(Inc): ",
      u"SCSI pass-through Inq", {{{u"Vendor ID : "}, {u"Product ID : "}, {u"Product Rev: "}}},
      kInquiryStrings, 96,
      [&](auto data, const StringField& f) { return DecodeInquiryString(data, f, platform.ansi); });
}

bool QueryAtaPassThrough(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunAtaPassThrough(platform, handle, panel).outcome == ProbeResult::Outcome::Printed;
}
bool QueryScsiEnclosure(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunScsiEnclosure(platform, handle, panel).outcome == ProbeResult::Outcome::Printed;
}
bool QueryScsiInquiry(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  return RunScsiInquiry(platform, handle, panel).outcome == ProbeResult::Outcome::Printed;
}

}  // namespace tolvex
