// Fixed-layout copies of the Windows storage records, control codes and error codes the program
// speaks. Little-endian, laid out as the platform publishes them; every size and offset the
// program relies on is pinned by a static assert so that a layout slip fails the build.
//
// Win32 translation units must include this header before <windows.h>: the SDK defines several of
// these names (the IOCTL_* codes, GENERIC_READ, ERROR_*) as macros.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/drives.h"
#include "platform/error_codes.h"
#include "protocol/ata.h"
#include "protocol/nvme.h"

namespace tolvex {

// --- control codes -------------------------------------------------------------------------------
constexpr std::uint32_t IOCTL_DISK_GET_DRIVE_GEOMETRY = 0x00070000;
constexpr std::uint32_t IOCTL_STORAGE_QUERY_PROPERTY = 0x002D1400;
constexpr std::uint32_t IOCTL_STORAGE_GET_DEVICE_NUMBER = 0x002D1080;
constexpr std::uint32_t SMART_RCV_DRIVE_DATA = 0x0007C088;
constexpr std::uint32_t SMART_SEND_DRIVE_COMMAND = 0x0007C084;
constexpr std::uint32_t IOCTL_SCSI_PASS_THROUGH = 0x0004D004;
constexpr std::uint32_t IOCTL_DISK_GET_LENGTH_INFO = 0x0007405C;

// --- open and message flags ----------------------------------------------------------------------
constexpr std::uint32_t GENERIC_READ = 0x80000000u;
constexpr std::uint32_t GENERIC_WRITE = 0x40000000u;
constexpr std::uint32_t FILE_SHARE_READ = 0x1;
constexpr std::uint32_t FILE_SHARE_WRITE = 0x2;
constexpr std::uint32_t OPEN_EXISTING = 3;
constexpr std::uint32_t FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr std::uint32_t FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// --- records ---------------------------------------------------------------------------------------
struct DISK_GEOMETRY {
  std::int64_t Cylinders;
  std::uint32_t MediaType;
  std::int32_t TracksPerCylinder;
  std::int32_t SectorsPerTrack;
  std::int32_t BytesPerSector;
};
static_assert(sizeof(DISK_GEOMETRY) == 24);
static_assert(offsetof(DISK_GEOMETRY, Cylinders) == 0);
static_assert(offsetof(DISK_GEOMETRY, MediaType) == 8);
static_assert(offsetof(DISK_GEOMETRY, TracksPerCylinder) == 12);
static_assert(offsetof(DISK_GEOMETRY, SectorsPerTrack) == 16);
static_assert(offsetof(DISK_GEOMETRY, BytesPerSector) == 20);

// MEDIA_TYPE values a disk reports.
constexpr std::uint32_t RemovableMedia = kRemovableMedia;
constexpr std::uint32_t FixedMedia = kFixedMedia;

// The query the program sends is 16 bytes: the two selectors and eight zero bytes. (The SDK's own
// declaration ends after one parameter byte and pads to 12; the leading fields agree.)
struct STORAGE_PROPERTY_QUERY {
  std::uint32_t PropertyId;
  std::uint32_t QueryType;
  std::uint8_t AdditionalParameters[8];
};
static_assert(sizeof(STORAGE_PROPERTY_QUERY) == 16);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, PropertyId) == 0);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, QueryType) == 4);
static_assert(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) == 8);

// STORAGE_PROPERTY_ID values.
constexpr std::uint32_t StorageDeviceProperty = 0;
constexpr std::uint32_t StorageAccessAlignmentProperty = 6;
constexpr std::uint32_t StorageDeviceSeekPenaltyProperty = 7;
constexpr std::uint32_t StorageAdapterProtocolSpecificProperty = 49;
constexpr std::uint32_t StorageDeviceProtocolSpecificProperty = 50;
// STORAGE_QUERY_TYPE values.
constexpr std::uint32_t PropertyStandardQuery = 0;
constexpr std::uint32_t PropertyExistsQuery = 1;

// A protocol-specific query: the two selectors of STORAGE_PROPERTY_QUERY, then this record where
// the query's parameters start, then the data area; the answer is a STORAGE_PROTOCOL_DATA_DESCRIPTOR
// with the data area after the record it holds. ProtocolDataOffset counts from the record's start.
struct STORAGE_PROTOCOL_SPECIFIC_DATA {
  std::uint32_t ProtocolType;
  std::uint32_t DataType;
  std::uint32_t ProtocolDataRequestValue;
  std::uint32_t ProtocolDataRequestSubValue;
  std::uint32_t ProtocolDataOffset;
  std::uint32_t ProtocolDataLength;
  std::uint32_t FixedProtocolReturnData;
  std::uint32_t ProtocolDataRequestSubValue2;
  std::uint32_t ProtocolDataRequestSubValue3;
  std::uint32_t ProtocolDataRequestSubValue4;
};
static_assert(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == 40);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, DataType) == 4);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestValue) == 8);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue) == 12);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset) == 16);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataLength) == 20);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData) == 24);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue4) == 36);

