#include "report/identity_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "backends/win32/records/pass_through.h"
#include "backends/win32/records/storage_layer.h"
#include "backends/win32/records/protocol_query.h"
#include "report/report.h"
#include "backends/win32/records/testing/record_test_rig.h"

namespace tolvex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A VPD page as a drive returns it: the head (device type, page code, length) and its bytes.
Bytes VpdPage(std::uint8_t page, const Bytes& body) {
  Bytes data(4 + body.size(), 0);
  data[1] = page;
  data[2] = static_cast<std::uint8_t>(body.size() >> 8);
  data[3] = static_cast<std::uint8_t>(body.size());
  std::copy(body.begin(), body.end(), data.begin() + 4);
  return data;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(seed + i);
  return data;
}

class IdentityRequests : public ::testing::Test, protected RecordTestRig {
 protected:
  DriveReport Report(int index, bool identity = true) {
    storage.ClearRecords();
    return ReportDrive(platform, index, view, ReportOptions{identity});
  }

  // The pass-through records sent after the report's own probes, as CDB bytes.
  std::vector<Bytes> PassThroughCdbs() const {
    std::vector<Bytes> cdbs;
    for (const auto& r : storage.RequestsFor(IOCTL_SCSI_PASS_THROUGH)) {
      PassThroughBuffers b{};
      std::memcpy(&b, r.input.data(), std::min(r.input.size(), sizeof b.spt));
      cdbs.emplace_back(b.spt.Cdb, b.spt.Cdb + b.spt.CdbLength);
      EXPECT_EQ(b.spt.DataIn, SCSI_IOCTL_DATA_IN);
      EXPECT_EQ(b.spt.TimeOutValue, 2u);
      EXPECT_EQ(r.outLength, sizeof(PassThroughBuffers));
    }
    return cdbs;
  }
};

TEST_F(IdentityRequests, NoneAreSentUnlessAsked) {
  storage.SetDrive(0, records_sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512)));
  const DriveReport report = Report(0, false);
  EXPECT_FALSE(report.identity.has_value());
  // The report's own requests only: two pass-through probes, one descriptor query.
  EXPECT_EQ(storage.RequestsFor(IOCTL_SCSI_PASS_THROUGH).size(), 2u);
  EXPECT_EQ(storage.RequestsFor(IOCTL_STORAGE_QUERY_PROPERTY).size(), 1u);
}

TEST_F(IdentityRequests, ScsiDriveGetsThePagesItListsAndReadCapacity) {
  auto drive = records_sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
  // Lists 0x80, 0x83 and 0x89 (which the program does not read), not 0xB1 or 0xB2.
  drive.vpdPages[0x00] = {true, 0, VpdPage(0x00, {0x00, 0x80, 0x83, 0x89}), 0};
  drive.vpdPages[0x80] = {true, 0, VpdPage(0x80, {'S', 'N', '1'}), 0};
  drive.vpdPages[0x83] = {true, 0, VpdPage(0x83, {0x01, 0x03, 0x00, 0x08, 0x50, 0, 0x0c, 0x50, 1, 2, 3, 4}), 0};
  drive.vpdPages[0xB1] = {true, 0, VpdPage(0xB1, {0x00, 0x01}), 0};
  drive.passThrough[0x9E] = {true, 0, Pattern(32, 1), 0};
  storage.SetDrive(0, drive);

  const DriveReport report = Report(0);
  ASSERT_TRUE(report.identity.has_value());
  const IdentityAnswers& a = *report.identity;
  const std::vector<Bytes> cdbs = PassThroughCdbs();
  // The probes' two, then page 0x00, the two listed pages, READ CAPACITY (16).
  ASSERT_EQ(cdbs.size(), 6u);
  EXPECT_EQ(cdbs[2], (Bytes{0x12, 0x01, 0x00, 0x00, 0xFF, 0x00}));
  EXPECT_EQ(cdbs[3], (Bytes{0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}));
  EXPECT_EQ(cdbs[4], (Bytes{0x12, 0x01, 0x83, 0x00, 0xFF, 0x00}));
  EXPECT_EQ(cdbs[5], (Bytes{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}));

  ASSERT_TRUE(a.ataIdentify.has_value());
  EXPECT_EQ(*a.ataIdentify, sim::IdentifyData("M", "S", "F"));
  ASSERT_TRUE(a.inquiry.has_value());
  EXPECT_EQ(a.inquiry->size(), 96u);  // the probe's data area, not asked again
  EXPECT_EQ(a.vpdPages.size(), 3u);
  EXPECT_EQ(a.vpdPages.at(0x80), VpdPage(0x80, {'S', 'N', '1'}));
  EXPECT_FALSE(a.vpdPages.contains(0xB1));
  EXPECT_EQ(a.readCapacity16, Pattern(32, 1));
  EXPECT_FALSE(a.nvmeController.has_value());
  // Nothing of this reached the report's lines.
  EXPECT_EQ(view.outputLines.size(), 17u);
}

