// Compile-time proof that the project's copies of the storage records and codes agree with the
// SDK's own declarations. The project's values are taken before <windows.h> arrives, because the SDK
// defines the same names as macros.
#include <cstddef>

#include "backends/win32/records/pass_through.h"
#include "backends/win32/records/protocol_query.h"
#include "backends/win32/records/records.h"
#include "protocol/ata_smart.h"

namespace tolvex_own {
namespace t = tolvex;
constexpr std::uint32_t kGeometry = t::IOCTL_DISK_GET_DRIVE_GEOMETRY;
constexpr std::uint32_t kQueryProperty = t::IOCTL_STORAGE_QUERY_PROPERTY;
constexpr std::uint32_t kDeviceNumber = t::IOCTL_STORAGE_GET_DEVICE_NUMBER;
constexpr std::uint32_t kSmartReceive = t::SMART_RCV_DRIVE_DATA;
constexpr std::uint32_t kSmartSend = t::SMART_SEND_DRIVE_COMMAND;
constexpr std::uint32_t kScsiPassThrough = t::IOCTL_SCSI_PASS_THROUGH;
constexpr std::uint32_t kLengthInfo = t::IOCTL_DISK_GET_LENGTH_INFO;
constexpr std::uint32_t kGenericRead = t::GENERIC_READ;
constexpr std::uint32_t kGenericWrite = t::GENERIC_WRITE;
constexpr std::uint32_t kShareRead = t::FILE_SHARE_READ;
constexpr std::uint32_t kShareWrite = t::FILE_SHARE_WRITE;
constexpr std::uint32_t kOpenExisting = t::OPEN_EXISTING;
constexpr std::uint32_t kFromSystem = t::FORMAT_MESSAGE_FROM_SYSTEM;
constexpr std::uint32_t kIgnoreInserts = t::FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr std::uint32_t kFileNotFound = t::ERROR_FILE_NOT_FOUND;
constexpr std::uint32_t kAccessDenied = t::ERROR_ACCESS_DENIED;
constexpr std::uint32_t kInvalidFunction = t::ERROR_INVALID_FUNCTION;
constexpr std::uint32_t kInvalidParameter = t::ERROR_INVALID_PARAMETER;
constexpr std::uint32_t kGenFailure = t::ERROR_GEN_FAILURE;
constexpr std::uint32_t kIoDevice = t::ERROR_IO_DEVICE;
constexpr std::uint8_t kDataIn = t::SCSI_IOCTL_DATA_IN;
constexpr std::uint8_t kIdentify = t::ID_CMD;
constexpr std::uint32_t kBusUsb = t::BusTypeUsb;
constexpr std::uint32_t kBusSata = t::BusTypeSata;
constexpr std::uint32_t kBusNvme = t::BusTypeNvme;
constexpr std::uint32_t kFixedMedia = t::FixedMedia;
constexpr std::uint32_t kAdapterProtocol = t::StorageAdapterProtocolSpecificProperty;
constexpr std::uint32_t kDeviceProtocol = t::StorageDeviceProtocolSpecificProperty;
constexpr std::uint32_t kProtocolNvme = t::ProtocolTypeNvme;
constexpr std::uint32_t kNvmeIdentify = t::NVMeDataTypeIdentify;
constexpr std::uint32_t kNvmeLogPage = t::NVMeDataTypeLogPage;
}  // namespace tolvex_own

#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>
#include <nvme.h>

