#include "identity/ata_identity.h"

#include <gtest/gtest.h>

#include <vector>

#include "identity/answers.test.h"
#include "protocol/ata.h"

namespace tolvex::identity {
namespace {

using testing::Identify;
using testing::SolidStateDrive;
using testing::SpinningDrive;

TEST(AtaIdentify, DecodesASolidStateDrive) {
  const AtaIdentity ata = DecodeAtaIdentify(SolidStateDrive().Span());
  EXPECT_EQ(ata.model, "Samsung SSD 860 EVO 500GB");
  EXPECT_EQ(ata.serial, "S3Z9NB0K123456A");
  EXPECT_EQ(ata.firmware, "RVT02B6Q");
  ASSERT_TRUE(ata.wwn);
  EXPECT_EQ(*ata.wwn, (WorldWideName{5, 0x002538, 0xE40123456}));
  EXPECT_EQ(ata.sectors28, 0x0FFFFFFFu);
  EXPECT_EQ(ata.sectors48, 976773168u);
  EXPECT_EQ(ata.CapacityBytes(), 500107862016u);
  EXPECT_EQ(ata.logicalSectorSize, 512u);
  EXPECT_EQ(ata.physicalSectorSize, 512u);
  EXPECT_EQ(ata.rotationRate, 1);
  EXPECT_EQ(ata.formFactor, 3);
  EXPECT_EQ(AtaVersionText(ata), "ACS-3 T13/2161-D revision 5");
  EXPECT_EQ(SataVersionName(*ata.sataVersion), "SATA 3.2");
  EXPECT_EQ(ata.sataSpeeds, 0x000E);
  EXPECT_EQ(ata.sataCurrentSpeed, 2);
  EXPECT_EQ(ata.smartSupported, true);
  EXPECT_EQ(ata.smartEnabled, true);
  EXPECT_EQ(ata.trimSupported, true);
  EXPECT_EQ(ata.trimDeterministic, true);
  EXPECT_EQ(ata.trimZeroed, true);
  ASSERT_TRUE(ata.security);
  EXPECT_TRUE(ata.security->supported && ata.security->frozen && !ata.security->enabled && !ata.security->locked);
  EXPECT_EQ(AtaSecurityText(*ata.security), "Disabled, frozen [SEC2]");
  EXPECT_EQ(ata.integrity, Integrity::Valid);
}

TEST(AtaIdentify, DecodesASpinningDriveWithLargePhysicalSectors) {
  const AtaIdentity ata = DecodeAtaIdentify(SpinningDrive().Span());
  EXPECT_EQ(*ata.wwn, (WorldWideName{5, 0x000C50, 0x0A1B2C3D4}));
  EXPECT_EQ(ata.sectors28, std::nullopt);
  EXPECT_EQ(ata.Sectors(), 7814037168u);
  EXPECT_EQ(ata.logicalSectorSize, 512u);
  EXPECT_EQ(ata.physicalSectorSize, 4096u);
  EXPECT_EQ(ata.alignmentSectors, 0);
  EXPECT_EQ(ata.rotationRate, 7200);
  EXPECT_EQ(AtaFormFactorName(*ata.formFactor), "3.5 inches");
  EXPECT_EQ(SataVersionName(*ata.sataVersion), "SATA 3.0");
  EXPECT_EQ(ata.sataCurrentSpeed, 3);
  EXPECT_EQ(ata.trimSupported, false);
  EXPECT_EQ(ata.trimDeterministic, std::nullopt);  // only said of a drive with TRIM
  EXPECT_EQ(ata.integrity, Integrity::NotSet);
}

TEST(AtaIdentify, AnswersThatSayNothingGiveNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> data;
  };
  const Identify full = SolidStateDrive();
  const std::vector<Case> cases{
      {"empty", {}},
      {"all zero", std::vector<std::uint8_t>(512, 0x00)},
      {"all ones", std::vector<std::uint8_t>(512, 0xFF)},
      {"cut before the strings", std::vector<std::uint8_t>(full.bytes.begin(), full.bytes.begin() + 19)},
  };
  for (const Case& c : cases) {
    const AtaIdentity ata = DecodeAtaIdentify(c.data);
    EXPECT_FALSE(ata.model || ata.serial || ata.firmware) << c.what;
    EXPECT_FALSE(ata.wwn || ata.Sectors() || ata.CapacityBytes() || ata.logicalSectorSize || ata.physicalSectorSize)
        << c.what;
    EXPECT_FALSE(ata.rotationRate || ata.formFactor || ata.majorVersion || ata.minorVersion || ata.sataVersion) << c.what;
    EXPECT_FALSE(ata.smartSupported || ata.smartEnabled || ata.trimSupported || ata.security) << c.what;
    EXPECT_EQ(ata.integrity, Integrity::NotSet) << c.what;
    EXPECT_FALSE(AtaVersionText(ata)) << c.what;
  }
}

TEST(AtaIdentify, AShortAnswerGivesWhatItHolds) {
  const Identify full = SolidStateDrive();
  // Up to word 99: the strings and the 28-bit count, but not the 48-bit one nor anything after.
  const AtaIdentity ata = DecodeAtaIdentify(std::span(full.bytes).first(200));
  EXPECT_EQ(ata.model, "Samsung SSD 860 EVO 500GB");
  EXPECT_EQ(ata.sectors28, 0x0FFFFFFFu);
  EXPECT_EQ(ata.sectors48, std::nullopt);
  EXPECT_EQ(ata.CapacityBytes(), 0x0FFFFFFFull * 512);
  EXPECT_EQ(ata.smartSupported, true);
  EXPECT_FALSE(ata.wwn || ata.rotationRate || ata.logicalSectorSize);
  EXPECT_EQ(ata.integrity, Integrity::NotSet);
  // A word cut in half is not read.
  EXPECT_EQ(DecodeAtaIdentify(std::span(full.bytes).first(121)).sectors28, std::nullopt);
  // The whole data but its last byte: no integrity check.
  EXPECT_EQ(DecodeAtaIdentify(std::span(full.bytes).first(511)).integrity, Integrity::NotSet);
}

TEST(AtaIdentify, VendorOddities) {
  struct Case {
    const char* what;
    std::size_t word;
    std::uint16_t value;
  };
  // Each on the solid state drive, one word changed.
  Identify base = SolidStateDrive();
  {
    Identify id = base;
    id.Words(100, {0, 0, 0, 0});  // 48-bit addresses claimed, no count
    EXPECT_EQ(DecodeAtaIdentify(id.Span()).Sectors(), 0x0FFFFFFFu);
  }
  {
    Identify id = base;
    id.Words(108, {0, 0, 0, 0});  // the name claimed, left blank
    EXPECT_EQ(DecodeAtaIdentify(id.Span()).wwn, std::nullopt);
  }
  {
    Identify id = base;
    id.Word(84, 0x4063).Word(87, 0x4063);  // a name in words 108-111 the drive does not claim
    EXPECT_EQ(DecodeAtaIdentify(id.Span()).wwn, std::nullopt);
  }
  {
    Identify id = base;
    id.Word(106, 0x5000).Words(117, {0, 0});  // a longer logical sector of no size
    const AtaIdentity ata = DecodeAtaIdentify(id.Span());
    EXPECT_FALSE(ata.logicalSectorSize || ata.physicalSectorSize);
    EXPECT_EQ(ata.CapacityBytes(), 500107862016u);  // counted in 512-byte sectors
  }
  {
    Identify id = base;
    id.Word(106, 0x5000).Words(117, {0x0800, 0});  // a 4096-byte logical sector
    EXPECT_EQ(DecodeAtaIdentify(id.Span()).CapacityBytes(), 976773168ull * 4096);
  }
  {
    Identify id = base;
    id.Word(76, 0xFFFF).Word(77, 0x0001);  // link words not filled
    const AtaIdentity ata = DecodeAtaIdentify(id.Span());
    EXPECT_FALSE(ata.sataSpeeds || ata.sataCurrentSpeed);
    EXPECT_TRUE(ata.sataVersion);
  }
  {
    Identify id = base;
    id.Word(83, 0x0400).Word(87, 0x0000);  // words 82-87 not valid
    const AtaIdentity ata = DecodeAtaIdentify(id.Span());
    EXPECT_FALSE(ata.smartSupported || ata.smartEnabled || ata.sectors48);
  }
  {
    Identify id = base;
    id.Word(222, 0x0020);  // a parallel transport
    EXPECT_EQ(DecodeAtaIdentify(id.Span()).sataVersion, std::nullopt);
  }
  {
    Identify id = base;
    id.Word(217, 0xFFFF).Word(168, 0xFFFF).Word(128, 0xFFFF).Word(169, 0xFFFF);
    const AtaIdentity ata = DecodeAtaIdentify(id.Span());
    EXPECT_FALSE(ata.rotationRate || ata.formFactor || ata.security || ata.trimSupported);
  }
  {
    Identify id = base;
    id.bytes[ata::kModel.offset] ^= 1;  // changed after the drive signed it
    EXPECT_EQ(DecodeAtaIdentify(id.Span()).integrity, Integrity::Invalid);
  }
}

TEST(AtaNames, Versions) {
  struct Case {
    std::uint16_t major, minor;
    std::optional<std::string> text;
  };
  for (const Case& c : std::vector<Case>{
           {0x07F0, 0x006D, "ACS-3 T13/2161-D revision 5"},
           {0x00F0, 0x0016, "ATA/ATAPI-7, ATA/ATAPI-5 published, ANSI NCITS 340-2000"},
           {0x01F0, 0x0000, "ATA8-ACS (minor revision not indicated)"},
           {0x03F0, 0x1234, "ACS-2 (unknown minor revision code: 0x1234)"},
           {0x0000, 0x0028, "Unknown(0x0000), ATA8-ACS T13/1699-D revision 6"},
           {0x0FF0, 0x011B, "ACS-4, ACS-3 T13/2161-D revision 4"},
           {0x0000, 0x0000, std::nullopt},
           {0xFFFF, 0xFFFF, std::nullopt},
       }) {
    const AtaIdentity ata = DecodeAtaIdentify(Identify().Words(80, {c.major, c.minor}).Span());
    EXPECT_EQ(AtaVersionText(ata), c.text) << std::hex << c.major << " " << c.minor;
  }
  EXPECT_EQ(SataVersionName(0x1001), "ATA8-AST");
  EXPECT_EQ(SataVersionName(0x17FF), "SATA 3.5");
  EXPECT_EQ(SataVersionName(0x1800), std::nullopt);
  EXPECT_EQ(SataVersionName(0x1000), std::nullopt);
  EXPECT_EQ(HighestSataSpeed(0x0006), 2u);
  EXPECT_EQ(AtaFormFactorName(5), "< 1.8 inches");
  EXPECT_EQ(AtaFormFactorName(0x0A), std::nullopt);
}

TEST(AtaNames, SecurityStates) {
  struct Case {
    std::uint16_t word;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0x0000, "Unavailable"},
                                         {0x0021, "Disabled, NOT FROZEN [SEC1]"},
                                         {0x0029, "Disabled, frozen [SEC2]"},
                                         {0x0007, "ENABLED, PW level HIGH, **LOCKED** [SEC4]"},
                                         {0x0103, "ENABLED, PW level MAX, not locked, not frozen [SEC5]"},
                                         {0x000B, "ENABLED, PW level HIGH, not locked, frozen [SEC6]"}}) {
    const AtaIdentity ata = DecodeAtaIdentify(Identify().Word(0, 0x0040).Word(128, c.word).Span());
    ASSERT_TRUE(ata.security);
    EXPECT_EQ(AtaSecurityText(*ata.security), c.text) << std::hex << c.word;
  }
}

}  // namespace
}  // namespace tolvex::identity