TEST_F(IdentityRequests, RefusedShortAndMislabelledAnswersGiveNothing) {
  auto drive = records_sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
  drive.smart.reset();
  drive.vpdPages[0x00] = {true, 0, VpdPage(0x00, {0x00, 0x80, 0x83, 0xB1, 0xB2}), 0};
  drive.vpdPages[0x80] = {true, 0, VpdPage(0x83, {'X'}), 0};              // the wrong page
  drive.vpdPages[0x83] = {true, 0, {0x00, 0x83}, 0};                      // shorter than a head
  drive.vpdPages[0xB1] = SimulatedStorage::PassThroughAnswer::Fail(ERROR_IO_DEVICE);
  drive.vpdPages[0xB2] = {true, 0, VpdPage(0xB2, {0, 0, 0, 0}), 0x02};    // CHECK CONDITION
  drive.passThrough[0x9E] = {true, 0, {}, 0};                             // no data at all
  storage.SetDrive(0, drive);

  const IdentityAnswers a = *Report(0).identity;
  // IDENTIFY through the translation when SMART gave none.
  EXPECT_EQ(a.ataIdentify, sim::IdentifyData("M", "S", "F"));
  EXPECT_EQ(a.vpdPages.size(), 1u);
  EXPECT_FALSE(a.readCapacity16.has_value());
}

TEST_F(IdentityRequests, AnswersAreCutToTheCountTransferred) {
  auto drive = records_sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
  // A page list whose length claims more than was sent: only the bytes present are searched.
  drive.vpdPages[0x00] = {true, 0, {0x00, 0x00, 0x00, 0x40, 0x00, 0x80}, 0};
  drive.vpdPages[0x80] = {true, 0, VpdPage(0x80, {'A'}), 0};
  drive.vpdPages[0x83] = {true, 0, VpdPage(0x83, {'B'}), 0};
  drive.passThrough[0x9E] = {true, 0, Pattern(12, 7), 0};  // short parameter data
  storage.SetDrive(0, drive);

  const IdentityAnswers a = *Report(0).identity;
  EXPECT_EQ(a.vpdPages.at(0x00).size(), 6u);
  EXPECT_TRUE(a.vpdPages.contains(0x80));
  EXPECT_FALSE(a.vpdPages.contains(0x83));
  EXPECT_EQ(a.readCapacity16, Pattern(12, 7));
}

TEST_F(IdentityRequests, UsbDriveWithoutTheInquiryProbeIsAskedForItHere) {
  auto drive = records_sim::UsbDrive(false, "Vend", "Prod", "1.00", "SER", sim::Geometry(10, 255, 63, 512));
  storage.SetDrive(0, drive);
  const IdentityAnswers a = *Report(0).identity;
  ASSERT_TRUE(a.inquiry.has_value());
  EXPECT_EQ(*a.inquiry, sim::InquiryData("Vend", "Prod", "1.00"));
  EXPECT_FALSE(a.ataIdentify.has_value());  // the bridge refused the translation
  const std::vector<Bytes> cdbs = PassThroughCdbs();
  ASSERT_GE(cdbs.size(), 2u);
  EXPECT_EQ(cdbs[1], (Bytes{0x12, 0, 0, 0, 192, 0}));  // the probe's standard INQUIRY
}