namespace {
namespace own = tolvex_own;
namespace t = tolvex;

static_assert(own::kGeometry == IOCTL_DISK_GET_DRIVE_GEOMETRY);
static_assert(own::kQueryProperty == IOCTL_STORAGE_QUERY_PROPERTY);
static_assert(own::kDeviceNumber == IOCTL_STORAGE_GET_DEVICE_NUMBER);
static_assert(own::kSmartReceive == SMART_RCV_DRIVE_DATA);
static_assert(own::kSmartSend == SMART_SEND_DRIVE_COMMAND);
static_assert(own::kScsiPassThrough == IOCTL_SCSI_PASS_THROUGH);
static_assert(own::kLengthInfo == IOCTL_DISK_GET_LENGTH_INFO);
static_assert(own::kGenericRead == GENERIC_READ && own::kGenericWrite == GENERIC_WRITE);
static_assert(own::kShareRead == FILE_SHARE_READ && own::kShareWrite == FILE_SHARE_WRITE);
static_assert(own::kOpenExisting == OPEN_EXISTING);
static_assert(own::kFromSystem == FORMAT_MESSAGE_FROM_SYSTEM);
static_assert(own::kIgnoreInserts == FORMAT_MESSAGE_IGNORE_INSERTS);
static_assert(own::kFileNotFound == ERROR_FILE_NOT_FOUND && own::kAccessDenied == ERROR_ACCESS_DENIED);
static_assert(own::kInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(own::kInvalidParameter == ERROR_INVALID_PARAMETER);
static_assert(own::kGenFailure == ERROR_GEN_FAILURE && own::kIoDevice == ERROR_IO_DEVICE);
static_assert(own::kDataIn == SCSI_IOCTL_DATA_IN);
static_assert(own::kIdentify == ID_CMD);
static_assert(own::kBusUsb == ::BusTypeUsb && own::kBusSata == ::BusTypeSata);
static_assert(own::kBusNvme == ::BusTypeNvme);
static_assert(own::kFixedMedia == ::FixedMedia);
static_assert(own::kAdapterProtocol == ::StorageAdapterProtocolSpecificProperty);
static_assert(own::kDeviceProtocol == ::StorageDeviceProtocolSpecificProperty);
static_assert(own::kProtocolNvme == ::ProtocolTypeNvme);
static_assert(own::kNvmeIdentify == ::NVMeDataTypeIdentify);
static_assert(t::NVME_IDENTIFY_CNS_CONTROLLER == ::NVME_IDENTIFY_CNS_CONTROLLER);
static_assert(t::NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE == ::NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE);
static_assert(own::kNvmeLogPage == ::NVMeDataTypeLogPage);
static_assert(t::NVME_LOG_PAGE_HEALTH_INFO == ::NVME_LOG_PAGE_HEALTH_INFO);
static_assert(t::kNvmeHealthLogSize == sizeof(::NVME_HEALTH_INFO_LOG));
// The SMART functions and signature of the neutral wire facts are the SDK's for its interface.
static_assert(t::ata::kSmart == SMART_CMD);
static_assert(t::ata::smart::kReadData == READ_ATTRIBUTES && t::ata::smart::kReadThresholds == READ_THRESHOLDS);
static_assert(t::ata::smart::kReturnStatus == RETURN_SMART_STATUS);
static_assert(t::ata::smart::kSignatureMid == SMART_CYL_LOW && t::ata::smart::kSignatureHigh == SMART_CYL_HI);
static_assert(t::kSmartBlock == READ_ATTRIBUTE_BUFFER_SIZE && t::kSmartBlock == READ_THRESHOLD_BUFFER_SIZE);
// The answers' lengths as the SDK's records give them: the head of SENDCMDOUTPARAMS without its
// bBuffer byte, then the block, or the IDEREGS RETURN STATUS leaves.
static_assert(t::kSmartRequestLength == sizeof(::SENDCMDINPARAMS) - 1);
static_assert(t::kSmartDataAnswerLength == sizeof(::SENDCMDOUTPARAMS) - 1 + READ_ATTRIBUTE_BUFFER_SIZE);
static_assert(t::kSmartStatusAnswerLength == sizeof(::SENDCMDOUTPARAMS) - 1 + sizeof(::IDEREGS));
// The log page's sub-value 4: all zero is neither the event retained nor a log specific field.
static_assert(sizeof(::STORAGE_PROTOCOL_DATA_SUBVALUE_GET_LOG_PAGE) ==
              sizeof(t::STORAGE_PROTOCOL_SPECIFIC_DATA{}.ProtocolDataRequestSubValue4));

// Same size, and every field at the same offset with the same width.
#define TOLVEX_SAME_FIELD(Record, Field)                                      \
  static_assert(offsetof(t::Record, Field) == offsetof(::Record, Field));     \
  static_assert(sizeof(t::Record{}.Field) == sizeof(::Record{}.Field))

// The size is compared as well as the fields, because field checks alone would miss an extra
// member or padding at the end. Here 8 bytes of cylinders and four 4-byte fields make 24.
static_assert(sizeof(t::DISK_GEOMETRY) == sizeof(::DISK_GEOMETRY));
// Each use compares offset and width, but not the type: a signed field in place of an unsigned one
// of the same width would pass. The offset is what finds a swap. If MediaType and
// TracksPerCylinder traded places, the total would stay 24, but their offsets 8 and 12 would be
// exchanged. A field without a line here is covered only through its neighbours and the total
// size.
TOLVEX_SAME_FIELD(DISK_GEOMETRY, Cylinders);
TOLVEX_SAME_FIELD(DISK_GEOMETRY, MediaType);
TOLVEX_SAME_FIELD(DISK_GEOMETRY, TracksPerCylinder);
TOLVEX_SAME_FIELD(DISK_GEOMETRY, SectorsPerTrack);
TOLVEX_SAME_FIELD(DISK_GEOMETRY, BytesPerSector);

// The program sends 16 bytes where the SDK's record has 12 (one parameter byte and padding): the
// fields it shares must sit where the SDK puts them, and the SDK's record must fit inside.
TOLVEX_SAME_FIELD(STORAGE_PROPERTY_QUERY, PropertyId);
TOLVEX_SAME_FIELD(STORAGE_PROPERTY_QUERY, QueryType);
// Only the offset is compared, not the width: the parameters start at byte 8, after two 4-byte
// fields, and from there the two records differ in length.
static_assert(offsetof(t::STORAGE_PROPERTY_QUERY, AdditionalParameters) ==
              offsetof(::STORAGE_PROPERTY_QUERY, AdditionalParameters));
// At most, not equal: 12 fits into 16. A shorter project record would hand the system less than
// its own query record.
static_assert(sizeof(::STORAGE_PROPERTY_QUERY) <= sizeof(t::STORAGE_PROPERTY_QUERY));
static_assert(::StorageDeviceProperty == t::StorageDeviceProperty);
static_assert(::PropertyStandardQuery == t::PropertyStandardQuery);
static_assert(::PropertyExistsQuery == t::PropertyExistsQuery);
static_assert(::StorageAccessAlignmentProperty == t::StorageAccessAlignmentProperty);
static_assert(::StorageDeviceSeekPenaltyProperty == t::StorageDeviceSeekPenaltyProperty);
// These four also went through saved constants above; here the t:: names themselves are compared,
// with the SDK's headers in place.
static_assert(::StorageAdapterProtocolSpecificProperty == t::StorageAdapterProtocolSpecificProperty);
static_assert(::StorageDeviceProtocolSpecificProperty == t::StorageDeviceProtocolSpecificProperty);
static_assert(::ProtocolTypeNvme == t::ProtocolTypeNvme);
static_assert(::NVMeDataTypeIdentify == t::NVMeDataTypeIdentify);

// Ten 4-byte fields, 40 bytes in all.
static_assert(sizeof(t::STORAGE_PROTOCOL_SPECIFIC_DATA) == sizeof(::STORAGE_PROTOCOL_SPECIFIC_DATA));
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolType);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue);
// The offset held in this field counts from the start of this record, not from the start of the
// whole answer.
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataLength);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData);

