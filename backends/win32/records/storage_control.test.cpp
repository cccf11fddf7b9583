#include "backends/win32/records/storage_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "backends/win32/records/pass_through.h"
#include "backends/win32/records/protocol_query.h"
#include "backends/win32/records/storage_layer.h"
#include "backends/win32/records/testing/scripted_records.h"
#include "inventory/inventory.h"
#include "testing/command_tables.h"
#include "testing/test_rig.h"
#include "text/utf8.h"

namespace tolvex {
namespace {

using Category = CommandCategory;

struct TypedCalls : ::testing::Test {
  SimulatedStorage storage;
  SimulatedStorage::Drive drive;

  DeviceHandle Open() {
    storage.SetDrive(0, drive);
    return storage.CreateFileW(u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 3, OPEN_EXISTING, 0);
  }
};

ScsiCommand Inquiry() { return {{0x12, 0, 0, 0, 192, 0}, 192}; }

TEST_F(TypedCalls, PassThroughCategories) {
  struct Case {
    SimulatedStorage::PassThroughAnswer answer;
    Category category;
  };
  const std::vector<std::uint8_t> sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0};
  for (const Case& c : {Case{{true, 0, {1, 2, 3}, 0x00}, Category::Good},
                        Case{{true, 0, {}, 0x02, sense}, Category::Sense},
                        Case{{true, 0, {}, 0x08}, Category::Status},  // BUSY
                        Case{SimulatedStorage::PassThroughAnswer::Fail(ERROR_IO_DEVICE), Category::SystemError}}) {
    drive.passThrough[0x12] = c.answer;
    const DeviceHandle h = Open();
    const ScsiResult r = storage.Scsi(h, Inquiry());
    EXPECT_EQ(r.category, c.category) << int(c.answer.scsiStatus);
    EXPECT_EQ(r.CallSucceeded(), c.answer.ok);
    EXPECT_EQ(r.status, c.answer.ok ? c.answer.scsiStatus : 0);
    EXPECT_EQ(r.sense, c.answer.sense);
    EXPECT_EQ(r.data.size(), 192u);
    EXPECT_EQ(r.transferred, c.answer.ok ? c.answer.data.size() : 0);
    EXPECT_TRUE(std::equal(c.answer.data.begin(), c.answer.data.end(), r.data.begin()));
    if (!c.answer.ok) {
      EXPECT_EQ(r.systemError, ERROR_IO_DEVICE);
    }
    storage.CloseHandle(h);
  }
}

// The record the probes have always sent: the same bytes from the typed call.
TEST_F(TypedCalls, ARequestOfUpTo512BytesIsThePassThroughBuffersRecord) {
  drive.passThrough[0x12] = {true, 0, {1}, 0};
  const DeviceHandle h = Open();
  storage.Scsi(h, Inquiry());
  const auto expected = MakeInquiryRequest<PassThroughBuffers>();
  ASSERT_EQ(storage.Requests().size(), 1u);
  const auto& sent = storage.Requests()[0];
  EXPECT_EQ(sent.inLength, sizeof expected.spt);
  EXPECT_EQ(sent.outLength, sizeof expected);
  EXPECT_EQ(std::memcmp(sent.input.data(), &expected, sizeof expected.spt), 0);
}

TEST_F(TypedCalls, ALongerTransferGetsADataAreaOfItsLength) {
  std::vector<std::uint8_t> page(1000, 0x33);
  drive.passThrough[0x12] = {true, 0, page, 0};
  const DeviceHandle h = Open();
  const std::uint8_t vpd[6] = {0x12, 0x01, 0x83, 0x03, 0xE8, 0};
  const ScsiResult r = storage.Scsi(h, {{vpd, vpd + 6}, 1000});
  ASSERT_EQ(r.category, Category::Good);
  EXPECT_EQ(r.data, page);
  EXPECT_EQ(storage.Requests()[0].outLength, sizeof(SCSI_PASS_THROUGH) + 32 + 1000);
}

TEST_F(TypedCalls, ARefusedCommandIsASystemErrorAndReachesNoDrive) {
  drive.passThrough[0x04] = {true, 0, {1}, 0};
  const DeviceHandle h = Open();
  const std::uint8_t formatUnit[6] = {0x04, 0, 0, 0, 0, 0};
  const ScsiResult r = storage.Scsi(h, {{formatUnit, formatUnit + 6}, 0});
  EXPECT_EQ(r.category, Category::SystemError);
  EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION);
  EXPECT_TRUE(storage.Requests().empty());
}

TEST_F(TypedCalls, FixedRecordsComeBackTyped) {
  drive.geometry = records_sim::GeometryAnswer(sim::Geometry(100, 255, 63, 512));
  drive.deviceNumber = records_sim::DeviceNumberAnswer(3);
  drive.descriptor = SimulatedStorage::IoAnswer{true, 0, records_sim::Descriptor(BusTypeSata, false, "V", "P", "R", "S"),
                                                std::nullopt};
  drive.smart = records_sim::SmartAnswer(sim::IdentifyData("Model", "Serial", "Fw"));
  const DeviceHandle h = Open();

  const auto geometry = storage.ReadGeometry(h);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->geometry.cylinders, 100);
  EXPECT_TRUE(geometry->complete);
  EXPECT_EQ(storage.ReadDeviceNumber(h), 3u);
  const auto descriptor = storage.ReadDescriptor(h);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->busType, BusTypeSata);
  EXPECT_FALSE(descriptor->removable);
  EXPECT_EQ(descriptor->strings[1], Bytes({'P'}));
  EXPECT_EQ(descriptor->strings[3], Bytes({'S'}));
  AtaCommand identify{{0, 1, 1, 0, 0, 0xA0, 0xEC}, std::nullopt, AtaProtocol::PioDataIn, 1, 3};
  const AtaResult answer = storage.Ata(h, identify);
  ASSERT_EQ(answer.category, Category::Good);
  EXPECT_EQ(answer.data, sim::IdentifyData("Model", "Serial", "Fw"));
  EXPECT_EQ(storage.RequestsFor(SMART_RCV_DRIVE_DATA)[0].input[offsetof(SENDCMDINPARAMS, bDriveNumber)], 3);

  drive.geometry.reset();
  storage.SetDrive(0, drive);
  EXPECT_FALSE(storage.ReadGeometry(h));
}

