#include "report/identity_requests.h"

#include <algorithm>

#include "protocol/nvme.h"
#include "protocol/scsi.h"
#include "protocol/sense.h"
#include "report/report.h"

namespace tolvex {

ScsiCommand StandardInquiry() {
  constexpr std::uint8_t kLength = 192;
  const auto cdb = scsi::StandardInquiryCdb(kLength);
  return {{cdb.begin(), cdb.end()}, kLength};
}

namespace {

// Whether the system refused a command for want of rights.
template <typename Result>
bool AccessDenied(const Result& result) {
  return !result.CallSucceeded() && result.systemError == ERROR_ACCESS_DENIED;
}

// The data of a command that completed, as far as the device sent it; none for anything else.
std::optional<AnswerBytes> SendInquiry(Drives& drives, DeviceHandle handle, const ScsiCommand& command,
                                       bool& accessDenied) {
  ScsiResult result = drives.Scsi(handle, command);
  accessDenied = accessDenied || AccessDenied(result);
  if (result.category != CommandCategory::Good || result.transferred == 0) return std::nullopt;
  result.data.resize(result.transferred);
  return std::move(result.data);
}

// One VPD page, and READ CAPACITY (16) with room for its whole parameter data.
// 255 bytes: what every VPD page the program reads fits in, and the most an old device or a USB
// bridge that reads only the low byte of the allocation length takes.
ScsiCommand VpdInquiry(std::uint8_t page) {
  constexpr std::uint8_t kLength = 255;
  const auto cdb = scsi::VpdInquiryCdb(page, kLength);
  return {{cdb.begin(), cdb.end()}, kLength};
}
ScsiCommand ReadCapacity16() {
  const auto cdb = scsi::ReadCapacity16Cdb(static_cast<std::uint32_t>(scsi::kReadCapacity16Size));
  return {{cdb.begin(), cdb.end()}, static_cast<std::uint32_t>(scsi::kReadCapacity16Size)};
}
ScsiCommand ReadCapacity10() {
  const auto cdb = scsi::ReadCapacity10Cdb();
  return {{cdb.begin(), cdb.end()}, static_cast<std::uint32_t>(scsi::kReadCapacity10Size)};
}

// Whether READ CAPACITY (16) failed as a command the path does not take: the device refused it as
// an illegal request, or the controller could not carry it (a host adapter that takes no 16-byte
// command aborts it). A device that is not ready, or a call the system refused, says nothing of
// the shorter command and is not asked it.
bool NotTaken(const ScsiResult& result) {
  if (result.category == CommandCategory::TransportError) return true;
  if (result.category != CommandCategory::Sense) return false;
  const auto codes = scsi::DecodeSense(result.sense);
  return codes && codes->senseKey == scsi::sense_key::kIllegalRequest;
}

std::optional<AnswerBytes> NvmeIdentify(Drives& drives, DeviceHandle handle, std::uint32_t cns, bool& accessDenied,
                                        std::optional<std::uint32_t>* namespaceId = nullptr) {
  NvmeAdminCommand command;
  command.opcode = nvme::kAdminIdentify;
  command.namespaceId = cns == nvme::kCnsController ? 0 : NvmeAdminCommand::kDriveNamespace;
  command.cdw[0] = cns;
  command.dataLength = nvme::kIdentifySize;
  NvmeResult result = drives.NvmeAdmin(handle, command);
  accessDenied = accessDenied || AccessDenied(result);
  if (result.category != CommandCategory::Good || result.data.size() < nvme::kIdentifySize) return std::nullopt;
  if (namespaceId != nullptr && result.namespaceId) *namespaceId = *result.namespaceId;
  return std::move(result.data);
}

// The probe's data when it printed its block.
std::optional<AnswerBytes> ProbeData(const ProbeResult& probe) {
  if (probe.outcome != ProbeResult::Outcome::Printed || probe.data.empty()) return std::nullopt;
  return probe.data;
}

void ReadScsiAnswers(Drives& storage, DeviceHandle handle, IdentityAnswers& answers) {
  if (!answers.inquiry) {
    answers.inquiry = SendInquiry(storage, handle, StandardInquiry(), answers.accessDenied);
  }
  if (auto supported = SendInquiry(storage, handle, VpdInquiry(scsi::page::kSupportedPages), answers.accessDenied)) {
    // Byte 1 repeats the page code; the page list starts at byte 4 and runs for the length in
    // bytes 2 and 3, as far as the answer holds it.
    const AnswerBytes& page = *supported;
    if (page.size() >= scsi::kVpdHeadSize && page[scsi::kVpdPageCode] == scsi::page::kSupportedPages) {
      const std::size_t length = (std::size_t{page[scsi::kVpdPageLength]} << 8) | page[scsi::kVpdPageLength + 1];
      const std::size_t end = std::min(page.size(), scsi::kVpdHeadSize + length);
      answers.vpdPages[scsi::page::kSupportedPages] = page;
      for (std::uint8_t wanted : kIdentityVpdPages) {
        if (std::find(page.begin() + scsi::kVpdHeadSize, page.begin() + static_cast<std::ptrdiff_t>(end), wanted) ==
            page.begin() + static_cast<std::ptrdiff_t>(end))
          continue;
        auto answer = SendInquiry(storage, handle, VpdInquiry(wanted), answers.accessDenied);
        if (answer && answer->size() >= scsi::kVpdHeadSize && (*answer)[scsi::kVpdPageCode] == wanted)
          answers.vpdPages[wanted] = std::move(*answer);
      }
    }
  }
  ScsiResult capacity = storage.Scsi(handle, ReadCapacity16());
  answers.accessDenied = answers.accessDenied || AccessDenied(capacity);
  if (capacity.category == CommandCategory::Good && capacity.transferred != 0) {
    capacity.data.resize(capacity.transferred);
    answers.readCapacity16 = std::move(capacity.data);
  } else if (NotTaken(capacity)) {
    answers.readCapacity10 = SendInquiry(storage, handle, ReadCapacity10(), answers.accessDenied);
  }
}

}  // namespace

IdentityAnswers ReadIdentityAnswers(const Platform& platform, DeviceHandle handle, const DriveReport& report) {
  IdentityAnswers answers;
  Drives& storage = platform.drives;
  answers.inquiry = ProbeData(report.inquiry);

  if (report.descriptorRead && report.busType == BusTypeNvme) {
    answers.inquiry.reset();
    answers.nvmeController = NvmeIdentify(storage, handle, nvme::kCnsController, answers.accessDenied);
    answers.nvmeNamespace =
        NvmeIdentify(storage, handle, nvme::kCnsNamespace, answers.accessDenied, &answers.nvmeNamespaceId);
    return answers;
  }
  ReadScsiAnswers(storage, handle, answers);
  return answers;
}

}  // namespace tolvex
