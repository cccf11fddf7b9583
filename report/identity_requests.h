// The requests behind a drive's decoded identity, sent on the report's own handle after its three
// probes: the vital product data pages the drive lists, READ CAPACITY (16) (and (10) where (16) is
// refused), and for an NVMe drive
// its two Identify data structures. Only the answers' bytes come back; deciding what they say is the
// decoder's work. The report lines never depend on these requests, and a drive that refuses one
// simply has no answer for it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/drives.h"
#include "protocol/scsi.h"

namespace tolvex {

struct DriveReport;

using AnswerBytes = std::vector<std::uint8_t>;

struct IdentityAnswers {
  // Standard INQUIRY data: the probe's when it ran, else asked here. None for an NVMe drive: no
  // drive answers its INQUIRY, the system makes it from the controller's strings (the probe still
  // prints what it made), and the decoded identity holds only what a layer of the drive said.
  std::optional<AnswerBytes> inquiry;
  // VPD pages by page code, each as the drive returned it (head included); page 0x00 first decides
  // which of the others are asked.
  std::map<std::uint8_t, AnswerBytes> vpdPages;
  std::optional<AnswerBytes> readCapacity16;
  // READ CAPACITY (10), asked only where (16) was refused as a command the device or its
  // controller does not take (ILLEGAL REQUEST, or a transport that aborted it).
  std::optional<AnswerBytes> readCapacity10;
  // NVMe Identify Controller (CNS 1) and Identify Namespace of the drive's namespace (CNS 0).
  std::optional<AnswerBytes> nvmeController;
  std::optional<AnswerBytes> nvmeNamespace;
  // The namespace the second structure describes, as the answer's sub-value names it; none when
  // the answer does not say.
  std::optional<std::uint32_t> nvmeNamespaceId;
  // The system refused one of the requests for want of rights (ERROR_ACCESS_DENIED).
  bool accessDenied = false;
};

// The VPD pages read when page 0x00 lists them, in the order they are asked.
inline constexpr std::uint8_t kIdentityVpdPages[] = {scsi::page::kUnitSerialNumber, scsi::page::kDeviceIdentification,
                                                     scsi::page::kBlockDeviceCharacteristics,
                                                     scsi::page::kLogicalBlockProvisioning};

// Sends the identity requests the drive's bus calls for on `handle` and keeps the answers. The
// report so far (bus type, the probes' data) decides which: an NVMe drive gets the two Identify
// queries, any other drive the SCSI requests; a USB drive's standard INQUIRY is asked here when its
// probes did not ask it. Failures are not raised: a refused request leaves its answer empty.
// The standard INQUIRY data, 192 bytes: the one request for it, whoever sends it.
ScsiCommand StandardInquiry();

IdentityAnswers ReadIdentityAnswers(const Platform& platform, DeviceHandle handle, const DriveReport& report);

}  // namespace tolvex