// --- the health reads ------------------------------------------------------------------------------

// The SMART command's registers as the core gives them: the feature, the count, the sector number,
// the signature and the device register.
AtaCommand SmartCommand(std::uint8_t feature, AtaProtocol protocol, std::uint8_t count = 1, std::uint8_t sector = 1,
                        std::uint8_t driveNumber = 0) {
  AtaCommand c;
  c.registers = {feature, count, sector, 0x4F, 0xC2, 0xA0, 0xB0};
  c.protocol = protocol;
  c.dataBlocks = protocol == AtaProtocol::PioDataIn ? 1 : 0;
  c.driveNumber = driveNumber;
  return c;
}

// SENDCMDINPARAMS as the driver reads it, written out byte by byte (packed: the same in both widths).
Bytes SmartRequestBytes(std::uint32_t bufferSize, std::uint8_t feature, std::uint8_t count, std::uint8_t sector,
                        std::uint8_t driveNumber) {
  Bytes b(32, 0);
  b[0] = static_cast<std::uint8_t>(bufferSize);
  b[1] = static_cast<std::uint8_t>(bufferSize >> 8);
  b[4] = feature;
  b[5] = count;
  b[6] = sector;
  b[7] = 0x4F;
  b[8] = 0xC2;
  b[9] = 0xA0;
  b[10] = 0xB0;
  b[12] = driveNumber;
  return b;
}

// SENDCMDOUTPARAMS: cBufferSize, DRIVERSTATUS (bDriverError, bIDEError), then bBuffer.
SimulatedStorage::IoAnswer SmartOut(const Bytes& buffer, std::uint8_t driverError = 0, std::uint8_t ideError = 0) {
  Bytes out(16, 0);
  out[0] = static_cast<std::uint8_t>(buffer.size());
  out[1] = static_cast<std::uint8_t>(buffer.size() >> 8);
  out[4] = driverError;
  out[5] = ideError;
  out.insert(out.end(), buffer.begin(), buffer.end());
  return {true, 0, out, std::nullopt};
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
  return b;
}

TEST_F(TypedCalls, TheSmartReadsAreReceiveRecordsWithTheirRegistersAndComeBackAsTheirBlock) {
  struct Case {
    std::uint8_t feature, sector, driveNumber;
  };
  for (const Case& c : {Case{0xD0, 1, 0}, Case{0xD0, 0, 3}, Case{0xD1, 1, 255}}) {
    const Bytes block = Pattern(512, c.feature);
    drive.smartFunctions = {{c.feature, SmartOut(block)}};
    const DeviceHandle h = Open();
    storage.ClearRecords();
    const AtaResult r = storage.Ata(h, SmartCommand(c.feature, AtaProtocol::PioDataIn, 1, c.sector, c.driveNumber));
    ASSERT_EQ(storage.Requests().size(), 1u);
    const auto& sent = storage.Requests()[0];
    EXPECT_EQ(sent.controlCode, 0x0007C088u);  // SMART_RCV_DRIVE_DATA
    EXPECT_EQ(sent.input, SmartRequestBytes(512, c.feature, 1, c.sector, c.driveNumber)) << int(c.feature);
    EXPECT_EQ(sent.outLength, 528u);
    EXPECT_EQ(r.category, Category::Good);
    EXPECT_EQ(r.data, block);
    EXPECT_FALSE(r.registersOut);
    storage.CloseHandle(h);
  }
}

TEST_F(TypedCalls, AReadTheDriverSaysTheDriveAbortedIsADeviceStatusNotData) {
  drive.smartFunctions = {{0xD0, SmartOut(Bytes(512, 0), 1, 0x04)}};  // SMART_IDE_ERROR, ABRT
  const DeviceHandle h = Open();
  const AtaResult r = storage.Ata(h, SmartCommand(0xD0, AtaProtocol::PioDataIn));
  EXPECT_EQ(r.category, Category::Status);
  EXPECT_TRUE(r.CallSucceeded());
}

