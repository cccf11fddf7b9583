// The request record of an NVMe Identify through IOCTL_STORAGE_QUERY_PROPERTY: the query's two
// selectors, the protocol-specific record where its parameters start, then the data area, sent and
// answered in one buffer. The answer puts a STORAGE_PROTOCOL_DATA_DESCRIPTOR over the first 48
// bytes, so the data area stays where it was sent.
#pragma once

#include <cstdint>

#include "backends/win32/records/records.h"

namespace tolvex {

struct ProtocolQueryBuffer {
  std::uint32_t PropertyId;
  std::uint32_t QueryType;
  STORAGE_PROTOCOL_SPECIFIC_DATA ProtocolSpecific;
  std::uint8_t Data[kNvmeIdentifySize];
};
static_assert(offsetof(ProtocolQueryBuffer, ProtocolSpecific) == offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));
static_assert(offsetof(ProtocolQueryBuffer, ProtocolSpecific) ==
              offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData));
static_assert(offsetof(ProtocolQueryBuffer, Data) == sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR));
static_assert(sizeof(ProtocolQueryBuffer) == 4144);

// The Identify Controller data goes with the adapter's property; the namespace's with the disk's,
// whose own namespace it is (sub-value 0: the driver knows which namespace the disk is).
inline ProtocolQueryBuffer MakeNvmeIdentifyQuery(std::uint32_t cns) {
  ProtocolQueryBuffer b{};
  b.PropertyId = cns == NVME_IDENTIFY_CNS_CONTROLLER ? StorageAdapterProtocolSpecificProperty
                                                     : StorageDeviceProtocolSpecificProperty;
  b.QueryType = PropertyStandardQuery;
  b.ProtocolSpecific.ProtocolType = ProtocolTypeNvme;
  b.ProtocolSpecific.DataType = NVMeDataTypeIdentify;
  b.ProtocolSpecific.ProtocolDataRequestValue = cns;
  b.ProtocolSpecific.ProtocolDataRequestSubValue = 0;
  b.ProtocolSpecific.ProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
  b.ProtocolSpecific.ProtocolDataLength = kNvmeIdentifySize;
  return b;
}

}  // namespace tolvex
