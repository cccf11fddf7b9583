#include "backends/win32/records/testing/request_tables.h"

#include <cstring>
#include <initializer_list>
#include <span>
#include <stdexcept>

#include "backends/win32/records/pass_through.h"
#include "backends/win32/records/records.h"
#include "testing/command_tables.h"

namespace tolvex::request_tables {

namespace {

// The SMART interface's codes, written out here rather than taken from the records.
constexpr std::uint32_t kSmartSendDriveCommand = 0x0007C084, kSmartReceiveDriveData = 0x0007C088;
// Control codes the program never sends.
constexpr std::uint32_t kDiskSetPartitionInfo = 0x0007C008;
constexpr std::uint32_t kDiskSetDriveLayout = 0x0007C010;
constexpr std::uint32_t kDiskSetDriveLayoutEx = 0x0007C054;
constexpr std::uint32_t kDiskSetCacheInformation = 0x0007C0D8;
constexpr std::uint32_t kDiskFormatTracks = 0x0007C018;
constexpr std::uint32_t kDiskDeleteDriveLayout = 0x0007C100;
constexpr std::uint32_t kScsiPassThroughDirect = 0x0004D014;
constexpr std::uint32_t kAtaPassThrough = 0x0004D02C;
constexpr std::uint32_t kStorageManageDataSetAttributes = 0x002D9404;  // TRIM
constexpr std::uint32_t kStorageSetProperty = 0x002D93FC;
constexpr std::uint32_t kStorageProtocolCommand = 0x002DD3C0;
constexpr std::uint32_t kDiskGetDriveGeometryEx = 0x000700A0;

template <typename Record>
std::vector<std::uint8_t> BytesOf(const Record& record, std::size_t length = sizeof(Record)) {
  std::vector<std::uint8_t> bytes(length, 0);
  std::memcpy(bytes.data(), &record, std::min(length, sizeof record));
  return bytes;
}

// A pass-through record of this process with the given command, direction and transfer length;
// the input is the whole record, so that a data-out request carries its data.
NamedRequest PassThrough(std::string name, std::span<const std::uint8_t> cdb,
                         std::uint8_t direction = SCSI_IOCTL_DATA_IN, std::uint32_t length = 512) {
  auto b = MakePassThroughBuffers<PassThroughBuffers>(static_cast<std::uint8_t>(cdb.size()), length);
  std::copy(cdb.begin(), cdb.end(), b.spt.Cdb);
  b.spt.DataIn = direction;
  return {std::move(name), IOCTL_SCSI_PASS_THROUGH, BytesOf(b), sizeof b};
}
NamedRequest PassThrough(std::string name, std::initializer_list<std::uint8_t> cdb,
                         std::uint8_t direction = SCSI_IOCTL_DATA_IN, std::uint32_t length = 512) {
  return PassThrough(std::move(name), std::span<const std::uint8_t>(cdb.begin(), cdb.size()), direction, length);
}

// The typed interface's SCSI commands as pass-through records: data-in, or none without a length.
void AppendPassThroughs(std::vector<NamedRequest>& requests, const std::vector<command_tables::NamedScsi>& commands) {
  for (const auto& c : commands)
    requests.push_back(PassThrough(c.name, c.cdb, c.dataInLength != 0 ? SCSI_IOCTL_DATA_IN : SCSI_IOCTL_DATA_UNSPECIFIED,
                                   c.dataInLength));
}

// A SMART interface request: the registers of the SMART command (signature 4F/C2, device A0) with
// its feature, count and sector number, and the size of the data the request says it moves.
NamedRequest Smart(std::string name, std::uint32_t code, std::uint8_t features, std::uint8_t command,
                   std::uint32_t bufferSize = 512, std::uint8_t count = 1, std::uint8_t sector = 1,
                   std::uint8_t mid = 0x4F, std::uint8_t high = 0xC2) {
  SENDCMDINPARAMS in{};
  in.cBufferSize = bufferSize;
  in.irDriveRegs.bFeaturesReg = features;
  in.irDriveRegs.bSectorCountReg = count;
  in.irDriveRegs.bSectorNumberReg = sector;
  in.irDriveRegs.bCylLowReg = mid;
  in.irDriveRegs.bCylHighReg = high;
  in.irDriveRegs.bDriveHeadReg = 0xA0;
  in.irDriveRegs.bCommandReg = command;
  // The answer: SENDCMDOUTPARAMS with the block, or with the IDEREGS of a command without data.
  const std::uint32_t out = 16 + (bufferSize != 0 ? bufferSize : 8);
  return {std::move(name), code, BytesOf(in, offsetof(SENDCMDINPARAMS, bBuffer)), out};
}
NamedRequest Receive(std::string name, std::uint8_t features, std::uint32_t bufferSize = 512, std::uint8_t count = 1,
                     std::uint8_t sector = 1, std::uint8_t mid = 0x4F, std::uint8_t high = 0xC2) {
  return Smart(std::move(name), kSmartReceiveDriveData, features, 0xB0, bufferSize, count, sector, mid, high);
}
NamedRequest Send(std::string name, std::uint8_t features, std::uint32_t bufferSize = 0, std::uint8_t count = 1,
                  std::uint8_t sector = 1, std::uint8_t mid = 0x4F, std::uint8_t high = 0xC2) {
  return Smart(std::move(name), kSmartSendDriveCommand, features, 0xB0, bufferSize, count, sector, mid, high);
}

NamedRequest Property(std::string name, std::uint32_t propertyId, std::uint32_t queryType = PropertyStandardQuery) {
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = propertyId;
  query.QueryType = queryType;
  return {std::move(name), IOCTL_STORAGE_QUERY_PROPERTY, BytesOf(query), 512};
}

// A protocol-specific property query: the query's selectors, then what it asks of the protocol.
NamedRequest Protocol(std::string name, std::uint32_t propertyId, std::uint32_t protocol, std::uint32_t dataType,
                      std::uint32_t value, std::uint32_t length = 4096,
                      std::initializer_list<std::uint32_t> subValues = {}, std::uint32_t queryType = PropertyStandardQuery) {
  STORAGE_PROTOCOL_SPECIFIC_DATA data{};
  data.ProtocolType = protocol;
  data.DataType = dataType;
  data.ProtocolDataRequestValue = value;
  data.ProtocolDataOffset = sizeof data;
  data.ProtocolDataLength = length;
  // The four sub-values, in their order.
  std::uint32_t* const subValueFields[] = {&data.ProtocolDataRequestSubValue, &data.ProtocolDataRequestSubValue2,
                                           &data.ProtocolDataRequestSubValue3, &data.ProtocolDataRequestSubValue4};
  std::size_t i = 0;
  for (std::uint32_t v : subValues) *subValueFields[i++] = v;
  constexpr std::size_t kAt = offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters);
  std::vector<std::uint8_t> input(kAt + sizeof data + length, 0);
  const std::uint32_t selectors[2] = {propertyId, queryType};
  std::memcpy(input.data(), selectors, sizeof selectors);
  std::memcpy(input.data() + kAt, &data, sizeof data);
  const auto size = static_cast<std::uint32_t>(input.size());
  return {std::move(name), IOCTL_STORAGE_QUERY_PROPERTY, std::move(input), size};
}

// The NVMe SMART / Health log (log page 2) through the adapter's property, 512 bytes, with the
// given sub-values (offset low and high, log specific identifier, retain event and log specific field).
// The program's form keeps the asynchronous event (sub-value 4 bit 0); the refused forms differ
// from it in one thing each.
constexpr std::uint32_t kLogPage = 2, kHealthLog = 2;
constexpr std::initializer_list<std::uint32_t> kRetained = {0, 0, 0, 0x01};
NamedRequest HealthLog(std::string name, std::initializer_list<std::uint32_t> subValues = kRetained,
                       std::uint32_t length = 512, std::uint32_t propertyId = StorageAdapterProtocolSpecificProperty,
                       std::uint32_t queryType = PropertyStandardQuery) {
  return Protocol(std::move(name), propertyId, ProtocolTypeNvme, kLogPage, kHealthLog, length, subValues, queryType);
}

NamedRequest NoInput(std::string name, std::uint32_t code, std::uint32_t outLength = 64) {
  return {std::move(name), code, {}, outLength};
}

// ATA PASS-THROUGH byte 1: PROTOCOL in bits 4-1.
constexpr std::uint8_t ProtocolByte(std::uint8_t protocol) { return static_cast<std::uint8_t>(protocol << 1); }
constexpr std::uint8_t kNonData = 3, kPioIn = 4, kPioOut = 5, kDma = 6;
constexpr std::uint8_t kFromDevice = 0x0E, kToDevice = 0x06;  // byte 2: T_DIR, BYT_BLOK, T_LENGTH

}  // namespace