static_assert(sizeof(t::STORAGE_DEVICE_DESCRIPTOR) == sizeof(::STORAGE_DEVICE_DESCRIPTOR));
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, Version);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, Size);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, DeviceType);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, DeviceTypeModifier);
// One byte wide in the SDK. As a 4-byte BOOL it would move to offset 12 and push the text offsets
// behind it out of place.
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, CommandQueueing);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, BusType);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength);
// A one-byte array that marks where the variable part begins, at 36. The size of the record is 40
// because of three padding bytes, so sizeof is not the start of the raw data.
TOLVEX_SAME_FIELD(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);

static_assert(sizeof(t::STORAGE_DEVICE_NUMBER) == sizeof(::STORAGE_DEVICE_NUMBER));
TOLVEX_SAME_FIELD(STORAGE_DEVICE_NUMBER, DeviceType);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_NUMBER, DeviceNumber);
TOLVEX_SAME_FIELD(STORAGE_DEVICE_NUMBER, PartitionNumber);

// Eight registers of one byte each: the widths all agree, so only the offsets can show two of them
// in the wrong order.
static_assert(sizeof(t::IDEREGS) == sizeof(::IDEREGS));
TOLVEX_SAME_FIELD(IDEREGS, bFeaturesReg);
TOLVEX_SAME_FIELD(IDEREGS, bSectorCountReg);
TOLVEX_SAME_FIELD(IDEREGS, bSectorNumberReg);
TOLVEX_SAME_FIELD(IDEREGS, bCylLowReg);
TOLVEX_SAME_FIELD(IDEREGS, bCylHighReg);
TOLVEX_SAME_FIELD(IDEREGS, bDriveHeadReg);
TOLVEX_SAME_FIELD(IDEREGS, bCommandReg);
TOLVEX_SAME_FIELD(IDEREGS, bReserved);