struct STORAGE_PROTOCOL_DATA_DESCRIPTOR {
  std::uint32_t Version;
  std::uint32_t Size;
  STORAGE_PROTOCOL_SPECIFIC_DATA ProtocolSpecificData;
};
static_assert(sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) == 48);
static_assert(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, Size) == 4);
static_assert(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) == 8);

// STORAGE_PROTOCOL_TYPE and STORAGE_PROTOCOL_NVME_DATA_TYPE values the program sends.
constexpr std::uint32_t ProtocolTypeNvme = 3;
constexpr std::uint32_t NVMeDataTypeIdentify = 1;
constexpr std::uint32_t NVMeDataTypeLogPage = 2;
// The Identify command's CNS values: the namespace's data structure, the controller's.
constexpr std::uint32_t NVME_IDENTIFY_CNS_SPECIFIC_NAMESPACE = nvme::kCnsNamespace;
constexpr std::uint32_t NVME_IDENTIFY_CNS_CONTROLLER = nvme::kCnsController;
// An Identify data structure is 4096 bytes.
constexpr std::uint32_t kNvmeIdentifySize = nvme::kIdentifySize;
// The log page the program reads, NVME_LOG_PAGE_HEALTH_INFO: the SMART / Health Information log,
// 512 bytes (NVME_HEALTH_INFO_LOG). For a log page the request value is its identifier, the
// sub-value and sub-value 2 the offset into it (low and high 32 bits), sub-value 3 the log
// specific identifier, and sub-value 4 a STORAGE_PROTOCOL_DATA_SUBVALUE_GET_LOG_PAGE (bit 0 retain
// the asynchronous event, bits 1-4 the log specific field): the whole log, its event retained as
// the Get Log Page the allow list admits (RAE set), so the read leaves a pending event in place.
// The record has no namespace: the adapter's property asks the controller, which is the log of
// namespace FFFFFFFFh.
constexpr std::uint32_t NVME_LOG_PAGE_HEALTH_INFO = 2;
constexpr std::uint32_t kLogPageRetainAsynEvent = 1u << 0;
constexpr std::uint32_t kNvmeHealthLogSize = 512;

struct STORAGE_DEVICE_DESCRIPTOR {
  std::uint32_t Version;
  std::uint32_t Size;
  std::uint8_t DeviceType;
  std::uint8_t DeviceTypeModifier;
  std::uint8_t RemovableMedia;
  std::uint8_t CommandQueueing;
  std::uint32_t VendorIdOffset;
  std::uint32_t ProductIdOffset;
  std::uint32_t ProductRevisionOffset;
  std::uint32_t SerialNumberOffset;
  std::uint32_t BusType;
  std::uint32_t RawPropertiesLength;
  std::uint8_t RawDeviceProperties[1];
};
static_assert(sizeof(STORAGE_DEVICE_DESCRIPTOR) == 40);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, Version) == 0);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, Size) == 4);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, DeviceType) == 8);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RemovableMedia) == 10);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, VendorIdOffset) == 12);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductIdOffset) == 16);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, ProductRevisionOffset) == 20);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, SerialNumberOffset) == 24);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, BusType) == 28);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawPropertiesLength) == 32);
static_assert(offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties) == 36);

// STORAGE_BUS_TYPE values: StorageBusType in platform/drives.h.

struct STORAGE_DEVICE_NUMBER {
  std::uint32_t DeviceType;
  std::uint32_t DeviceNumber;
  std::uint32_t PartitionNumber;
};
static_assert(sizeof(STORAGE_DEVICE_NUMBER) == 12);
static_assert(offsetof(STORAGE_DEVICE_NUMBER, DeviceNumber) == 4);
static_assert(offsetof(STORAGE_DEVICE_NUMBER, PartitionNumber) == 8);

constexpr std::uint32_t FILE_DEVICE_DISK = 0x00000007;

// The SMART records are byte-packed, as the platform declares them.
#pragma pack(push, 1)
struct IDEREGS {
  std::uint8_t bFeaturesReg;
  std::uint8_t bSectorCountReg;
  std::uint8_t bSectorNumberReg;
  std::uint8_t bCylLowReg;
  std::uint8_t bCylHighReg;
  std::uint8_t bDriveHeadReg;
  std::uint8_t bCommandReg;
  std::uint8_t bReserved;
};

struct SENDCMDINPARAMS {
  std::uint32_t cBufferSize;
  IDEREGS irDriveRegs;
  std::uint8_t bDriveNumber;
  std::uint8_t bReserved[3];
  std::uint32_t dwReserved[4];
  std::uint8_t bBuffer[1];
};

struct DRIVERSTATUS {
  std::uint8_t bDriverError;
  std::uint8_t bIDEError;
  std::uint8_t bReserved[2];
  std::uint32_t dwReserved[2];
};

struct SENDCMDOUTPARAMS {
  std::uint32_t cBufferSize;
  DRIVERSTATUS DriverStatus;
  std::uint8_t bBuffer[1];
};
#pragma pack(pop)

