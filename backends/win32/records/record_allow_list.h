// The records the Windows programs send, checked before any storage control sends them: only the
// records the program itself builds, carrying a command the allow list admits
// (platform/allow_list.h), pass. StorageControl::DeviceIoControl refuses every other record.
#pragma once

#include <cstdint>

namespace tolvex {

// Whether a request with this control code and input is one of the admitted reading requests:
//   - IOCTL_DISK_GET_DRIVE_GEOMETRY, IOCTL_DISK_GET_LENGTH_INFO, IOCTL_STORAGE_GET_DEVICE_NUMBER;
//   - IOCTL_STORAGE_QUERY_PROPERTY, standard or exists query, for the device descriptor, the access
//     alignment, the seek penalty, and the NVMe Identify data (namespace or controller) of the
//     protocol-specific properties; the adapter's standard query for the whole NVMe SMART / Health
//     log (log page 2, 512 bytes from offset 0, every sub-value 0);
//   - SMART_RCV_DRIVE_DATA carrying IDENTIFY DEVICE, or SMART READ DATA or READ THRESHOLDS of one
//     block; SMART_SEND_DRIVE_COMMAND carrying SMART RETURN STATUS without data;
//   - IOCTL_SCSI_PASS_THROUGH, in this process's record, with data from the device or none, and a
//     command the list admits (IsReadingCommand).
bool IsReadingRequest(std::uint32_t controlCode, const void* in, std::uint32_t inLength);

}  // namespace tolvex