// The SDK packs this record to single bytes: 4 + 8 + 1 + 3 + 16 + 1 = 33. With normal alignment
// the compiler would round it up to 36, and this assertion would fail.
static_assert(sizeof(t::SENDCMDINPARAMS) == sizeof(::SENDCMDINPARAMS));
TOLVEX_SAME_FIELD(SENDCMDINPARAMS, cBufferSize);
TOLVEX_SAME_FIELD(SENDCMDINPARAMS, irDriveRegs);
TOLVEX_SAME_FIELD(SENDCMDINPARAMS, bDriveNumber);
TOLVEX_SAME_FIELD(SENDCMDINPARAMS, bReserved);
TOLVEX_SAME_FIELD(SENDCMDINPARAMS, dwReserved);
TOLVEX_SAME_FIELD(SENDCMDINPARAMS, bBuffer);

static_assert(sizeof(t::DRIVERSTATUS) == sizeof(::DRIVERSTATUS));
TOLVEX_SAME_FIELD(DRIVERSTATUS, bDriverError);
TOLVEX_SAME_FIELD(DRIVERSTATUS, bIDEError);
TOLVEX_SAME_FIELD(DRIVERSTATUS, bReserved);
TOLVEX_SAME_FIELD(DRIVERSTATUS, dwReserved);

// Packed as well: 4 + 12 + 1 = 17, where normal alignment would give 20. The returned data starts
// at bBuffer, offset 16.
static_assert(sizeof(t::SENDCMDOUTPARAMS) == sizeof(::SENDCMDOUTPARAMS));
TOLVEX_SAME_FIELD(SENDCMDOUTPARAMS, cBufferSize);
TOLVEX_SAME_FIELD(SENDCMDOUTPARAMS, DriverStatus);
TOLVEX_SAME_FIELD(SENDCMDOUTPARAMS, bBuffer);

static_assert(sizeof(t::STORAGE_PROTOCOL_SPECIFIC_DATA) == sizeof(::STORAGE_PROTOCOL_SPECIFIC_DATA));
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolType);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataLength);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData);
// These lines need SDK headers that declare the three later sub-values by name; with headers that
// lack them the build stops here.
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue2);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue3);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue4);

static_assert(sizeof(t::STORAGE_PROTOCOL_DATA_DESCRIPTOR) == sizeof(::STORAGE_PROTOCOL_DATA_DESCRIPTOR));
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_DATA_DESCRIPTOR, Version);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_DATA_DESCRIPTOR, Size);
TOLVEX_SAME_FIELD(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData);
// The query's protocol record starts where the SDK's query has its parameters, and the answer's
// data area where the SDK's descriptor ends.
static_assert(offsetof(t::ProtocolQueryBuffer, ProtocolSpecific) == offsetof(::STORAGE_PROPERTY_QUERY, AdditionalParameters));
static_assert(offsetof(t::ProtocolQueryBuffer, Data) == sizeof(::STORAGE_PROTOCOL_DATA_DESCRIPTOR));
static_assert(offsetof(t::HealthLogQueryBuffer, Data) == sizeof(::STORAGE_PROTOCOL_DATA_DESCRIPTOR));
static_assert(sizeof(t::HealthLogQueryBuffer) == offsetof(::STORAGE_PROPERTY_QUERY, AdditionalParameters) +
                                                     sizeof(::STORAGE_PROTOCOL_SPECIFIC_DATA) +
                                                     sizeof(::NVME_HEALTH_INFO_LOG));

// The record of this process width: the 44-byte head in a 32-bit build, 56 bytes in a 64-bit one.
static_assert(sizeof(t::SCSI_PASS_THROUGH) == sizeof(::SCSI_PASS_THROUGH));
// The sender fills this field with the size of the record, so a wrong size would also travel to
// the driver as a wrong Length.
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, Length);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, ScsiStatus);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, PathId);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, TargetId);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, Lun);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, CdbLength);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, SenseInfoLength);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, DataIn);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, DataTransferLength);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, TimeOutValue);
// Pointer-sized, so the two builds part here: in 32 bits it takes 4 bytes at offset 20, in 64 bits
// 8 bytes at offset 24, after 4 bytes of padding.
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, DataBufferOffset);
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, SenseInfoOffset);
// The 16 command bytes start at 28 or 36. They end at 44 in 32 bits, which is the full size; in 64
// bits they end at 52, and 8-byte alignment pads the record to 56.
TOLVEX_SAME_FIELD(SCSI_PASS_THROUGH, Cdb);
#if defined(_WIN64)
// 56 bytes of head and 544 behind it, the same amount as the 32 and 512 bytes that the simulated
// storage test places after its head.
static_assert(sizeof(t::PassThroughBuffers) == 600);
#else
// 44 + 544: the 12 bytes less than in the 64-bit build come from the head alone.
static_assert(sizeof(t::PassThroughBuffers) == 588);
#endif

#undef TOLVEX_SAME_FIELD
}  // namespace
