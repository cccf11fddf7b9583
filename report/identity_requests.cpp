#include "report/identity_requests.h"

#include <algorithm>

#include "platform/pass_through.h"
#include "platform/protocol_query.h"
#include "protocol/scsi.h"
#include "report/report.h"

namespace tolvex {

namespace {

std::optional<AnswerBytes> SendPassThroughRecord(StorageControl& storage, DeviceHandle handle,
                                                 PassThroughBuffers& b) {
  const std::uint32_t asked = b.spt.DataTransferLength;
  std::uint32_t bytesReturned = 0;
  if (!storage.DeviceIoControl(handle, IOCTL_SCSI_PASS_THROUGH, &b, b.spt.Length, &b, sizeof b, &bytesReturned))
    return std::nullopt;
  constexpr std::uint8_t kGood = 0;
  if (b.spt.ScsiStatus != kGood) return std::nullopt;
  // The count comes back in the record; never more than was asked, nor past what the call returned.
  const std::uint32_t dataStart = offsetof(PassThroughBuffers, DataBuffer);
  const std::uint32_t inAnswer = bytesReturned > dataStart ? bytesReturned - dataStart : 0;
  const std::uint32_t count = std::min({b.spt.DataTransferLength, asked, inAnswer});
  if (count == 0) return std::nullopt;
  return AnswerBytes(b.DataBuffer, b.DataBuffer + count);
}

std::optional<AnswerBytes> NvmeIdentify(StorageControl& storage, DeviceHandle handle, std::uint32_t cns,
                                        std::optional<std::uint32_t>* namespaceId = nullptr) {
  ProtocolQueryBuffer b = MakeNvmeIdentifyQuery(cns);
  std::uint32_t bytesReturned = 0;
  if (!storage.DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &b, sizeof b, &b, sizeof b, &bytesReturned))
    return std::nullopt;
  STORAGE_PROTOCOL_DATA_DESCRIPTOR answer{};
  if (bytesReturned < sizeof answer) return std::nullopt;
  RtlMoveMemory(&answer, &b, sizeof answer);
  const STORAGE_PROTOCOL_SPECIFIC_DATA& p = answer.ProtocolSpecificData;
  // The data must stand where it was asked for and be whole: a structure cut short says nothing
  // reliable of the fields past the cut.
  if (p.ProtocolDataOffset != sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) || p.ProtocolDataLength < kNvmeIdentifySize ||
      bytesReturned < sizeof b)
    return std::nullopt;
  if (namespaceId != nullptr && p.ProtocolDataRequestSubValue != 0) *namespaceId = p.ProtocolDataRequestSubValue;
  return AnswerBytes(b.Data, b.Data + kNvmeIdentifySize);
}

// The probe's data when it printed its block.
std::optional<AnswerBytes> ProbeData(const ProbeResult& probe) {
  if (probe.outcome != ProbeResult::Outcome::Printed || probe.data.empty()) return std::nullopt;
  return probe.data;
}

void ReadScsiAnswers(StorageControl& storage, DeviceHandle handle, IdentityAnswers& answers) {
  if (!answers.inquiry) {
    auto b = MakeInquiryRequest<PassThroughBuffers>();
    answers.inquiry = SendPassThroughRecord(storage, handle, b);
  }
  auto list = MakeVpdInquiryRequest<PassThroughBuffers>(scsi::page::kSupportedPages);
  if (auto supported = SendPassThroughRecord(storage, handle, list)) {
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
        auto request = MakeVpdInquiryRequest<PassThroughBuffers>(wanted);
        auto answer = SendPassThroughRecord(storage, handle, request);
        if (answer && answer->size() >= scsi::kVpdHeadSize && (*answer)[scsi::kVpdPageCode] == wanted)
          answers.vpdPages[wanted] = std::move(*answer);
      }
    }
  }
  auto capacity = MakeReadCapacity16Request<PassThroughBuffers>();
  answers.readCapacity16 = SendPassThroughRecord(storage, handle, capacity);
}

}  // namespace

IdentityAnswers ReadIdentityAnswers(const Platform& platform, DeviceHandle handle, const DriveReport& report) {
  IdentityAnswers answers;
  StorageControl& storage = platform.storage;
  answers.ataIdentify = ProbeData(report.ata);
  if (!answers.ataIdentify) answers.ataIdentify = ProbeData(report.enclosure);
  if (answers.ataIdentify && answers.ataIdentify->size() != 512) answers.ataIdentify.reset();
  answers.inquiry = ProbeData(report.inquiry);

  if (report.descriptorRead && report.busType == BusTypeNvme) {
    answers.nvmeController = NvmeIdentify(storage, handle, NVME_IDENTIFY_CNS_CONTROLLER);
    answers.nvmeNamespace =
        NvmeIdentify(storage, handle, NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE, &answers.nvmeNamespaceId);
    return answers;
  }
  ReadScsiAnswers(storage, handle, answers);
  return answers;
}

}  // namespace tolvex
