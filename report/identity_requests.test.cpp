#include "report/identity_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <variant>

#include "report/report.h"
#include "testing/test_rig.h"

namespace tolvex {
namespace {

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i);
  return data;
}

class IdentityRequests : public ::testing::Test, protected TestRig {
 protected:
  DriveReport Report(int index, bool identity = true) {
    storage.ClearRecords();
    return ReportDrive(platform, index, view, ReportOptions{identity});
  }

  // The SCSI commands the drives received, as CDB bytes, each asked with the time it may take.
  std::vector<Bytes> ScsiCdbs() const {
    std::vector<Bytes> cdbs;
    for (const auto& sent : storage.Commands()) {
      const auto* scsi = std::get_if<ScsiCommand>(&sent.command);
      if (scsi == nullptr) continue;
      cdbs.push_back(scsi->cdb);
      EXPECT_EQ(scsi->timeoutSeconds, 2u);
    }
    return cdbs;
  }
  std::size_t ScsiCount() const { return storage.RequestCount(SimulatedDrives::Call::Scsi); }

  static sim::Drive NvmeDrive() {
    sim::Drive drive;
    drive.geometry = sim::GeometryAnswer(sim::Geometry(10, 255, 63, 512));
    drive.descriptor = sim::Descriptor(BusTypeNvme, false, std::nullopt, "NVMe Disk", "1.0", "NV01");
    drive.deviceNumber = 0;
    return drive;
  }
};

TEST_F(IdentityRequests, NoneAreSentUnlessAsked) {
  storage.SetDrive(0, sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512)));
  const DriveReport report = Report(0, false);
  EXPECT_FALSE(report.identity.has_value());
  // The report's own requests only: two pass-through probes, one descriptor query.
  EXPECT_EQ(ScsiCount(), 2u);
  EXPECT_EQ(storage.RequestCount(SimulatedDrives::Call::Descriptor), 1u);
}

TEST_F(IdentityRequests, ScsiDriveGetsThePagesItListsAndReadCapacity) {
  auto drive = sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
  // Lists 0x80, 0x83 and 0x89 (which the program does not read), not 0xB1 or 0xB2.
  sim::VpdPage(drive, 0x00, {0x00, 0x80, 0x83, 0x89});
  sim::VpdPage(drive, 0x80, {'S', 'N', '1'});
  sim::VpdPage(drive, 0x83, {0x01, 0x03, 0x00, 0x08, 0x50, 0, 0x0c, 0x50, 1, 2, 3, 4});
  sim::VpdPage(drive, 0xB1, {0x00, 0x01});
  sim::Answer(drive, sim::ReadCapacity16(), Pattern(32, 1));
  storage.SetDrive(0, drive);

  const DriveReport report = Report(0);
  ASSERT_TRUE(report.identity.has_value());
  const IdentityAnswers& a = *report.identity;
  const std::vector<Bytes> cdbs = ScsiCdbs();
  // The probes' two, then page 0x00, the two listed pages, READ CAPACITY (16).
  ASSERT_EQ(cdbs.size(), 6u);
  EXPECT_EQ(cdbs[2], (Bytes{0x12, 0x01, 0x00, 0x00, 0xFF, 0x00}));
  EXPECT_EQ(cdbs[3], (Bytes{0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}));
  EXPECT_EQ(cdbs[4], (Bytes{0x12, 0x01, 0x83, 0x00, 0xFF, 0x00}));
  EXPECT_EQ(cdbs[5], (Bytes{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}));
  // Each asks for the length its CDB names.
  std::vector<std::uint32_t> lengths;
  for (const auto& sent : storage.Commands())
    if (const auto* scsi = std::get_if<ScsiCommand>(&sent.command)) lengths.push_back(scsi->dataInLength);
  EXPECT_EQ(lengths, (std::vector<std::uint32_t>{512, 192, 255, 255, 255, 32}));

  ASSERT_TRUE(a.inquiry.has_value());
  EXPECT_EQ(a.inquiry->size(), 96u);  // the probe's data area, not asked again
  EXPECT_EQ(a.vpdPages.size(), 3u);
  EXPECT_EQ(a.vpdPages.at(0x80), sim::VpdPageData(0x80, {'S', 'N', '1'}));
  EXPECT_FALSE(a.vpdPages.contains(0xB1));
  EXPECT_EQ(a.readCapacity16, Pattern(32, 1));
  EXPECT_FALSE(a.nvmeController.has_value());
  // Nothing of this reached the report's lines.
  EXPECT_EQ(view.outputLines.size(), 17u);
}

