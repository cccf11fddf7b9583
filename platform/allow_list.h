// The one list of device requests that may reach a drive: the reading requests the program sends,
// and nothing else. StorageControl::DeviceIoControl checks every request against it before any
// backend sees the request, so that no caller, no capture file and no backend can send a drive a
// command that writes, erases or changes a setting.
#pragma once

#include <cstdint>
#include <span>

namespace tolvex {

// Whether a request with this control code and input is one of the admitted reading requests:
//   - IOCTL_DISK_GET_DRIVE_GEOMETRY, IOCTL_DISK_GET_LENGTH_INFO, IOCTL_STORAGE_GET_DEVICE_NUMBER;
//   - IOCTL_STORAGE_QUERY_PROPERTY, standard or exists query, for the device descriptor, the access
//     alignment, the seek penalty, and the NVMe Identify data (namespace or controller) of the
//     protocol-specific properties;
//   - SMART_RCV_DRIVE_DATA carrying IDENTIFY DEVICE;
//   - IOCTL_SCSI_PASS_THROUGH, in this process's record, with data from the device or none, and a
//     command the list admits (IsReadingCommand).
bool IsReadingRequest(std::uint32_t controlCode, const void* in, std::uint32_t inLength);

// Whether a SCSI command is one the program reads with: INQUIRY (standard data or a vital product
// data page), READ CAPACITY (16), and ATA PASS-THROUGH (12) or (16) carrying IDENTIFY DEVICE or
// IDENTIFY PACKET DEVICE with the PIO data-in protocol. The CDB is exactly the command's length.
bool IsReadingCommand(std::span<const std::uint8_t> cdb);

}  // namespace tolvex
