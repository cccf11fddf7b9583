#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "protocol/ata.h"
#include "protocol/field.h"
#include "protocol/nvme_log.h"
#include "protocol/sat.h"
#include "protocol/scsi.h"
#include "protocol/scsi_log.h"
#include "protocol/sense.h"

namespace tolvex {
namespace {

template <std::size_t N>
std::vector<std::uint8_t> Bytes(const std::array<std::uint8_t, N>& cdb) {
  return {cdb.begin(), cdb.end()};
}

TEST(Wire, ReadsStopAtTheEndOfTheSpan) {
  const std::vector<std::uint8_t> data{0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(wire::Little(data, 0, 4), 0x04030201u);
  EXPECT_EQ(wire::Big(data, 1, 3), 0x020304u);
  EXPECT_EQ(wire::Little(data, 3, 2), std::nullopt);
  EXPECT_EQ(wire::Big(data, 5, 0), std::nullopt);
  // An offset near the top of the range must not wrap round into the span.
  EXPECT_EQ(wire::Little(data, std::numeric_limits<std::size_t>::max(), 2), std::nullopt);
  EXPECT_FALSE(wire::Cut(data, 2, std::numeric_limits<std::size_t>::max()).has_value());
  EXPECT_THROW(FieldBytes(data, {"far", std::numeric_limits<std::size_t>::max(), 2}), std::out_of_range);
  EXPECT_EQ(FieldBytes(data, {"all", 0, 4}).size(), 4u);
}

TEST(Wire, SwapsEachWordAndLeavesALoneLastByte) {
  std::string text = "bAdCe";
  wire::SwapBytePairs(text);
  EXPECT_EQ(text, "AbCde");
  std::string shifted = "xbAdC";
  wire::SwapBytePairs(shifted, 1);
  EXPECT_EQ(shifted, "xAbCd");
}

TEST(Ata, IntegrityChecksumMakesTheSumZero) {
  std::array<std::uint8_t, ata::kIdentifySize> identify{};
  identify[0] = 0x40;
  identify[100] = 0xFF;
  identify[ata::kSignatureByte] = ata::kIntegritySignature;
  identify[ata::kChecksumByte] = ata::IntegrityChecksum(identify);
  unsigned sum = 0;
  for (std::uint8_t b : identify) sum += b;
  EXPECT_EQ(sum % 256, 0u);
  identify.fill(0);
  EXPECT_EQ(ata::IntegrityChecksum(identify), 0);
}

TEST(Scsi, CommandBlocks) {
  EXPECT_EQ(Bytes(scsi::StandardInquiryCdb(192)), (std::vector<std::uint8_t>{0x12, 0, 0, 0, 192, 0}));
  EXPECT_EQ(Bytes(scsi::VpdInquiryCdb(scsi::page::kDeviceIdentification, 0x1234)),
            (std::vector<std::uint8_t>{0x12, 0x01, 0x83, 0x12, 0x34, 0}));
  EXPECT_EQ(Bytes(scsi::ReadCapacity16Cdb(32)),
            (std::vector<std::uint8_t>{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}));
}

TEST(Sat, IdentifyDeviceInBothForms) {
  EXPECT_EQ(Bytes(sat::PioDataIn12(sat::IdentifyDevice())),
            (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(Bytes(sat::PioDataIn16(sat::IdentifyDevice())),
            (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0}));
}

TEST(Sat, EachRegisterHasItsOwnByte) {
  const sat::TaskFile r{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  EXPECT_EQ(Bytes(sat::PioDataIn12(r)),
            (std::vector<std::uint8_t>{0xA1, 0x08, 0x0E, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0, 0}));
  EXPECT_EQ(Bytes(sat::PioDataIn16(r)),
            (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0x11, 0, 0x22, 0, 0x33, 0, 0x44, 0, 0x55,
                                       0x66, 0x77, 0}));
}

// The health commands: each register of a 48-bit command beside its earlier byte, the non-data
// form asking for the registers back.
TEST(Sat, HealthCommandForms) {
  EXPECT_EQ(Bytes(sat::PioDataIn16Extended({0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, {0x81, 0x82, 0x83, 0x84, 0x85})),
            (std::vector<std::uint8_t>{0x85, 0x09, 0x0E, 0x81, 0x11, 0x82, 0x22, 0x83, 0x33, 0x84, 0x44, 0x85, 0x55,
                                       0x66, 0x77, 0}));
  EXPECT_EQ(Bytes(sat::NonData12(sat::CheckPowerMode())),
            (std::vector<std::uint8_t>{0xA1, 0x06, 0x20, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0, 0}));
  EXPECT_EQ(Bytes(sat::NonData16(sat::SmartReturnStatus())),
            (std::vector<std::uint8_t>{0x85, 0x06, 0x20, 0, 0xDA, 0, 0, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}));
  EXPECT_EQ(Bytes(sat::PioDataIn16(sat::SmartReadData())),
            (std::vector<std::uint8_t>{0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}));
  EXPECT_EQ(Bytes(sat::PioDataIn16Extended(sat::ReadLogExt(0x04, 0x01), {})),
            (std::vector<std::uint8_t>{0x85, 0x09, 0x0E, 0, 0, 0, 1, 0, 0x04, 0, 0x01, 0, 0, 0xA0, 0x2F, 0}));
  EXPECT_EQ(sat::ProtocolOf(0x09), sat::kProtocolPioDataIn);
}

TEST(Scsi, HealthCommandBlocks) {
  EXPECT_EQ(Bytes(scsi::LogSenseCdb(scsi::log_page::kTemperature, 0x0123)),
            (std::vector<std::uint8_t>{0x4D, 0, 0x4D, 0, 0, 0, 0, 0x01, 0x23, 0}));
  EXPECT_EQ(Bytes(scsi::RequestSenseCdb(false, 18)), (std::vector<std::uint8_t>{0x03, 0, 0, 0, 18, 0}));
  EXPECT_EQ(Bytes(scsi::RequestSenseCdb(true, 252)), (std::vector<std::uint8_t>{0x03, 1, 0, 0, 252, 0}));
}

// The names the failure words give a sense code: the key by its four bits, a listed pair only once
// (a second entry would never be reached), an unlisted pair none.
TEST(Scsi, SenseCodesHaveOneNameEach) {
  EXPECT_EQ(scsi::SenseKeyName(scsi::sense_key::kIllegalRequest), "ILLEGAL REQUEST");
  EXPECT_EQ(scsi::SenseKeyName(0xF2), "NOT READY");
  EXPECT_EQ(scsi::AdditionalSenseName(scsi::kAscMediumNotPresent, 0), "MEDIUM NOT PRESENT");
  EXPECT_EQ(scsi::AdditionalSenseName(0x20, 0x01), "");
  const auto& names = scsi::kAdditionalSenseNames;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_FALSE(names[i].name.empty());
    for (std::size_t j = i + 1; j < std::size(names); ++j)
      EXPECT_FALSE(names[i].asc == names[j].asc && names[i].ascq == names[j].ascq) << names[j].name;
  }
}

// The dwords less one, and RAE (bit 15) set in every read.
TEST(Nvme, GetLogPageCountsDwordsLessOneAndRetainsTheEvent) {
  EXPECT_EQ(nvme::GetLogPageDword10(nvme::kLogSmartHealth, nvme::kSmartHealthSize), 0x007F8002u);
  EXPECT_EQ(nvme::GetLogPageDword10(0x01, 64), 0x000F8001u);
  EXPECT_EQ(nvme::GetLogPageDword10(0x02, 4), 0x00008002u);
}

}  // namespace
}  // namespace tolvex