TEST_F(IdentityRequests, NvmeDriveGetsTheTwoIdentifyQueriesAndNoScsiRequest) {
  SimulatedStorage::Drive drive;
  drive.geometry = records_sim::GeometryAnswer(sim::Geometry(10, 255, 63, 512));
  drive.descriptor = SimulatedStorage::IoAnswer{
      true, 0, records_sim::Descriptor(BusTypeNvme, false, std::nullopt, "NVMe Disk", "1.0", "NV01"), std::nullopt};
  drive.deviceNumber = records_sim::DeviceNumberAnswer(0);
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_CONTROLLER] = {true, 0, Pattern(4096, 3), std::nullopt};
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE] = {true, 0, Pattern(4096, 9), std::nullopt};
  storage.SetDrive(0, drive);

  const std::size_t probes = [&] {
    Report(0, false);
    return storage.RequestsFor(IOCTL_SCSI_PASS_THROUGH).size();
  }();
  const IdentityAnswers a = *Report(0).identity;
  EXPECT_EQ(storage.RequestsFor(IOCTL_SCSI_PASS_THROUGH).size(), probes);
  EXPECT_EQ(a.nvmeController, Pattern(4096, 3));
  EXPECT_EQ(a.nvmeNamespace, Pattern(4096, 9));

  const auto queries = storage.RequestsFor(IOCTL_STORAGE_QUERY_PROPERTY);
  ASSERT_EQ(queries.size(), 3u);  // the descriptor, then the two Identify queries
  const std::uint32_t expected[2][2] = {{StorageAdapterProtocolSpecificProperty, NVME_IDENTIFY_CNS_CONTROLLER},
                                        {StorageDeviceProtocolSpecificProperty, NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& q = queries[i + 1];
    ASSERT_EQ(q.input.size(), sizeof(ProtocolQueryBuffer));
    EXPECT_EQ(q.outLength, sizeof(ProtocolQueryBuffer));
    ProtocolQueryBuffer b{};
    std::memcpy(&b, q.input.data(), sizeof b);
    EXPECT_EQ(b.PropertyId, expected[i][0]);
    EXPECT_EQ(b.QueryType, PropertyStandardQuery);
    EXPECT_EQ(b.ProtocolSpecific.ProtocolType, ProtocolTypeNvme);
    EXPECT_EQ(b.ProtocolSpecific.DataType, NVMeDataTypeIdentify);
    EXPECT_EQ(b.ProtocolSpecific.ProtocolDataRequestValue, expected[i][1]);
    EXPECT_EQ(b.ProtocolSpecific.ProtocolDataRequestSubValue, 0u);
    EXPECT_EQ(b.ProtocolSpecific.ProtocolDataOffset, 40u);
    EXPECT_EQ(b.ProtocolSpecific.ProtocolDataLength, 4096u);
  }
}

// The INQUIRY an NVMe drive answers is the system's translation of the controller's strings, not
// an answer of the drive: the probe prints it, the identity keeps none of it.
TEST_F(IdentityRequests, TheTranslatedInquiryOfAnNvmeDriveStaysOutOfItsIdentity) {
  SimulatedStorage::Drive drive;
  drive.geometry = records_sim::GeometryAnswer(sim::Geometry(10, 255, 63, 512));
  drive.descriptor = SimulatedStorage::IoAnswer{
      true, 0, records_sim::Descriptor(BusTypeNvme, false, "NVMe", "NVMe Disk", "1.0", "NV01"), std::nullopt};
  drive.deviceNumber = records_sim::DeviceNumberAnswer(0);
  drive.passThrough[0x12] = {true, 0, sim::InquiryData("NVMe", "NVMe Disk", "1.0"), 0};
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_CONTROLLER] = {true, 0, Pattern(4096, 3), std::nullopt};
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
  const Bytes notReady = {0x70, 0, 0x02, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x3A, 0x00, 0, 0, 0, 0};
  const Bytes readCapacity10 = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    SimulatedStorage::PassThroughAnswer sixteen;
    bool asksTen;
  };
  const Case cases[] = {
      {"an illegal request", {true, 0, {}, 0x02, illegalRequest}, true},
      {"not ready: no medium", {true, 0, {}, 0x02, notReady}, false},
      {"refused by the system", SimulatedStorage::PassThroughAnswer::Fail(ERROR_INVALID_FUNCTION), false},
      {"answered", {true, 0, Pattern(32, 1), 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto drive = records_sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
    drive.passThrough[0x9E] = c.sixteen;
    drive.passThrough[0x25] = {true, 0, {0x00, 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}, 0};
    storage.SetDrive(0, drive);
    const IdentityAnswers a = *Report(0).identity;
    const std::vector<Bytes> cdbs = PassThroughCdbs();
    EXPECT_EQ(std::count(cdbs.begin(), cdbs.end(), readCapacity10), c.asksTen ? 1 : 0);
    EXPECT_EQ(a.readCapacity10.has_value(), c.asksTen);
    if (c.asksTen) {
      EXPECT_EQ(cdbs.back(), readCapacity10);
      EXPECT_EQ(a.readCapacity10, (Bytes{0x00, 0x1F, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00}));
    }
  }
}

TEST_F(IdentityRequests, NvmeAnswersCutShortOrMovedAreRefused) {
  SimulatedStorage::Drive drive;
  drive.descriptor = SimulatedStorage::IoAnswer{
      true, 0, records_sim::Descriptor(BusTypeNvme, false, std::nullopt, "N", "1", "S"), std::nullopt};
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_CONTROLLER] = {true, 0, Pattern(4096, 3), 4000u};  // short count
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE] = SimulatedStorage::IoAnswer::Fail(ERROR_NOT_SUPPORTED);
  storage.SetDrive(0, drive);
  const IdentityAnswers a = *Report(0).identity;
  EXPECT_FALSE(a.nvmeController.has_value());
  EXPECT_FALSE(a.nvmeNamespace.has_value());
}