TEST_F(IdentityRequests, RefusedShortAndMislabelledAnswersGiveNothing) {
  auto drive = sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
  sim::Forget(drive, sim::SmartIdentify());
  sim::VpdPage(drive, 0x00, {0x00, 0x80, 0x83, 0xB1, 0xB2});
  sim::Answer(drive, sim::VpdInquiry(0x80), sim::VpdPageData(0x83, {'X'}));  // the wrong page
  sim::Answer(drive, sim::VpdInquiry(0x83), Bytes{0x00, 0x83});              // shorter than a head
  sim::Fail(drive, sim::VpdInquiry(0xB1), ERROR_IO_DEVICE);
  ScsiResult checkCondition = sim::CheckCondition();
  checkCondition.data = sim::VpdPageData(0xB2, {0, 0, 0, 0});
  checkCondition.transferred = static_cast<std::uint32_t>(checkCondition.data.size());
  sim::Answer(drive, sim::VpdInquiry(0xB2), checkCondition);
  sim::Answer(drive, sim::ReadCapacity16(), Bytes{});  // no data at all
  storage.SetDrive(0, drive);

  const IdentityAnswers a = *Report(0).identity;
  EXPECT_EQ(a.vpdPages.size(), 1u);
  EXPECT_FALSE(a.readCapacity16.has_value());
}

TEST_F(IdentityRequests, AnswersAreCutToTheCountTransferred) {
  auto drive = sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
  // A page list whose length claims more than was sent: only the bytes present are searched.
  sim::Answer(drive, sim::VpdInquiry(0x00), Bytes{0x00, 0x00, 0x00, 0x40, 0x00, 0x80});
  sim::VpdPage(drive, 0x80, {'A'});
  sim::VpdPage(drive, 0x83, {'B'});
  sim::Answer(drive, sim::ReadCapacity16(), Pattern(12, 7));  // short parameter data
  storage.SetDrive(0, drive);

  const IdentityAnswers a = *Report(0).identity;
  EXPECT_EQ(a.vpdPages.at(0x00).size(), 6u);
  EXPECT_TRUE(a.vpdPages.contains(0x80));
  EXPECT_FALSE(a.vpdPages.contains(0x83));
  EXPECT_EQ(a.readCapacity16, Pattern(12, 7));
}

TEST_F(IdentityRequests, UsbDriveWithoutTheInquiryProbeIsAskedForItHere) {
  auto drive = sim::UsbDrive(false, "Vend", "Prod", "1.00", "SER", sim::Geometry(10, 255, 63, 512));
  storage.SetDrive(0, drive);
  const IdentityAnswers a = *Report(0).identity;
  ASSERT_TRUE(a.inquiry.has_value());
  EXPECT_EQ(*a.inquiry, sim::InquiryData("Vend", "Prod", "1.00"));
  const std::vector<Bytes> cdbs = ScsiCdbs();
  ASSERT_GE(cdbs.size(), 2u);
  EXPECT_EQ(cdbs[1], (Bytes{0x12, 0, 0, 0, 192, 0}));  // the probe's standard INQUIRY
}

