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
#include "protocol/sense.test.h"

namespace tolvex {
namespace {

using scsi::sense_test::DescriptorSense;
using scsi::sense_test::FixedSense;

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

using Sense = std::vector<std::uint8_t>;

TEST(Sense, CodesOfBothFormatsAndShortSense) {
  const auto fixed = scsi::DecodeSense(FixedSense(0x05, 0x24, 0x00));
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->descriptorFormat);
  EXPECT_EQ(fixed->senseKey, 0x05);
  EXPECT_EQ(fixed->asc, 0x24);
  // The VALID bit and the flags beside the key are not part of the codes.
  Sense flagged = FixedSense(0x05, 0x24, 0x00, 0xF0);
  flagged[2] |= 0xE0;
  EXPECT_EQ(scsi::DecodeSense(flagged)->senseKey, 0x05);
  // A device that stops after the key, or whose additional length leaves out the codes.
  const Sense headOnly{0x70, 0, 0x02, 0, 0, 0, 0, 0};
  EXPECT_EQ(scsi::DecodeSense(headOnly)->senseKey, 0x02);
  EXPECT_EQ(scsi::DecodeSense(headOnly)->asc, 0);
  Sense lengthShort = FixedSense(0x02, 0x04, 0x01);
  lengthShort[7] = 4;
  EXPECT_EQ(scsi::DecodeSense(lengthShort)->asc, 0);
  EXPECT_FALSE(scsi::DecodeSense(Sense{0x70, 0}));
  EXPECT_FALSE(scsi::DecodeSense(Sense{0x72, 0x01, 0x00}));
  EXPECT_EQ(scsi::DecodeSense(Sense{0x73, 0x01, 0x00, 0x1D})->deferred, true);
}

// The registers RETURN STATUS and CHECK POWER MODE answer in, as the translation returns them.
TEST(Sense, AtaRegistersOfBothFormats) {
  const Sense information{0x00, 0x0A, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // a descriptor to step over
  Sense status{0x09, 0x0C, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x4F, 0x00, 0xC2, 0xA0, 0x50};
  Sense both = information;
  both.insert(both.end(), status.begin(), status.end());
  const auto descriptor = scsi::DecodeAtaReturnedRegisters(DescriptorSense(0x01, 0x00, 0x1D, both));
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->count, 0xFF);
  EXPECT_EQ(descriptor->status, 0x50);
  EXPECT_EQ(descriptor->device, 0xA0);
  EXPECT_FALSE(descriptor->extended);
  EXPECT_EQ(descriptor->lbaMid, 0x4F);  // RETURN STATUS: not exceeded
  EXPECT_EQ(descriptor->lbaHigh, 0xC2);

  Sense fixed = FixedSense(0x01, 0x00, 0x1D, 0xF0);
  fixed[3] = 0x00;   // error
  fixed[4] = 0x50;   // status
  fixed[5] = 0xA0;   // device
  fixed[6] = 0x00;   // count: standby
  fixed[8] = 0x80;   // EXTEND
  fixed[10] = 0xF4;  // LBA mid
  fixed[11] = 0x2C;  // LBA high
  const auto fromFixed = scsi::DecodeAtaReturnedRegisters(fixed);
  ASSERT_TRUE(fromFixed);
  EXPECT_TRUE(fromFixed->extended);
  EXPECT_EQ(fromFixed->lbaMid, 0xF4);  // RETURN STATUS: threshold exceeded
  EXPECT_EQ(fromFixed->lbaHigh, 0x2C);
  EXPECT_EQ(fromFixed->count, 0x00);  // CHECK POWER MODE: standby

  // Sense without the registers, or with a descriptor cut short, says nothing of them.
  EXPECT_FALSE(scsi::DecodeAtaReturnedRegisters(FixedSense(0x05, 0x20, 0x00)));
  EXPECT_FALSE(scsi::DecodeAtaReturnedRegisters(DescriptorSense(0x01, 0x00, 0x1D, information)));
  Sense cut = DescriptorSense(0x01, 0x00, 0x1D, status);
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(scsi::DecodeAtaReturnedRegisters(cut));
  Sense lying = DescriptorSense(0x01, 0x00, 0x1D, status);
  lying[9] = 0x40;  // a descriptor longer than the sense
  EXPECT_FALSE(scsi::DecodeAtaReturnedRegisters(lying));
}

// The dwords less one, and RAE (bit 15) set in every read.
TEST(Nvme, GetLogPageCountsDwordsLessOneAndRetainsTheEvent) {
  EXPECT_EQ(nvme::GetLogPageDword10(nvme::kLogSmartHealth, nvme::kSmartHealthSize), 0x007F8002u);
  EXPECT_EQ(nvme::GetLogPageDword10(0x01, 64), 0x000F8001u);
  EXPECT_EQ(nvme::GetLogPageDword10(0x02, 4), 0x00008002u);
}

}  // namespace
}  // namespace tolvex