// In front of the scripted drives, as a faulty driver or a hostile filter driver would answer:
// every success claims the whole buffer, a pass-through record far more data than was asked for,
// and an NVMe answer a data length past the buffer; the bytes beyond the real answer are 0xEE.
class Overstating final : public StorageLayer {
 public:
  using StorageLayer::StorageLayer;

 private:
  bool SendDeviceIoControl(DeviceHandle h, std::uint32_t c, const void* i, std::uint32_t il, void* o,
                           std::uint32_t ol, std::uint32_t& n) override {
    std::vector<std::uint8_t> filler(ol, 0xEE);
    if (!inner_.DeviceIoControl(h, c, i, il, filler.data(), ol, &n)) return false;
    std::memcpy(o, filler.data(), ol);
    n = ol;
    if (c == IOCTL_SCSI_PASS_THROUGH && ol == sizeof(PassThroughBuffers))
      static_cast<PassThroughBuffers*>(o)->spt.DataTransferLength = 0xFFFFFFFF;
    if (c == IOCTL_STORAGE_QUERY_PROPERTY && ol == sizeof(ProtocolQueryBuffer)) {
      auto* b = static_cast<ProtocolQueryBuffer*>(o);
      if (b->PropertyId == StorageDeviceProtocolSpecificProperty ||
          b->PropertyId == StorageAdapterProtocolSpecificProperty)
        b->ProtocolSpecific.ProtocolDataLength = 0x7FFFFFFF;
    }
    return true;
  }
};

TEST_F(IdentityRequests, AnOverstatedCountGivesNoMoreThanWasAskedFor) {
  Overstating overstating(storage);
  const Platform lying{overstating, ansi, numbers};
  const auto identityOf = [&](int index) { return *ReportDrive(lying, index, view, ReportOptions{true}).identity; };

  auto disk = records_sim::SataDisk("M", "S", "F", 0, sim::Geometry(10, 255, 63, 512));
  disk.vpdPages[0x00] = {true, 0, VpdPage(0x00, {0x00, 0x80}), 0};
  disk.vpdPages[0x80] = {true, 0, VpdPage(0x80, {'A', 'B'}), 0};
  disk.passThrough[0x9E] = {true, 0, Pattern(32, 7), 0};
  storage.SetDrive(0, disk);
  const IdentityAnswers scsi = identityOf(0);
  // The VPD requests ask for 255 bytes, READ CAPACITY (16) for 32: whatever the record claims, an
  // answer holds at most that, and the bytes the drive sent come first.
  ASSERT_TRUE(scsi.vpdPages.contains(0x80));
  EXPECT_EQ(scsi.vpdPages.at(0x80).size(), 255u);
  EXPECT_EQ(Bytes(scsi.vpdPages.at(0x80).begin(), scsi.vpdPages.at(0x80).begin() + 6), VpdPage(0x80, {'A', 'B'}));
  EXPECT_EQ(scsi.readCapacity16, Pattern(32, 7));

  SimulatedStorage::Drive nvme;
  nvme.descriptor = SimulatedStorage::IoAnswer{
      true, 0, records_sim::Descriptor(BusTypeNvme, false, std::nullopt, "N", "1", "S"), std::nullopt};
  nvme.nvmeIdentify[NVME_IDENTIFY_CNS_CONTROLLER] = {true, 0, Pattern(4096, 3), std::nullopt};
  storage.SetDrive(1, nvme);
  const IdentityAnswers n = identityOf(1);
  EXPECT_EQ(n.nvmeController, Pattern(4096, 3));
}

}  // namespace
}  // namespace tolvex