std::vector<NamedRequest> RefusedRequests() {
  constexpr auto kOut = SCSI_IOCTL_DATA_OUT, kNone = SCSI_IOCTL_DATA_UNSPECIFIED;
  std::vector<NamedRequest> requests{
      // SCSI commands that write or erase.
      PassThrough("WRITE (10)", {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}, kOut),
      PassThrough("WRITE (10) sent as data-in", {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
      PassThrough("WRITE (16)", {0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, kOut),
      PassThrough("FORMAT UNIT", {0x04, 0, 0, 0, 0, 0}, kNone, 0),
      PassThrough("SANITIZE", {0x48, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}, kNone, 0),
      PassThrough("UNMAP", {0x42, 0, 0, 0, 0, 0, 0, 0, 24, 0}, kOut, 24),
      PassThrough("MODE SELECT (10)", {0x55, 0x10, 0, 0, 0, 0, 0, 0, 24, 0}, kOut, 24),
      PassThrough("WRITE BUFFER (firmware download)", {0x3B, 0x05, 0, 0, 0, 0, 0, 2, 0, 0}, kOut),
      // Reading commands the program does not send.
      PassThrough("TEST UNIT READY", {0x00, 0, 0, 0, 0, 0}, kNone, 0),
      PassThrough("READ (10)", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
      PassThrough("READ CAPACITY (10) with PMI", {0x25, 0, 0, 0, 0, 0, 0, 0, 0x01, 0}, SCSI_IOCTL_DATA_IN, 8),
      PassThrough("SERVICE ACTION IN (16) other than READ CAPACITY",
                  {0x9E, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 0, 0}),
      // The admitted commands in a shape the list does not admit.
      PassThrough("INQUIRY with data out", {0x12, 0, 0, 0, 0xC0, 0}, kOut, 192),
      PassThrough("INQUIRY with an unspecified direction and data", {0x12, 0, 0, 0, 0xC0, 0}, kNone, 192),
      PassThrough("INQUIRY with CMDDT", {0x12, 0x02, 0, 0, 0xC0, 0}),
      PassThrough("INQUIRY with a page code but no EVPD", {0x12, 0, 0x80, 0, 0xC0, 0}),
      PassThrough("INQUIRY cut to five bytes", {0x12, 0, 0, 0, 0xC0}),
      PassThrough("READ CAPACITY (16) cut to twelve bytes", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      // ATA commands through the SCSI/ATA translation.
      PassThrough("SECURITY ERASE UNIT through ATA PASS-THROUGH (16)",
                  {0x85, ProtocolByte(kPioOut), kToDevice, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xF4, 0}, kOut),
      PassThrough("SECURITY ERASE UNIT claiming PIO data-in",
                  {0x85, ProtocolByte(kPioIn), kFromDevice, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xF4, 0}),
      PassThrough("SMART WRITE LOG through ATA PASS-THROUGH (12)",
                  {0xA1, ProtocolByte(kPioOut), kToDevice, 0xD6, 1, 0x80, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0}, kOut),
      PassThrough("SMART EXECUTE OFF-LINE IMMEDIATE through ATA PASS-THROUGH (12)",
                  {0xA1, ProtocolByte(kNonData), 0x20, 0xD4, 0, 0x02, 0x4F, 0xC2, 0xA0, 0xB0, 0, 0}, kNone, 0),
      PassThrough("DOWNLOAD MICROCODE through ATA PASS-THROUGH (16)",
                  {0x85, ProtocolByte(kPioOut), kToDevice, 0, 0x07, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0x92, 0}, kOut),
      PassThrough("IDENTIFY DEVICE with the non-data protocol",
                  {0xA1, ProtocolByte(kNonData), kFromDevice, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}),
      PassThrough("IDENTIFY DEVICE with the DMA protocol",
                  {0xA1, ProtocolByte(kDma), kFromDevice, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}),
      PassThrough("IDENTIFY DEVICE with PIO data-out",
                  {0xA1, ProtocolByte(kPioOut), kToDevice, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}, kOut),
      PassThrough("IDENTIFY DEVICE with T_DIR to the device",
                  {0xA1, ProtocolByte(kPioIn), kToDevice, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0}),
      PassThrough("ATA PASS-THROUGH (12) with a 16-byte CDB",
                  {0xA1, ProtocolByte(kPioIn), kFromDevice, 0, 1, 0, 0, 0, 0xA0, 0xEC, 0, 0, 0, 0, 0, 0}),
      // Vendor-specific operation codes.
      PassThrough("vendor operation code 0xC0", {0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      PassThrough("vendor operation code 0xE7", {0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
      PassThrough("vendor operation code 0xFF", {0xFF, 0, 0, 0, 0, 0}, kOut),
      // The SMART interface: IDENTIFY, the two reads of a block and RETURN STATUS alone.
      Send("SMART_SEND_DRIVE_COMMAND", 0xD8),  // SMART ENABLE OPERATIONS
      Send("SMART_SEND_DRIVE_COMMAND with SMART DISABLE OPERATIONS", 0xD9),
      Send("SMART_SEND_DRIVE_COMMAND with SMART ATTRIBUTE AUTOSAVE on", 0xD2, 0, 0xF1),
      Send("SMART_SEND_DRIVE_COMMAND with SMART SAVE ATTRIBUTE VALUES", 0xD3),
      Send("SMART_SEND_DRIVE_COMMAND with SMART EXECUTE OFF-LINE IMMEDIATE, a short self-test", 0xD4, 0, 1, 0x01),
      Send("SMART_SEND_DRIVE_COMMAND with SMART EXECUTE OFF-LINE IMMEDIATE, captive", 0xD4, 0, 1, 0x81),
      Send("SMART_SEND_DRIVE_COMMAND with SMART WRITE LOG of the SCT command log", 0xD6, 512, 1, 0xE0),
      Send("SMART_SEND_DRIVE_COMMAND with automatic off-line on", 0xDB, 0, 0xF8),
      Send("SMART_SEND_DRIVE_COMMAND with SMART READ DATA", 0xD0),
      Send("SMART_SEND_DRIVE_COMMAND with a vendor SMART function", 0xE0),
      Smart("SMART_SEND_DRIVE_COMMAND with IDENTIFY", kSmartSendDriveCommand, 0, 0xEC),
      Smart("SMART_SEND_DRIVE_COMMAND with SECURITY ERASE UNIT", kSmartSendDriveCommand, 0, 0xF4, 0),
      Smart("SMART_SEND_DRIVE_COMMAND with STANDBY IMMEDIATE", kSmartSendDriveCommand, 0, 0xE0, 0),
      Send("SMART_SEND_DRIVE_COMMAND with RETURN STATUS and a block of data", 0xDA, 512),
      Send("SMART_SEND_DRIVE_COMMAND with RETURN STATUS without the signature", 0xDA, 0, 1, 1, 0, 0),
      Send("SMART_SEND_DRIVE_COMMAND with RETURN STATUS and the exceeded signature", 0xDA, 0, 1, 1, 0xF4, 0x2C),
      Send("SMART_SEND_DRIVE_COMMAND with RETURN STATUS and count 2", 0xDA, 0, 2),
      Send("SMART_SEND_DRIVE_COMMAND with RETURN STATUS and sector number 2", 0xDA, 0, 1, 2),
      Receive("SMART_RCV_DRIVE_DATA with SMART WRITE LOG", 0xD6),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ LOG of the SCT status", 0xD5, 512, 1, 0xE0),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ LOG of the self-test log", 0xD5, 512, 1, 0x06),
      Receive("SMART_RCV_DRIVE_DATA with SMART RETURN STATUS", 0xDA),
      Receive("SMART_RCV_DRIVE_DATA with SMART ENABLE OPERATIONS", 0xD8),
      Receive("SMART_RCV_DRIVE_DATA with SMART DISABLE OPERATIONS", 0xD9),
      Receive("SMART_RCV_DRIVE_DATA with SMART ATTRIBUTE AUTOSAVE on", 0xD2, 512, 0xF1),
      Receive("SMART_RCV_DRIVE_DATA with SMART SAVE ATTRIBUTE VALUES", 0xD3),
      Receive("SMART_RCV_DRIVE_DATA with SMART EXECUTE OFF-LINE IMMEDIATE, an extended self-test", 0xD4, 512, 1, 0x02),
      Receive("SMART_RCV_DRIVE_DATA with a vendor SMART function", 0xE0),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ DATA without the signature", 0xD0, 512, 1, 1, 0, 0),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ DATA and the exceeded signature", 0xD0, 512, 1, 1, 0xF4, 0x2C),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ DATA of no data", 0xD0, 0),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ DATA of two blocks", 0xD0, 1024, 2),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ DATA, a block said as two", 0xD0, 512, 2),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ THRESHOLDS and sector number 2", 0xD1, 512, 1, 2),
      Smart("SMART_RCV_DRIVE_DATA with SECURITY ERASE UNIT", SMART_RCV_DRIVE_DATA, 0, 0xF4),
      Smart("SMART_RCV_DRIVE_DATA with CHECK POWER MODE", SMART_RCV_DRIVE_DATA, 0, 0xE5, 0, 0, 0, 0, 0),
      Smart("SMART_RCV_DRIVE_DATA with READ LOG EXT of the general statistics", SMART_RCV_DRIVE_DATA, 0, 0x2F, 512, 1,
            0x04, 0x01, 0),
      // Control codes that set, format or erase, and other routes to a drive.
      NoInput("IOCTL_DISK_SET_PARTITION_INFO", kDiskSetPartitionInfo, 0),
      NoInput("IOCTL_DISK_SET_DRIVE_LAYOUT", kDiskSetDriveLayout, 0),
      NoInput("IOCTL_DISK_SET_DRIVE_LAYOUT_EX", kDiskSetDriveLayoutEx, 0),
      NoInput("IOCTL_DISK_SET_CACHE_INFORMATION", kDiskSetCacheInformation, 0),
      NoInput("IOCTL_DISK_FORMAT_TRACKS", kDiskFormatTracks, 0),
      NoInput("IOCTL_DISK_DELETE_DRIVE_LAYOUT", kDiskDeleteDriveLayout, 0),
      NoInput("IOCTL_STORAGE_MANAGE_DATA_SET_ATTRIBUTES", kStorageManageDataSetAttributes, 0),
      NoInput("IOCTL_STORAGE_SET_PROPERTY", kStorageSetProperty, 0),
      NoInput("IOCTL_STORAGE_PROTOCOL_COMMAND", kStorageProtocolCommand),
      NoInput("IOCTL_SCSI_PASS_THROUGH_DIRECT", kScsiPassThroughDirect),
      NoInput("IOCTL_ATA_PASS_THROUGH", kAtaPassThrough),
      NoInput("IOCTL_DISK_GET_DRIVE_GEOMETRY_EX", kDiskGetDriveGeometryEx),
      // Property queries beyond the ones the program makes.
      Property("the adapter property", 1),
      Property("a property mask query", StorageDeviceProperty, 2),
      Protocol("NVMe Get Log Page", StorageDeviceProtocolSpecificProperty, ProtocolTypeNvme, 2, 2),
      // The NVMe log pages: only the whole SMART / Health log of the controller.
      HealthLog("NVMe SMART / Health log of the disk's namespace", kRetained, 512, StorageDeviceProtocolSpecificProperty),
      HealthLog("NVMe SMART / Health log, whether it exists", kRetained, 512, StorageAdapterProtocolSpecificProperty,
                PropertyExistsQuery),
      HealthLog("NVMe SMART / Health log, 4096 bytes", kRetained, 4096),
      HealthLog("NVMe SMART / Health log, 4 bytes", kRetained, 4),
      HealthLog("NVMe SMART / Health log from an offset", {512, 0, 0, 0x01}),
      HealthLog("NVMe SMART / Health log from an offset past 4 GiB", {0, 1, 0, 0x01}),
      HealthLog("NVMe SMART / Health log with a log specific identifier", {0, 0, 1, 0x01}),
      HealthLog("NVMe SMART / Health log clearing its event", {0, 0, 0, 0}),
      HealthLog("NVMe SMART / Health log with a log specific field", {0, 0, 0, 0x03}),
      HealthLog("NVMe SMART / Health log with a UUID index", {0, 0, 0, 0x101}),
      Protocol("NVMe error information log", StorageAdapterProtocolSpecificProperty, ProtocolTypeNvme, kLogPage, 0x01,
               512),
      Protocol("NVMe firmware slot log", StorageAdapterProtocolSpecificProperty, ProtocolTypeNvme, kLogPage, 0x03, 512),
      Protocol("NVMe host-initiated telemetry log, creating it", StorageAdapterProtocolSpecificProperty,
               ProtocolTypeNvme, kLogPage, 0x07, 512, {0, 0, 0, 0x02}),
      Protocol("NVMe persistent event log, establishing its context", StorageAdapterProtocolSpecificProperty,
               ProtocolTypeNvme, kLogPage, 0x0D, 512, {0, 0, 0, 0x02}),
      Protocol("NVMe vendor log", StorageAdapterProtocolSpecificProperty, ProtocolTypeNvme, kLogPage, 0xC0, 512),
      Protocol("NVMe SMART / Health log through the extended data type", StorageAdapterProtocolSpecificProperty,
               ProtocolTypeNvme, 4, kHealthLog, 512),
      Protocol("NVMe feature: the volatile write cache", StorageAdapterProtocolSpecificProperty, ProtocolTypeNvme, 3,
               0x06, 512),
      Protocol("ATA log page through the protocol query", StorageAdapterProtocolSpecificProperty, 2, 2, 0x04, 512),
      Protocol("NVMe Identify of the active namespace list", StorageAdapterProtocolSpecificProperty,
               ProtocolTypeNvme, NVMeDataTypeIdentify, 2),
      Protocol("ATA protocol data", StorageDeviceProtocolSpecificProperty, 2, 1, 0),
  };
  AppendPassThroughs(requests, command_tables::RefusedScsi());
  return requests;
}

std::vector<NamedRequest> AdmittedRequests() {
  auto ataIdentify = MakeAtaIdentifyRequest<PassThroughBuffers>();
  auto inquiry = MakeInquiryRequest<PassThroughBuffers>();
  std::vector<NamedRequest> requests{
      NoInput("IOCTL_DISK_GET_DRIVE_GEOMETRY", IOCTL_DISK_GET_DRIVE_GEOMETRY, sizeof(DISK_GEOMETRY)),
      NoInput("IOCTL_DISK_GET_LENGTH_INFO", IOCTL_DISK_GET_LENGTH_INFO, 8),
      NoInput("IOCTL_STORAGE_GET_DEVICE_NUMBER", IOCTL_STORAGE_GET_DEVICE_NUMBER, sizeof(STORAGE_DEVICE_NUMBER)),
      Property("the device descriptor", StorageDeviceProperty),
      Property("whether the device descriptor exists", StorageDeviceProperty, PropertyExistsQuery),
      Property("the access alignment", StorageAccessAlignmentProperty),
      Property("the seek penalty", StorageDeviceSeekPenaltyProperty),
      Protocol("NVMe Identify Controller", StorageAdapterProtocolSpecificProperty, ProtocolTypeNvme,
               NVMeDataTypeIdentify, NVME_IDENTIFY_CNS_CONTROLLER),
      Protocol("NVMe Identify Namespace", StorageDeviceProtocolSpecificProperty, ProtocolTypeNvme,
               NVMeDataTypeIdentify, NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE),
      Smart("SMART_RCV_DRIVE_DATA with IDENTIFY DEVICE", SMART_RCV_DRIVE_DATA, 0, ID_CMD),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ DATA", 0xD0),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ DATA, sector number 0", 0xD0, 512, 1, 0),
      Receive("SMART_RCV_DRIVE_DATA with SMART READ THRESHOLDS", 0xD1),
      Send("SMART_SEND_DRIVE_COMMAND with SMART RETURN STATUS", 0xDA),
      Send("SMART_SEND_DRIVE_COMMAND with SMART RETURN STATUS, count and sector number 0", 0xDA, 0, 0, 0),
      HealthLog("NVMe SMART / Health log of the controller"),
      {"the enclosure probe's ATA PASS-THROUGH (12)", IOCTL_SCSI_PASS_THROUGH, BytesOf(ataIdentify, ataIdentify.spt.Length),
       sizeof ataIdentify},
      {"the inquiry probe's INQUIRY", IOCTL_SCSI_PASS_THROUGH, BytesOf(inquiry, inquiry.spt.Length), sizeof inquiry},
      PassThrough("INQUIRY of the unit serial number page", {0x12, 0x01, 0x80, 0, 0xFF, 0}, SCSI_IOCTL_DATA_IN, 255),
      PassThrough("INQUIRY of the device identification page", {0x12, 0x01, 0x83, 0x01, 0x00, 0}),
      PassThrough("INQUIRY without data", {0x12, 0, 0, 0, 0, 0}, SCSI_IOCTL_DATA_UNSPECIFIED, 0),
      PassThrough("READ CAPACITY (16)", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, SCSI_IOCTL_DATA_IN, 32),
      PassThrough("IDENTIFY DEVICE through ATA PASS-THROUGH (16)",
                  {0x85, ProtocolByte(kPioIn), kFromDevice, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0}),
      PassThrough("IDENTIFY PACKET DEVICE through ATA PASS-THROUGH (12)",
                  {0xA1, ProtocolByte(kPioIn), kFromDevice, 0, 1, 0, 0, 0, 0xA0, 0xA1, 0, 0}),
  };
  AppendPassThroughs(requests, command_tables::AdmittedScsi());
  return requests;
}

NamedRequest Refused(const std::string& name) {
  for (NamedRequest& r : RefusedRequests())
    if (r.name == name) return r;
  throw std::out_of_range("no refused request named " + name);
}

}  // namespace tolvex::request_tables