TEST_F(TypedCalls, ReturnStatusIsASendRecordAndItsRegistersComeBackFromTheIderegs) {
  struct Case {
    const char* what;
    SimulatedStorage::IoAnswer answer;
    Category category;
    std::optional<AtaRegisters> registers;
  };
  // IDEREGS out: error, count, sector number, cylinder low and high, drive/head, status.
  const Bytes good = {0x00, 0x01, 0x01, 0x4F, 0xC2, 0xA0, 0x50, 0x00};
  const Bytes exceeded = {0x00, 0x01, 0x01, 0xF4, 0x2C, 0xA0, 0x50, 0x00};
  const Bytes aborted = {0x04, 0x01, 0x01, 0x4F, 0xC2, 0xA0, 0x51, 0x00};
  const Case cases[] = {
      {"threshold not exceeded", SmartOut(good), Category::Good, AtaRegisters{0, 1, 1, 0x4F, 0xC2, 0xA0, 0x50}},
      {"threshold exceeded", SmartOut(exceeded), Category::Good, AtaRegisters{0, 1, 1, 0xF4, 0x2C, 0xA0, 0x50}},
      {"the drive aborted it", SmartOut(aborted), Category::Status, AtaRegisters{0x04, 1, 1, 0x4F, 0xC2, 0xA0, 0x51}},
      {"the driver's error", SmartOut(good, 1, 0), Category::Status, AtaRegisters{0, 1, 1, 0x4F, 0xC2, 0xA0, 0x50}},
      {"no registers in the answer", SmartOut({}), Category::TransportError, std::nullopt},
      {"registers cut short", {true, 0, SmartOut(good).output, 23}, Category::TransportError, std::nullopt},
      {"the call failed", SimulatedStorage::IoAnswer::Fail(ERROR_NOT_SUPPORTED), Category::SystemError, std::nullopt},
  };
  for (const Case& c : cases) {
    drive.smartFunctions = {{0xDA, c.answer}};
    const DeviceHandle h = Open();
    storage.ClearRecords();
    const AtaResult r = storage.Ata(h, SmartCommand(0xDA, AtaProtocol::NonData, 1, 1, 2));
    ASSERT_EQ(storage.Requests().size(), 1u) << c.what;
    const auto& sent = storage.Requests()[0];
    EXPECT_EQ(sent.controlCode, 0x0007C084u) << c.what;  // SMART_SEND_DRIVE_COMMAND
    EXPECT_EQ(sent.input, SmartRequestBytes(0, 0xDA, 1, 1, 2)) << c.what;
    EXPECT_EQ(sent.outLength, 24u) << c.what;  // SENDCMDOUTPARAMS with an IDEREGS for bBuffer
    EXPECT_EQ(r.category, c.category) << c.what;
    ASSERT_EQ(r.registersOut.has_value(), c.registers.has_value()) << c.what;
    if (c.registers) {
      const AtaRegisters& got = *r.registersOut;
      const AtaRegisters& want = *c.registers;
      EXPECT_EQ((Bytes{got.features, got.count, got.lbaLow, got.lbaMid, got.lbaHigh, got.device, got.command}),
                (Bytes{want.features, want.count, want.lbaLow, want.lbaMid, want.lbaHigh, want.device, want.command}))
          << c.what;
    }
    if (c.category == Category::SystemError) {
      EXPECT_EQ(r.systemError, ERROR_NOT_SUPPORTED);
    }
    EXPECT_TRUE(r.data.empty()) << c.what;
    storage.CloseHandle(h);
  }
}

// The head of this process's pass-through record (44 bytes in 32 bits, 56 in 64), written out.
#if defined(_WIN64)
constexpr std::uint32_t kHead = 56;
constexpr std::size_t kTransferAt = 12, kDataOffsetAt = 24, kSenseOffsetAt = 32, kCdbAt = 36;
#else
constexpr std::uint32_t kHead = 44;
constexpr std::size_t kTransferAt = 12, kDataOffsetAt = 20, kSenseOffsetAt = 24, kCdbAt = 28;
#endif

Bytes PassThroughHead(std::uint8_t direction, std::uint32_t transfer, const Bytes& cdb) {
  Bytes head(kHead, 0);
  head[0] = static_cast<std::uint8_t>(kHead);
  head[6] = static_cast<std::uint8_t>(cdb.size());
  head[7] = 32;  // sense
  head[8] = direction;
  head[kTransferAt] = static_cast<std::uint8_t>(transfer);
  head[kTransferAt + 1] = static_cast<std::uint8_t>(transfer >> 8);
  head[16] = 2;  // seconds
  head[kDataOffsetAt] = static_cast<std::uint8_t>(kHead + 32);
  head[kSenseOffsetAt] = static_cast<std::uint8_t>(kHead);
  std::copy(cdb.begin(), cdb.end(), head.begin() + kCdbAt);
  return head;
}

AtaCommand CheckPowerMode() {
  AtaCommand c;
  c.registers = {0, 0, 0, 0, 0, 0xA0, 0xE5};
  c.protocol = AtaProtocol::NonData;
  return c;
}

