#include "identity/facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "identity/answers.test.h"
#include "identity/ata_identity.h"

namespace tolvex::identity {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
std::optional<Sourced<T>> Value(const Sourced<T>* sourced) {
  if (sourced == nullptr) return std::nullopt;
  return *sourced;
}

DriveIdentity SataBehindTheKernel() {
  DriveIdentity drive;
  drive.ata = DecodeAtaIdentify(testing::SolidStateDrive().Span());  // WWN 5 002538 e40123456
  ScsiIdentity scsi;
  scsi.inquiry = ScsiInquiry{0, 0, false, 5, "ATA", "Samsung SSD 860", "2B6Q"};
  scsi.unitSerial = "S3Z9NB0K123456A";
  scsi.deviceIdentification = DeviceIdentification{{{0, 3, 1, {0x50, 0x02, 0x53, 0x8E, 0x40, 0x12, 0x34, 0x56}}}, {}, {}};
  scsi.capacity = ScsiCapacity{976773168, 512, 512, false, false, 0};
  drive.scsi = scsi;
  return drive;
}

// A LUN behind a USB bridge: its own unit serial, the bridge's in the descriptor.
DriveIdentity UsbLun() {
  DriveIdentity drive;
  ScsiIdentity scsi;
  scsi.inquiry = ScsiInquiry{0, 0, false, 6, "KAPPA", "UAS Fixed Kappa", "K1.7"};
  scsi.unitSerial = "UAS-LUN0-KAPPA";
  scsi.capacity = ScsiCapacity{2097152, 512, 512, false, false, 0};
  drive.scsi = scsi;
  return drive;
}

DriveIdentity Nvme(std::size_t namespaces) {
  DriveIdentity drive;
  drive.nvme = NvmeController{0x144D, 0x144D, "S4EWNX0R123456", "Samsung SSD 970 EVO Plus 500GB", "2B2QEXM7",
                              0x002538, 6, 0x00010300, 1, 500107862016, 0};
  // The SCSI translation's INQUIRY: its product cut to 16 characters.
  drive.scsi = ScsiIdentity{};
  drive.scsi->inquiry = ScsiInquiry{0, 0, false, 6, "NVMe", "Samsung SSD 970 ", "2B2Q"};
  for (std::size_t i = 0; i < namespaces; ++i) {
    NvmeNamespace ns;
    ns.id = static_cast<std::uint32_t>(i + 1);
    ns.size = ns.capacity = 976773168;
    ns.formattedLbaSize = 512;
    ns.eui64 = std::array<std::uint8_t, 8>{0x00, 0x25, 0x38, 0x5B, 0x91, 0x23, 0x45, static_cast<std::uint8_t>(0x67 + i)};
    drive.namespaces.push_back(ns);
  }
  return drive;
}

SystemLayers Descriptor(std::optional<std::string> vendor, std::optional<std::string> product,
                        std::optional<std::string> revision, std::optional<std::string> serial) {
  SystemLayers system;
  system.vendor = std::move(vendor);
  system.product = std::move(product);
  system.revision = std::move(revision);
  system.serial = std::move(serial);
  return system;
}

using S = Source;
using Str = std::optional<Sourced<std::string>>;

// The strings, for each shape of drive: the fact (Best) and the drive's own answer (Own).
TEST(ChooseFacts, StringsTakeIdentifyThenTheDescriptorThenTheDrivesOtherAnswers) {
  struct Case {
    const char* name;
    DriveIdentity drive;
    SystemLayers system;
    Str vendor, model, ownModel, serial, ownSerial, firmware;
  };
  const Case cases[] = {
      // IDENTIFY names an ATA drive whole; INQUIRY gives the vendor the descriptor lacks.
      {"SATA through the kernel's translation", SataBehindTheKernel(),
       Descriptor(std::nullopt, "Samsung SSD 860 EVO 500GB", "RVT0", "S3Z9NB0K123456A"),
       Sourced<std::string>{S::Inquiry, "ATA"}, Sourced<std::string>{S::AtaIdentify, "Samsung SSD 860 EVO 500GB"},
       Sourced<std::string>{S::AtaIdentify, "Samsung SSD 860 EVO 500GB"},
       Sourced<std::string>{S::AtaIdentify, "S3Z9NB0K123456A"}, Sourced<std::string>{S::AtaIdentify, "S3Z9NB0K123456A"},
       Sourced<std::string>{S::AtaIdentify, "RVT02B6Q"}},
      // The bridge's serial is the drive's serial; the LUN's own is the drive's own answer.
      {"USB LUN", UsbLun(), Descriptor("KAPPA", "UAS Fixed Kappa", "K1.7", "UAS-KAPPA-17"),
       Sourced<std::string>{S::Descriptor, "KAPPA"}, Sourced<std::string>{S::Descriptor, "UAS Fixed Kappa"},
       Sourced<std::string>{S::Inquiry, "UAS Fixed Kappa"}, Sourced<std::string>{S::Descriptor, "UAS-KAPPA-17"},
       Sourced<std::string>{S::Inquiry, "UAS-LUN0-KAPPA"}, Sourced<std::string>{S::Descriptor, "K1.7"}},
      // NVMe: the system's name first, Identify's whole strings before the translation's cut ones.
      {"NVMe", Nvme(1), Descriptor("NVMe", "Samsung SSD 970 EVO Plus 500GB", std::nullopt, "S4EWNX0R123456"),
       Sourced<std::string>{S::Descriptor, "NVMe"}, Sourced<std::string>{S::Descriptor, "Samsung SSD 970 EVO Plus 500GB"},
       Sourced<std::string>{S::NvmeIdentify, "Samsung SSD 970 EVO Plus 500GB"},
       Sourced<std::string>{S::Descriptor, "S4EWNX0R123456"}, Sourced<std::string>{S::NvmeIdentify, "S4EWNX0R123456"},
       Sourced<std::string>{S::NvmeIdentify, "2B2QEXM7"}},
      // Padding is no value: a descriptor of blanks and zero bytes leaves each fact to the next layer.
      {"padded descriptor", UsbLun(),
       Descriptor(std::string("  \0", 3), "   ", std::string("\0\0", 2), std::string(" UAS-KAPPA-17\0 ", 15)),
       Sourced<std::string>{S::Inquiry, "KAPPA"}, Sourced<std::string>{S::Inquiry, "UAS Fixed Kappa"},
       Sourced<std::string>{S::Inquiry, "UAS Fixed Kappa"}, Sourced<std::string>{S::Descriptor, "UAS-KAPPA-17"},
       Sourced<std::string>{S::Inquiry, "UAS-LUN0-KAPPA"}, Sourced<std::string>{S::Inquiry, "K1.7"}},
      // The system alone: the descriptor's strings are the facts, and the drive gave none of its own.
      {"descriptor alone", DriveIdentity{}, Descriptor(std::nullopt, "QEMU!", std::nullopt, "0xdeadbeef"),
       std::nullopt, Sourced<std::string>{S::Descriptor, "QEMU!"}, std::nullopt,
       Sourced<std::string>{S::Descriptor, "0xdeadbeef"}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LayeredFacts facts = ChooseFacts(c.drive, c.system);
    EXPECT_EQ(Value(facts.vendor.Best()), c.vendor);
    EXPECT_EQ(Value(facts.model.Best()), c.model);
    EXPECT_EQ(Value(facts.model.Own()), c.ownModel);
    EXPECT_EQ(Value(facts.serial.Best()), c.serial);
    EXPECT_EQ(Value(facts.serial.Own()), c.ownSerial);
    EXPECT_EQ(Value(facts.firmware.Best()), c.firmware);
  }
}

TEST(ChooseFacts, NamesCapacitiesAndSizes) {
  // IDENTIFY's world wide name and capacity before the translation's page 0x83 and READ CAPACITY.
  const LayeredFacts sata = ChooseFacts(SataBehindTheKernel());
  ASSERT_EQ(sata.wwn.Layers().size(), 2u);
  EXPECT_EQ(Value(sata.wwn.Best()), (Sourced<Bytes>{S::AtaIdentify, {0x50, 0x02, 0x53, 0x8E, 0x40, 0x12, 0x34, 0x56}}));
  EXPECT_EQ(sata.wwn.Layers()[1].source, S::Inquiry);
  EXPECT_EQ(Value(sata.capacity.Best()), (Sourced<Capacity>{S::AtaIdentify, {976773168, 500107862016}}));

  // NVMe: the first namespace's EUI-64; its size is the drive's only where it is the only one.
  const LayeredFacts one = ChooseFacts(Nvme(1));
  EXPECT_EQ(Value(one.wwn.Best()), (Sourced<Bytes>{S::NvmeIdentify, {0x00, 0x25, 0x38, 0x5B, 0x91, 0x23, 0x45, 0x67}}));
  EXPECT_EQ(Value(one.capacity.Best()), (Sourced<Capacity>{S::NvmeIdentify, {976773168, 500107862016}}));
  const LayeredFacts two = ChooseFacts(Nvme(2));
  EXPECT_EQ(Value(two.wwn.Best())->value.back(), 0x67);
  EXPECT_EQ(two.capacity.Best(), nullptr);

  // SCSI: the logical unit's binary name; one written in text is none.
  DriveIdentity scsi = UsbLun();
  const Designator naa16{0, 3, 1, {0x60, 0x01, 0x40, 0x5F, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}};
  scsi.scsi->deviceIdentification = DeviceIdentification{{naa16}, {}, {}};
  EXPECT_EQ(ChooseFacts(scsi).wwn.Best()->value.size(), 16u);
  EXPECT_EQ(Value(ChooseFacts(scsi).capacity.Best()), (Sourced<Capacity>{S::Inquiry, {2097152, 1073741824}}));
  scsi.scsi->deviceIdentification->logicalUnit[0].codeSet = 2;  // ASCII
  EXPECT_EQ(ChooseFacts(scsi).wwn.Best(), nullptr);

  // The system's own size before the geometry's, which counts whole cylinders.
  SystemLayers system;
  system.geometryBytes = 1069286400;
  EXPECT_EQ(Value(ChooseFacts({}, system).size.Best()), (Sourced<std::uint64_t>{S::Geometry, 1069286400}));
  system.sizeBytes = 1073741824;
  EXPECT_EQ(Value(ChooseFacts({}, system).size.Best()), (Sourced<std::uint64_t>{S::System, 1073741824}));
  // Nothing reports anything: every fact is absent.
  const LayeredFacts none = ChooseFacts({});
  EXPECT_TRUE(none.vendor.Layers().empty() && none.model.Layers().empty() && none.serial.Layers().empty() &&
              none.firmware.Layers().empty() && none.wwn.Layers().empty() && none.capacity.Layers().empty() &&
              none.size.Layers().empty());
}

}  // namespace
}  // namespace tolvex::identity