static_assert(sizeof(IDEREGS) == 8);
static_assert(offsetof(SENDCMDINPARAMS, irDriveRegs) == 4);
static_assert(offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bDriveHeadReg) == 9);
static_assert(offsetof(SENDCMDINPARAMS, irDriveRegs) + offsetof(IDEREGS, bCommandReg) == 10);
static_assert(offsetof(SENDCMDINPARAMS, bDriveNumber) == 12);
static_assert(offsetof(SENDCMDINPARAMS, bReserved) == 13);
static_assert(offsetof(SENDCMDINPARAMS, dwReserved) == 16);
static_assert(offsetof(SENDCMDINPARAMS, bBuffer) == 32);
static_assert(sizeof(DRIVERSTATUS) == 12);
static_assert(offsetof(SENDCMDOUTPARAMS, DriverStatus) == 4);
static_assert(offsetof(SENDCMDOUTPARAMS, bBuffer) == 16);

constexpr std::uint8_t ID_CMD = ata::kIdentifyDevice;

// SMART_RCV_DRIVE_DATA carries a command that reads one 512-byte block (IDENTIFY DEVICE, SMART READ
// DATA, READ THRESHOLDS): the request without its bBuffer byte, the answer's head and the block.
// SMART_SEND_DRIVE_COMMAND carries RETURN STATUS, without data: the answer's bBuffer holds the
// IDEREGS the drive left, the error in bFeaturesReg and the status in bCommandReg.
constexpr std::uint32_t kSmartRequestLength = offsetof(SENDCMDINPARAMS, bBuffer);
constexpr std::uint32_t kSmartBlock = 512;
constexpr std::uint32_t kSmartDataAnswerLength = offsetof(SENDCMDOUTPARAMS, bBuffer) + kSmartBlock;
constexpr std::uint32_t kSmartStatusAnswerLength = offsetof(SENDCMDOUTPARAMS, bBuffer) + sizeof(IDEREGS);
static_assert(kSmartRequestLength == 32);
static_assert(kSmartDataAnswerLength == 528);
static_assert(kSmartStatusAnswerLength == 24);

// SCSI_PASS_THROUGH in both process widths. DataBufferOffset is pointer-sized on the platform, which
// moves every later field in a 64-bit process.
template <typename UlongPtr>
struct ScsiPassThroughRecord {
  std::uint16_t Length;
  std::uint8_t ScsiStatus;
  std::uint8_t PathId;
  std::uint8_t TargetId;
  std::uint8_t Lun;
  std::uint8_t CdbLength;
  std::uint8_t SenseInfoLength;
  std::uint8_t DataIn;
  std::uint32_t DataTransferLength;
  std::uint32_t TimeOutValue;
  alignas(sizeof(UlongPtr)) UlongPtr DataBufferOffset;
  std::uint32_t SenseInfoOffset;
  std::uint8_t Cdb[16];
};

using SCSI_PASS_THROUGH32 = ScsiPassThroughRecord<std::uint32_t>;
static_assert(sizeof(SCSI_PASS_THROUGH32) == 44);
static_assert(offsetof(SCSI_PASS_THROUGH32, ScsiStatus) == 2);
static_assert(offsetof(SCSI_PASS_THROUGH32, CdbLength) == 6);
static_assert(offsetof(SCSI_PASS_THROUGH32, SenseInfoLength) == 7);
static_assert(offsetof(SCSI_PASS_THROUGH32, DataIn) == 8);
static_assert(offsetof(SCSI_PASS_THROUGH32, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH32, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH32, DataBufferOffset) == 20);
static_assert(offsetof(SCSI_PASS_THROUGH32, SenseInfoOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH32, Cdb) == 28);

using SCSI_PASS_THROUGH64 = ScsiPassThroughRecord<std::uint64_t>;
static_assert(sizeof(SCSI_PASS_THROUGH64) == 56);
static_assert(offsetof(SCSI_PASS_THROUGH64, DataTransferLength) == 12);
static_assert(offsetof(SCSI_PASS_THROUGH64, TimeOutValue) == 16);
static_assert(offsetof(SCSI_PASS_THROUGH64, DataBufferOffset) == 24);
static_assert(offsetof(SCSI_PASS_THROUGH64, SenseInfoOffset) == 32);
static_assert(offsetof(SCSI_PASS_THROUGH64, Cdb) == 36);

// The record of this process: the 64-bit form only in a 64-bit Windows build. Everywhere else,
// including the Linux backends, the 32-bit form is what travels.
#if defined(_WIN64)
using SCSI_PASS_THROUGH = SCSI_PASS_THROUGH64;
#else
using SCSI_PASS_THROUGH = SCSI_PASS_THROUGH32;
#endif

constexpr std::uint8_t SCSI_IOCTL_DATA_OUT = 0;
constexpr std::uint8_t SCSI_IOCTL_DATA_IN = 1;
constexpr std::uint8_t SCSI_IOCTL_DATA_UNSPECIFIED = 2;

}  // namespace tolvex