TEST_F(TypedCalls, CheckPowerModeIsAtaPassThroughSixteenWithItsRegistersFromTheSense) {
  // Descriptor format: RECOVERED ERROR, ATA PASS-THROUGH INFORMATION AVAILABLE, the ATA Status
  // Return descriptor with the count 0xFF (active or idle).
  const Bytes descriptor = {0x72, 0x01, 0x00, 0x1D, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x00,
                            0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x50};
  // Fixed format: error, status, device and count in the information field (count 0: standby).
  const Bytes fixed = {0x70, 0, 0x01, 0x00, 0x50, 0xA0, 0x00, 0x0A, 0, 0, 0, 0, 0x00, 0x1D};
  // The drive aborted it: ABORTED COMMAND, the error register ABRT and ERR in the status.
  const Bytes aborted = {0x72, 0x0B, 0x00, 0x00, 0, 0, 0, 0x0E, 0x09, 0x0C, 0x00, 0x04,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xA0, 0x51};
  // A translation that has no such command: ILLEGAL REQUEST, INVALID FIELD IN CDB.
  const Bytes illegal = {0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0x00};
  struct Case {
    const char* what;
    SimulatedStorage::PassThroughAnswer answer;
    Category category;
    std::optional<std::uint8_t> count, error, status;
  };
  const Case cases[] = {
      {"descriptor sense", {true, 0, {}, 0x02, descriptor}, Category::Good, 0xFF, 0x00, 0x50},
      {"fixed sense", {true, 0, {}, 0x02, fixed}, Category::Good, 0x00, 0x00, 0x50},
      {"aborted", {true, 0, {}, 0x02, aborted}, Category::Status, 0x00, 0x04, 0x51},
      {"no such command", {true, 0, {}, 0x02, illegal}, Category::Sense, std::nullopt, std::nullopt, std::nullopt},
      {"good without registers", {true, 0, {}, 0x00}, Category::Good, std::nullopt, std::nullopt, std::nullopt},
      {"the call failed", SimulatedStorage::PassThroughAnswer::Fail(ERROR_NOT_SUPPORTED), Category::SystemError,
       std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    drive.passThrough = {{0x85, c.answer}};
    const DeviceHandle h = Open();
    storage.ClearRecords();
    const AtaResult r = storage.Ata(h, CheckPowerMode());
    ASSERT_EQ(storage.Requests().size(), 1u) << c.what;
    const auto& sent = storage.Requests()[0];
    EXPECT_EQ(sent.controlCode, IOCTL_SCSI_PASS_THROUGH) << c.what;
    // Non-data, CK_COND, the registers in the later bytes, device 0xA0, no direction or length.
    const Bytes cdb = {0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0};
    EXPECT_EQ(sent.input, PassThroughHead(SCSI_IOCTL_DATA_UNSPECIFIED, 0, cdb)) << c.what;
    EXPECT_EQ(sent.outLength, kHead + 32 + 512) << c.what;
    EXPECT_EQ(r.category, c.category) << c.what;
    ASSERT_EQ(r.registersOut.has_value(), c.count.has_value()) << c.what;
    if (c.count) {
      EXPECT_EQ(r.registersOut->count, *c.count) << c.what;
      EXPECT_EQ(r.registersOut->features, *c.error) << c.what;
      EXPECT_EQ(r.registersOut->command, *c.status) << c.what;
      EXPECT_EQ(r.registersOut->device, 0xA0) << c.what;
    }
    if (c.category == Category::SystemError) {
      EXPECT_EQ(r.systemError, ERROR_NOT_SUPPORTED);
    }
    EXPECT_TRUE(r.data.empty()) << c.what;
    storage.CloseHandle(h);
  }
}

TEST_F(TypedCalls, ReadLogExtIsAtaPassThroughSixteenWithTheExtendedRegisters) {
  const Bytes page = Pattern(512, 0x11);
  drive.passThrough = {{0x85, {true, 0, page, 0x00}}};
  const DeviceHandle h = Open();
  AtaCommand c;
  c.registers = {0, 1, 0x04, 0x05, 0, 0xA0, 0x2F};  // the temperature statistics
  c.previous = AtaRegisters{};
  c.protocol = AtaProtocol::PioDataIn;
  c.dataBlocks = 1;
  const AtaResult r = storage.Ata(h, c);
  ASSERT_EQ(storage.Requests().size(), 1u);
  // PIO data-in with EXTEND, from the device in blocks counted in the count register.
  const Bytes cdb = {0x85, 0x09, 0x0E, 0, 0, 0, 0x01, 0, 0x04, 0, 0x05, 0, 0, 0xA0, 0x2F, 0};
  EXPECT_EQ(storage.Requests()[0].input, PassThroughHead(SCSI_IOCTL_DATA_IN, 512, cdb));
  EXPECT_EQ(r.category, Category::Good);
  EXPECT_EQ(r.data, page);
  EXPECT_FALSE(r.registersOut);
}

NvmeAdminCommand HealthLogCommand() {
  NvmeAdminCommand c;
  c.opcode = 0x02;
  c.namespaceId = 0xFFFFFFFFu;
  c.cdw[0] = 0x007F8002;
  c.dataLength = 512;
  return c;
}

TEST_F(TypedCalls, TheNvmeHealthLogIsTheAdaptersLogPageQueryAndComesBackWhole) {
  const Bytes log = Pattern(512, 0x29);
  // The 560 bytes sent: the selectors, STORAGE_PROTOCOL_SPECIFIC_DATA, a zeroed data area.
  Bytes expected(560, 0);
  const std::uint32_t words[] = {49,  // StorageAdapterProtocolSpecificProperty
                                 0,   // PropertyStandardQuery
                                 3,   // ProtocolTypeNvme
                                 2,   // NVMeDataTypeLogPage
                                 2,   // the SMART / Health log
                                 0,   // offset, low
                                 40,  // ProtocolDataOffset
                                 512, // ProtocolDataLength
                                 0,   // FixedProtocolReturnData
                                 0, 0,  // offset high, log specific identifier
                                 1};    // the asynchronous event retained, no log specific field
  std::memcpy(expected.data(), words, sizeof words);
  struct Case {
    const char* what;
    SimulatedStorage::IoAnswer answer;
    Category category;
  };
  const Case cases[] = {
      {"the log", {true, 0, log, std::nullopt}, Category::Good},
      {"cut short", {true, 0, log, 559}, Category::TransportError},
      {"the call failed", SimulatedStorage::IoAnswer::Fail(ERROR_GEN_FAILURE), Category::SystemError},
  };
  for (const Case& c : cases) {
    drive.nvmeLogPages = {{2, c.answer}};
    drive.nvmeIdentify = {{2, {true, 0, Bytes(4096, 0xEE), std::nullopt}}};  // never the answer
    const DeviceHandle h = Open();
    storage.ClearRecords();
    const NvmeResult r = storage.NvmeAdmin(h, HealthLogCommand());
    ASSERT_EQ(storage.Requests().size(), 1u) << c.what;
    const auto& sent = storage.Requests()[0];
    EXPECT_EQ(sent.controlCode, IOCTL_STORAGE_QUERY_PROPERTY) << c.what;
    EXPECT_EQ(sent.input, expected) << c.what;
    EXPECT_EQ(sent.outLength, 560u) << c.what;
    EXPECT_EQ(r.category, c.category) << c.what;
    EXPECT_EQ(r.data, c.category == Category::Good ? log : Bytes{}) << c.what;
    EXPECT_FALSE(r.namespaceId) << c.what;  // the controller's log
    if (c.category == Category::SystemError) {
      EXPECT_EQ(r.systemError, ERROR_GEN_FAILURE);
    }
    storage.CloseHandle(h);
  }
}

// Every health read the allow list admits goes out as one record the record list admits too, by
// the code its road names: the two lists and the layer agree.
TEST_F(TypedCalls, EveryAdmittedCommandIsOneAdmittedRecord) {
  const DeviceHandle h = Open();
  for (const auto& a : command_tables::AdmittedAta()) {
    storage.ClearRecords();
    storage.Ata(h, a.command);
    const std::uint8_t op = a.command.registers.command;
    if (op == 0xA1) {  // IDENTIFY PACKET DEVICE has no record on this system
      EXPECT_TRUE(storage.Requests().empty()) << a.name;
      continue;
    }
    const std::uint32_t code = op == 0xEC                                  ? 0x0007C088u
                               : op == 0xB0 && a.command.registers.features == 0xDA ? 0x0007C084u
                               : op == 0xB0                                ? 0x0007C088u
                                                                           : IOCTL_SCSI_PASS_THROUGH;
    ASSERT_EQ(storage.Requests().size(), 1u) << a.name;
    EXPECT_EQ(storage.Requests()[0].controlCode, code) << a.name;
  }
  for (const auto& n : command_tables::AdmittedNvme()) {
    storage.ClearRecords();
    storage.NvmeAdmin(h, n.command);
    ASSERT_EQ(storage.Requests().size(), 1u) << n.name;
    EXPECT_EQ(storage.Requests()[0].controlCode, IOCTL_STORAGE_QUERY_PROPERTY) << n.name;
  }
}

// The layer's own calls, reached past the typed interface's check, as a layer in front would.
class Unchecked final : public StorageLayer {
 public:
  using StorageLayer::StorageLayer;
  using StorageControl::SendAta;
  using StorageControl::SendNvmeAdmin;
};

TEST_F(TypedCalls, ACommandTheLayerDoesNotSendBuildsNoRecordWhateverLetItThrough) {
  for (int op = 0; op < 256; ++op) drive.passThrough[static_cast<std::uint8_t>(op)] = {true, 0, {1}, 0};
  drive.smart = records_sim::SmartAnswer(Bytes(512, 1));
  for (std::uint8_t f = 0xD0; f <= 0xDB; ++f) drive.smartFunctions[f] = SmartOut(Bytes(512, 1));
  drive.nvmeIdentify = {{0, {true, 0, Bytes(4096, 1), std::nullopt}}, {1, {true, 0, Bytes(4096, 1), std::nullopt}}};
  const DeviceHandle h = Open();
  Unchecked layer(storage);
  auto refusedAta = command_tables::RefusedAta();
  AtaCommand packet;
  packet.registers = {0, 1, 0, 0, 0, 0xA0, 0xA1};
  packet.dataBlocks = 1;
  refusedAta.push_back({"IDENTIFY PACKET DEVICE", packet});
  for (const auto& a : refusedAta) {
    const AtaResult r = layer.SendAta(h, a.command);
    EXPECT_EQ(r.category, Category::SystemError) << a.name;
    EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION) << a.name;
    EXPECT_EQ(storage.GetLastError(), ERROR_INVALID_FUNCTION) << a.name;
    EXPECT_EQ(r.data.size(), a.command.dataBlocks * 512) << a.name;
    EXPECT_TRUE(storage.Requests().empty()) << a.name;
  }
  for (const auto& n : command_tables::RefusedNvme()) {
    const NvmeResult r = layer.SendNvmeAdmin(h, n.command);
    EXPECT_EQ(r.systemError, ERROR_INVALID_FUNCTION) << n.name;
    EXPECT_TRUE(storage.Requests().empty()) << n.name;
  }
}

