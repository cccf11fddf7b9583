#include "platform/allow_list.h"

#include <gtest/gtest.h>

#include "platform/records.h"
#include "testing/request_tables.h"

namespace tolvex {
namespace {

using request_tables::NamedRequest;

bool Admits(const NamedRequest& r) {
  return IsReadingRequest(r.controlCode, r.input.empty() ? nullptr : r.input.data(),
                          static_cast<std::uint32_t>(r.input.size()));
}

TEST(AllowList, RefusesEveryRequestThatIsNotAReadingOne) {
  for (const NamedRequest& r : request_tables::RefusedRequests()) EXPECT_FALSE(Admits(r)) << r.name;
}

TEST(AllowList, AdmitsTheReadingRequests) {
  for (const NamedRequest& r : request_tables::AdmittedRequests()) EXPECT_TRUE(Admits(r)) << r.name;
}

TEST(AllowList, AnInputTooShortToReadIsRefused) {
  // Each admitted request with input, cut by one byte below what the list has to read.
  for (const NamedRequest& r : request_tables::AdmittedRequests()) {
    if (r.input.empty()) continue;
    std::size_t needed = r.controlCode == IOCTL_SCSI_PASS_THROUGH ? sizeof(SCSI_PASS_THROUGH)
                         : r.controlCode == SMART_RCV_DRIVE_DATA  ? offsetof(SENDCMDINPARAMS, bBuffer)
                         : r.input.size() > sizeof(STORAGE_PROPERTY_QUERY)
                             ? offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) +
                                   offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue)
                             : offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
    EXPECT_TRUE(IsReadingRequest(r.controlCode, r.input.data(), static_cast<std::uint32_t>(needed))) << r.name;
    EXPECT_FALSE(IsReadingRequest(r.controlCode, r.input.data(), static_cast<std::uint32_t>(needed - 1))) << r.name;
    EXPECT_FALSE(IsReadingRequest(r.controlCode, nullptr, 0)) << r.name;
  }
}

TEST(AllowList, ReadingCommandsByTheirBytes) {
  EXPECT_FALSE(IsReadingCommand({}));
  const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 0xC0, 0};
  EXPECT_TRUE(IsReadingCommand(inquiry));
  // Every operation code but the four the program reads with is refused, in any length.
  for (int op = 0; op < 256; ++op) {
    if (op == 0x12 || op == 0x9E || op == 0xA1 || op == 0x85) continue;
    std::uint8_t cdb[16] = {static_cast<std::uint8_t>(op)};
    for (std::size_t length : {6u, 10u, 12u, 16u})
      EXPECT_FALSE(IsReadingCommand(std::span<const std::uint8_t>(cdb, length))) << op << " " << length;
  }
}

}  // namespace
}  // namespace tolvex
