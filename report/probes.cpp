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

ProbeResult RunScsiEnclosure(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  ProbeResult result;
  auto b = MakeAtaIdentifyRequest<PassThroughBuffers>();
  const auto sent = SendPassThrough(platform.storage, handle, b);
  if (!sent.accepted) {
    panel.AppendOutputLine(u"DeviceIoControl Error(Pt): " + HexCode(sent.code));
    result.outcome = ProbeResult::Outcome::Error;
    result.errorCode = sent.code;
    return result;
  }
  std::uint8_t identify[512];
  RtlMoveMemory(identify, b.DataBuffer, sizeof identify);
  PrintBlock(Heading(u"SCSI pass-through (Enclosure)"),
             {{{u"Product ID : "}, {u"Serial Number : "}, {u"Product Rev : "}}}, kIdentifyStrings, identify,
             [&](auto data, const StringField& f) { return DecodeIdentifyString(data, f, platform.ansi); },
             panel, result);
  return result;
}

ProbeResult RunScsiInquiry(const Platform& platform, DeviceHandle handle, OutputPanel& panel) {
  ProbeResult result;
  auto b = MakeInquiryRequest<PassThroughBuffers>();
  const auto sent = SendPassThrough(platform.storage, handle, b);
  if (!sent.accepted) {
    panel.AppendOutputLine(u"DeviceIoControl Error(Inc): " + HexCode(sent.code));
    result.outcome = ProbeResult::Outcome::Error;
    result.errorCode = sent.code;
    return result;
  }
  std::uint8_t inquiry[96];
  RtlMoveMemory(inquiry, b.DataBuffer, sizeof inquiry);
  PrintBlock(Heading(u"SCSI pass-through Inq"), {{{u"Vendor ID : "}, {u"Product ID : "}, {u"Product Rev: "}}},
             kInquiryStrings, inquiry,
             [&](auto data, const StringField& f) { return DecodeInquiryString(data, f, platform.ansi); },
             panel, result);
  return result;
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