// --- The core's calls in the Windows program's records ------------------------------------------
// The core's tests pin the typed calls (report/*.test.cpp, inventory/inventory.test.cpp); these pin
// the records each becomes, byte for byte, as the Windows programs have always sent them.

// The list opens with the narrow call and no access, the report with the wide call for reading and
// writing; both share reading and writing and open an existing device.
TEST_F(TypedCalls, TheListAndTheReportOpenAsTheWindowsProgramDoes) {
  storage.SetDrive(12, {});
  storage.SetDrive(0, {});
  const DeviceHandle list = storage.Open(0, OpenPurpose::List);
  const DeviceHandle report = storage.Open(12, OpenPurpose::Report);
  ASSERT_EQ(storage.Opens().size(), 2u);
  const auto& narrow = storage.Opens()[0];
  EXPECT_EQ(narrow.path, "\\\\.\\PHYSICALDRIVE0");
  EXPECT_FALSE(narrow.wide);
  EXPECT_EQ(narrow.access, 0u);
  EXPECT_EQ(narrow.share, 3u);
  EXPECT_EQ(narrow.disposition, 3u);
  EXPECT_EQ(narrow.flags, 0u);
  const auto& wide = storage.Opens()[1];
  EXPECT_EQ(wide.path, "\\\\.\\PHYSICALDRIVE12");
  EXPECT_TRUE(wide.wide);
  EXPECT_EQ(wide.access, 0xC0000000u);
  EXPECT_EQ(wide.share, 3u);
  EXPECT_EQ(wide.disposition, 3u);
  storage.Close(list);
  storage.Close(report);
}