TEST_F(IdentityRequests, NvmeDriveGetsTheTwoIdentifyQueriesAndNoScsiRequest) {
  sim::Drive drive = NvmeDrive();
  sim::Answer(drive, sim::NvmeIdentify(1), Pattern(4096, 3));
  sim::Answer(drive, sim::NvmeIdentify(0), Pattern(4096, 9));
  storage.SetDrive(0, drive);

  const std::size_t probes = [&] {
    Report(0, false);
    return ScsiCount();
  }();
  const IdentityAnswers a = *Report(0).identity;
  EXPECT_EQ(ScsiCount(), probes);
  EXPECT_EQ(a.nvmeController, Pattern(4096, 3));
  EXPECT_EQ(a.nvmeNamespace, Pattern(4096, 9));

  // The controller's structure, then the drive's namespace's, each of the whole 4096 bytes.
  std::vector<NvmeAdminCommand> sent;
  for (const auto& c : storage.Commands())
    if (const auto* nvme = std::get_if<NvmeAdminCommand>(&c.command)) sent.push_back(*nvme);
  ASSERT_EQ(sent.size(), 2u);
  const std::uint32_t cns[2] = {1, 0};
  const std::uint32_t namespaceIds[2] = {0, NvmeAdminCommand::kDriveNamespace};
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(sent[i].opcode, 0x06);
    EXPECT_EQ(sent[i].namespaceId, namespaceIds[i]);
    EXPECT_EQ(sent[i].cdw, (std::array<std::uint32_t, 6>{cns[i], 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[i].dataLength, 4096u);
  }
}

// The INQUIRY an NVMe drive answers is the system's translation of the controller's strings, not
// an answer of the drive: the probe prints it, the identity keeps none of it.
TEST_F(IdentityRequests, TheTranslatedInquiryOfAnNvmeDriveStaysOutOfItsIdentity) {
  sim::Drive drive = NvmeDrive();
  drive.descriptor = sim::Descriptor(BusTypeNvme, false, "NVMe", "NVMe Disk", "1.0", "NV01");
  sim::Answer(drive, sim::Inquiry(), sim::InquiryData("NVMe", "NVMe Disk", "1.0"));
  sim::Answer(drive, sim::NvmeIdentify(1), Pattern(4096, 3));
  storage.SetDrive(0, drive);
  const DriveReport report = Report(0);
  EXPECT_EQ(report.inquiry.outcome, ProbeResult::Outcome::Printed);
  ASSERT_TRUE(report.identity.has_value());
  EXPECT_FALSE(report.identity->inquiry.has_value());
  EXPECT_EQ(report.identity->nvmeController, Pattern(4096, 3));
}

// READ CAPACITY (10) stands in where (16) is a command the path does not take, and only there.
TEST_F(IdentityRequests, ReadCapacity10WhereSixteenIsRefused) {
  const Bytes illegalRequest = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 0};
  const Bytes illegalRequestDescriptor = {0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0};
  const Bytes notReady = {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0x00, 0, 0, 0, 0};
  const Bytes readCapacity10 = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ScsiResult notCarried;  // a host adapter that takes no 16-byte command
  notCarried.category = CommandCategory::TransportError;
  struct Case {
    const char* what;
    ScsiResult sixteen;
    bool asksTen;
  };
  const Case cases[] = {
      {"an illegal request", sim::CheckCondition(illegalRequest), true},
      {"an illegal request in descriptor format", sim::CheckCondition(illegalRequestDescriptor), true},
      {"not carried by the controller", notCarried, true},
      {"not ready: no medium", sim::CheckCondition(notReady), false},
      {"refused by the system", sim::Failed<ScsiResult>(ERROR_INVALID_FUNCTION), false},
      {"answered", sim::Good(Pattern(32, 1)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto drive = sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
    sim::Answer(drive, sim::ReadCapacity16(), c.sixteen);
    sim::Answer(drive, sim::ReadCapacity10(), Bytes{0x00, 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00});
    storage.SetDrive(0, drive);
    const IdentityAnswers a = *Report(0).identity;
    const std::vector<Bytes> cdbs = ScsiCdbs();
    EXPECT_EQ(std::count(cdbs.begin(), cdbs.end(), readCapacity10), c.asksTen ? 1 : 0);
    EXPECT_EQ(a.readCapacity10.has_value(), c.asksTen);
    if (c.asksTen) {
      EXPECT_EQ(cdbs.back(), readCapacity10);
      EXPECT_EQ(a.readCapacity10, (Bytes{0x00, 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));
    }
  }
}

TEST_F(IdentityRequests, NvmeAnswersCutShortOrMovedAreRefused) {
  sim::Drive drive = NvmeDrive();
  // The answer the system could not frame (cut short or moved), and a refused query.
  NvmeResult broken;
  broken.category = CommandCategory::TransportError;
  sim::Answer(drive, sim::NvmeIdentify(1), broken);
  sim::Fail(drive, sim::NvmeIdentify(0), ERROR_NOT_SUPPORTED);
  storage.SetDrive(0, drive);
  const IdentityAnswers a = *Report(0).identity;
  EXPECT_FALSE(a.nvmeController.has_value());
  EXPECT_FALSE(a.nvmeNamespace.has_value());
}

// The namespace the second structure describes comes from the answer, when it names one.
TEST_F(IdentityRequests, TheNamespaceTheAnswerNamesIsKept) {
  sim::Drive drive = NvmeDrive();
  sim::Answer(drive, sim::NvmeIdentify(1), Pattern(4096, 3));
  NvmeResult named = sim::NvmeGood(Pattern(4096, 9));
  named.namespaceId = 2;
  sim::Answer(drive, sim::NvmeIdentify(0), named);
  storage.SetDrive(0, drive);
  const IdentityAnswers a = *Report(0).identity;
  EXPECT_EQ(a.nvmeNamespaceId, 2u);
}

}  // namespace
}  // namespace tolvex
