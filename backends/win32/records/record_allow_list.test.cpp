#include "backends/win32/records/record_allow_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "backends/win32/records/records.h"
#include "backends/win32/records/testing/request_tables.h"

namespace tolvex {
namespace {

using request_tables::NamedRequest;

bool Admits(const NamedRequest& r) {
  return IsReadingRequest(r.controlCode, r.input.empty() ? nullptr : r.input.data(),
                          static_cast<std::uint32_t>(r.input.size()));
}

TEST(RecordAllowList, RefusesEveryRequestThatIsNotAReadingOne) {
  for (const NamedRequest& r : request_tables::RefusedRequests()) EXPECT_FALSE(Admits(r)) << r.name;
}

TEST(RecordAllowList, AdmitsTheReadingRequests) {
  for (const NamedRequest& r : request_tables::AdmittedRequests()) EXPECT_TRUE(Admits(r)) << r.name;
}

TEST(RecordAllowList, AnInputTooShortToReadIsRefused) {
  // Each admitted request with input, cut by one byte below what the list has to read.
  for (const NamedRequest& r : request_tables::AdmittedRequests()) {
    if (r.input.empty()) continue;
    constexpr std::size_t kProtocol = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
    std::uint32_t dataType = 0;
    if (r.input.size() >= kProtocol + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue))
      std::memcpy(&dataType, r.input.data() + kProtocol + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType), 4);
    // A log page query is read whole; an Identify query up to its CNS.
    const std::size_t needed =
        r.controlCode == IOCTL_SCSI_PASS_THROUGH ? sizeof(SCSI_PASS_THROUGH)
        : r.controlCode == SMART_RCV_DRIVE_DATA || r.controlCode == SMART_SEND_DRIVE_COMMAND
            ? offsetof(SENDCMDINPARAMS, bBuffer)
        : r.input.size() <= sizeof(STORAGE_PROPERTY_QUERY) ? kProtocol
        : dataType == NVMeDataTypeLogPage ? kProtocol + sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA)
                                          : kProtocol + offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue);
    EXPECT_TRUE(IsReadingRequest(r.controlCode, r.input.data(), static_cast<std::uint32_t>(needed))) << r.name;
    EXPECT_FALSE(IsReadingRequest(r.controlCode, r.input.data(), static_cast<std::uint32_t>(needed - 1))) << r.name;
    EXPECT_FALSE(IsReadingRequest(r.controlCode, nullptr, 0)) << r.name;
  }
}

}  // namespace
}  // namespace tolvex