TEST_F(TypedCalls, TheFixedRequestsRecords) {
  const DeviceHandle h = Open();
  storage.ReadGeometry(h);
  storage.ReadDescriptor(h);
  storage.ReadDeviceNumber(h);
  const auto geometry = storage.RequestsFor(IOCTL_DISK_GET_DRIVE_GEOMETRY);
  ASSERT_EQ(geometry.size(), 1u);
  EXPECT_EQ(geometry[0].inLength, 0u);
  EXPECT_EQ(geometry[0].outLength, 24u);
  const auto query = storage.RequestsFor(IOCTL_STORAGE_QUERY_PROPERTY);
  ASSERT_EQ(query.size(), 1u);
  EXPECT_EQ(query[0].input, std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(query[0].outLength, 512u);
  const auto number = storage.RequestsFor(IOCTL_STORAGE_GET_DEVICE_NUMBER);
  ASSERT_EQ(number.size(), 1u);
  EXPECT_EQ(number[0].inLength, 0u);
  EXPECT_EQ(number[0].outLength, 12u);
}

TEST_F(TypedCalls, SmartRequestBytesForEachDriveNumber) {
  for (std::uint32_t number : {0u, 1u, 2u, 255u}) {
    drive.smart = records_sim::SmartAnswer(sim::IdentifyData("M", "S", "F"));
    const DeviceHandle h = Open();
    storage.ClearRecords();
    EXPECT_EQ(storage.Ata(h, sim::SmartIdentify(static_cast<std::uint8_t>(number))).category, Category::Good);
    const auto smart = storage.RequestsFor(SMART_RCV_DRIVE_DATA);
    ASSERT_EQ(smart.size(), 1u);
    std::vector<std::uint8_t> expected(32, 0);
    expected[1] = 0x02;  // cBufferSize 512
    expected[5] = 1;     // sector count
    expected[6] = 1;     // sector number
    expected[9] = 0xA0;  // drive/head: the same for odd and even numbers
    expected[10] = 0xEC;
    expected[12] = static_cast<std::uint8_t>(number);
    EXPECT_EQ(smart[0].input, expected) << number;
    EXPECT_EQ(smart[0].inLength, 32u);
    EXPECT_EQ(smart[0].outLength, 528u);
    storage.CloseHandle(h);
  }
}

// The head of the process's record: 44 bytes in 32 bits; a 64-bit Windows process sends the
// platform's 56-byte form, whose DataBufferOffset is 8 bytes wide and moves every later field.
#if defined(_WIN64)
constexpr std::uint32_t kHeadLength = 56, kRecordLength = 600;
#else
constexpr std::uint32_t kHeadLength = 44, kRecordLength = 588;
#endif

std::vector<std::uint8_t> ExpectedHead(std::uint8_t cdbLength, std::uint32_t transfer,
                                       std::initializer_list<std::uint8_t> cdb) {
  std::vector<std::uint8_t> head(kHeadLength, 0);
  head[0] = kHeadLength;
  head[6] = cdbLength;
  head[7] = 32;
  head[8] = 1;
  std::memcpy(&head[12], &transfer, 4);
  head[16] = 2;   // seconds
#if defined(_WIN64)
  head[24] = 88;  // data buffer offset
  head[32] = 56;  // sense info offset
  std::copy(cdb.begin(), cdb.end(), head.begin() + 36);
#else
  head[20] = 76;  // data buffer offset
  head[24] = 44;  // sense info offset
  std::copy(cdb.begin(), cdb.end(), head.begin() + 28);
#endif
  return head;
}

// The probes' two commands and the identity's, each in the record the program has always sent.
TEST_F(TypedCalls, PassThroughRequestsAreByteExact) {
  const DeviceHandle h = Open();
  for (const ScsiCommand& c :
       {sim::SatIdentify(), sim::Inquiry(), sim::VpdInquiry(0x80), sim::ReadCapacity16(), sim::ReadCapacity10()})
    storage.Scsi(h, c);
  const auto sent = storage.RequestsFor(IOCTL_SCSI_PASS_THROUGH);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].input, ExpectedHead(12, 512, {0xA1, 0x08, 0x0E, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}));
  EXPECT_EQ(sent[1].input, ExpectedHead(6, 192, {0x12, 0, 0, 0, 0xC0, 0}));
  EXPECT_EQ(sent[2].input, ExpectedHead(6, 255, {0x12, 0x01, 0x80, 0, 0xFF, 0}));
  EXPECT_EQ(sent[3].input, ExpectedHead(16, 32, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}));
  EXPECT_EQ(sent[4].input, ExpectedHead(10, 8, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (const auto& r : sent) {
    EXPECT_EQ(r.inLength, kHeadLength);
    EXPECT_EQ(r.outLength, kRecordLength);
  }
}

// The Identify queries, controller and namespace, in the protocol query record.
TEST_F(TypedCalls, NvmeIdentifyIsTheProtocolQuery) {
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_CONTROLLER] = {true, 0, std::vector<std::uint8_t>(4096, 3), std::nullopt};
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE] = {true, 0, std::vector<std::uint8_t>(4096, 9), 4000u};
  const DeviceHandle h = Open();
  const NvmeResult controller = storage.NvmeAdmin(h, sim::NvmeIdentify(1));
  EXPECT_EQ(controller.category, Category::Good);
  EXPECT_EQ(controller.data, std::vector<std::uint8_t>(4096, 3));
  EXPECT_FALSE(controller.namespaceId.has_value());
  // A count short of the whole structure says nothing reliable of it.
  EXPECT_EQ(storage.NvmeAdmin(h, sim::NvmeIdentify(0)).category, Category::TransportError);
  storage.DriveAt(0).nvmeIdentify[NVME_IDENTIFY_CNS_CONTROLLER] = SimulatedStorage::IoAnswer::Fail(ERROR_NOT_SUPPORTED);
  const NvmeResult refused = storage.NvmeAdmin(h, sim::NvmeIdentify(1));
  EXPECT_EQ(refused.category, Category::SystemError);
  EXPECT_EQ(refused.systemError, ERROR_NOT_SUPPORTED);

  const auto queries = storage.RequestsFor(IOCTL_STORAGE_QUERY_PROPERTY);
  ASSERT_EQ(queries.size(), 3u);
  const std::uint32_t expected[2][2] = {{StorageAdapterProtocolSpecificProperty, NVME_IDENTIFY_CNS_CONTROLLER},
                                        {StorageDeviceProtocolSpecificProperty, NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE}};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& q = queries[i];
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

// A geometry record is complete only when the system filled all of it.
TEST_F(TypedCalls, AGeometryIsCompleteOnlyWhenTheWholeRecordCameBack) {
  drive.geometry = records_sim::GeometryAnswer(sim::Geometry(1, 1, 1, 1073741824));
  drive.geometry->bytesReturned = 23;
  const DeviceHandle h = Open();
  const auto answer = storage.ReadGeometry(h);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->complete);
  EXPECT_EQ(answer->geometry.bytesPerSector, 1073741824);
}

// In front of the scripted drives, a driver that writes into the record and still fails.
class Scribbling final : public StorageLayer {
 public:
  using StorageLayer::StorageLayer;

 private:
  bool SendDeviceIoControl(DeviceHandle, std::uint32_t, const void*, std::uint32_t, void* o, std::uint32_t ol,
                           std::uint32_t& n) override {
    std::memset(o, 0x11, ol);
    n = ol;
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
};

// No geometry, descriptor or number from it, and no status, sense or count of a command.
TEST_F(TypedCalls, AFailedRequestGivesNothingOfWhatTheDriverWrote) {
  const DeviceHandle h = Open();
  Scribbling scribbling(storage);
  EXPECT_FALSE(scribbling.ReadGeometry(h));
  EXPECT_EQ(scribbling.LastError(), ERROR_GEN_FAILURE);
  EXPECT_FALSE(scribbling.ReadDescriptor(h));
  EXPECT_FALSE(scribbling.ReadDeviceNumber(h));
  const AtaResult smart = scribbling.Ata(h, sim::SmartIdentify());
  EXPECT_EQ(smart.category, Category::SystemError);
  const ScsiResult scsi = scribbling.Scsi(h, Inquiry());
  EXPECT_EQ(scsi.category, Category::SystemError);
  EXPECT_EQ(scsi.status, 0);
  EXPECT_TRUE(scsi.sense.empty());
  EXPECT_EQ(scsi.transferred, 0u);
}

TEST_F(TypedCalls, ASmartAnswerWithoutDataIsZeros) {
  drive.smart = SimulatedStorage::IoAnswer{true, 0, {}, 0};  // the driver wrote nothing
  const DeviceHandle h = Open();
  const AtaResult answer = storage.Ata(h, sim::SmartIdentify());
  EXPECT_EQ(answer.category, Category::Good);
  EXPECT_EQ(answer.data, std::vector<std::uint8_t>(512, 0));
}

// A success after which the system holds a code (a layer that records one) carries it: the
// probes print it when the data area is all zero.
TEST_F(TypedCalls, ASuccessCarriesTheCodeTheSystemHolds) {
  drive.passThrough[0x12] = {true, ERROR_GEN_FAILURE, std::vector<std::uint8_t>(192, 0), 0};
  const DeviceHandle h = Open();
  const ScsiResult r = storage.Scsi(h, Inquiry());
  EXPECT_EQ(r.category, Category::Good);
  EXPECT_EQ(r.systemError, ERROR_GEN_FAILURE);
}

// The descriptor's strings by their offsets: an offset of 0 names no string, one at a zero byte or
// past the bytes returned an empty one, and one beyond the buffer none of its bytes.
TEST_F(TypedCalls, DescriptorStringsByOffset) {
  auto bytes = records_sim::Descriptor(BusTypeScsi, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  bytes.resize(64, 0);
  STORAGE_DEVICE_DESCRIPTOR d{};
  std::memcpy(&d, bytes.data(), 40);
  d.ProductIdOffset = 40;  // bytes[40] is 0
  d.ProductRevisionOffset = 300;
  d.SerialNumberOffset = 41;
  std::memcpy(bytes.data(), &d, 40);
  std::memcpy(bytes.data() + 41, "SER\0", 4);
  drive.descriptor = SimulatedStorage::IoAnswer{true, 0, bytes, std::nullopt};
  const DeviceHandle h = Open();
  const auto descriptor = storage.ReadDescriptor(h);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->busType, BusTypeScsi);
  EXPECT_EQ(descriptor->strings[0], std::nullopt);
  EXPECT_EQ(descriptor->strings[1], Bytes{});
  EXPECT_EQ(descriptor->strings[2], Bytes{});
  EXPECT_EQ(descriptor->strings[3], (Bytes{'S', 'E', 'R'}));
}

TEST_F(TypedCalls, HugeOffsetsNameNoString) {
  auto bytes = records_sim::Descriptor(BusTypeSata, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  STORAGE_DEVICE_DESCRIPTOR d{};
  std::memcpy(&d, bytes.data(), 40);
  d.VendorIdOffset = 0xFFFFFFFF;  // would be -1 as a signed start, i.e. the record itself
  d.ProductIdOffset = 0x80000000;
  std::memcpy(bytes.data(), &d, 40);
  drive.descriptor = SimulatedStorage::IoAnswer{true, 0, bytes, std::nullopt};
  const DeviceHandle h = Open();
  const auto descriptor = storage.ReadDescriptor(h);
  ASSERT_TRUE(descriptor);
  EXPECT_EQ(descriptor->strings[0], Bytes{});
  EXPECT_EQ(descriptor->strings[1], Bytes{});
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

// The VPD requests ask for 255 bytes, READ CAPACITY (16) for 32: whatever the record claims, an
// answer holds at most that, and the bytes the drive sent come first.
TEST_F(TypedCalls, AnOverstatedCountGivesNoMoreThanWasAskedFor) {
  const Bytes page = sim::VpdPageData(0x80, {'A', 'B'});
  drive.passThrough[0x12] = {true, 0, page, 0};
  drive.passThrough[0x9E] = {true, 0, Pattern(32, 7), 0};
  drive.nvmeIdentify[NVME_IDENTIFY_CNS_CONTROLLER] = {true, 0, Pattern(4096, 3), std::nullopt};
  const DeviceHandle h = Open();
  Overstating lying(storage);

  const ScsiResult vpd = lying.Scsi(h, sim::VpdInquiry(0x80));
  ASSERT_EQ(vpd.category, Category::Good);
  EXPECT_EQ(vpd.transferred, 255u);
  ASSERT_EQ(vpd.data.size(), 255u);
  EXPECT_EQ(Bytes(vpd.data.begin(), vpd.data.begin() + 6), page);
  const ScsiResult capacity = lying.Scsi(h, sim::ReadCapacity16());
  EXPECT_EQ(capacity.transferred, 32u);
  EXPECT_EQ(capacity.data, Pattern(32, 7));
  const NvmeResult controller = lying.NvmeAdmin(h, sim::NvmeIdentify(1));
  EXPECT_EQ(controller.category, Category::Good);
  EXPECT_EQ(controller.data, Pattern(4096, 3));
}

TEST(PassThroughBuffers, SixtyFourBitLayoutDerivesItsOffsets) {
  auto b = MakeInquiryRequest<PassThroughBuffers64>();
  EXPECT_EQ(b.spt.Length, 56);
  EXPECT_EQ(b.spt.SenseInfoOffset, 56u);
  EXPECT_EQ(b.spt.DataBufferOffset, 88u);
  EXPECT_EQ(b.spt.DataTransferLength, 192u);
  EXPECT_EQ(b.spt.Cdb[4], 0xC0);
  EXPECT_EQ(sizeof b, 600u);
}

using namespace std::string_literals;

// One past the highest PhysicalDriveN of the system's device names, in any case; another name, or
// another spelling of a number, says nothing.
TEST(DriveCount, IsOnePastTheHighestPhysicalDriveName) {
  const struct {
    std::u16string names;
    std::optional<std::int32_t> count;
  } cases[] = {
      {u""s, std::nullopt},
      {u"C:\0PhysicalDrive0\0"s, 1},
      {u"PhysicalDrive0\0PhysicalDrive3\0Volume{0}\0"s, 4},
      {u"PHYSICALDRIVE12\0physicaldrive2\0"s, 13},
      {u"PhysicalDrive5"s, 6},  // the last name without its zero
      {u"PhysicalDrive\0PhysicalDrive01\0PhysicalDrive1a\0PhysicalDrive-1\0PhysicalDrive 1\0CdRom0\0"s, std::nullopt},
      {u"PhysicalDrive2147483647\0PhysicalDrive99999999999\0PhysicalDrive4\0"s, 5},  // beyond a drive number
  };
  for (const auto& c : cases) EXPECT_EQ(PhysicalDriveCount(c.names), c.count) << ToUtf8(c.names);
}

// With the system's names the walk opens each number up to its highest drive and the one after it,
// the gap and the drive that will not open each on its own line; without them it looks 16 numbers
// past the last drive.
TEST(DriveWalk, OpensNoFurtherThanTheHighestDriveTheSystemNames) {
  const Geometry geometry = sim::Geometry(121601, 255, 63, 512);
  for (const bool named : {true, false}) {
    SimulatedStorage records;
    records.SetDrive(0, records_sim::SataDisk("Disk A", "A0001", "1.0", 0, geometry));
    records.SetDrive(2, SimulatedStorage::Drive::OpenFails(ERROR_ACCESS_DENIED));
    records.SetDrive(3, records_sim::SataDisk("Disk B", "B0001", "1.0", 3, geometry));
    if (named) records.dosDeviceNames = u"C:\0PhysicalDrive0\0PhysicalDrive3\0PhysicalDrive2\0"s;
    TestRig rig;
    GetPhysicalDrives(Platform{records, rig.ansi, rig.numbers}, rig.view);
    std::vector<int> opened;
    for (int i = 0; i < (named ? 5 : 4 + kMostFailedOpensInARow); ++i) opened.push_back(i);
    EXPECT_EQ(records.OpenedIndexes(), opened) << named;
    ASSERT_EQ(rig.view.driveLines.size(), 4u) << named;
    EXPECT_NE(ToUtf8(rig.view.driveLines[1]).find("PHYSICALDRIVE1"), std::string::npos);
    EXPECT_NE(ToUtf8(rig.view.driveLines[2]).find("PHYSICALDRIVE2"), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvex
