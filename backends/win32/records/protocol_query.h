// The request record of an NVMe query through IOCTL_STORAGE_QUERY_PROPERTY: the query's two
// selectors, the protocol-specific record where its parameters start, then the data area, sent and
// answered in one buffer. The answer puts a STORAGE_PROTOCOL_DATA_DESCRIPTOR over the first 48
// bytes, so the data area stays where it was sent.
#pragma once

#include <cstdint>

#include "backends/win32/records/records.h"

namespace tolvex {

template <std::uint32_t DataSize>
struct ProtocolQueryBufferOf {
  std::uint32_t PropertyId;
  std::uint32_t QueryType;
  STORAGE_PROTOCOL_SPECIFIC_DATA ProtocolSpecific;
  std::uint8_t Data[DataSize];
};

// Identify: a 4096-byte structure.
using ProtocolQueryBuffer = ProtocolQueryBufferOf<kNvmeIdentifySize>;
static_assert(offsetof(ProtocolQueryBuffer, ProtocolSpecific) == offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters));
static_assert(offsetof(ProtocolQueryBuffer, ProtocolSpecific) ==
              offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData));
static_assert(offsetof(ProtocolQueryBuffer, Data) == sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR));
static_assert(sizeof(ProtocolQueryBuffer) == 4144);

// The SMART / Health log: 512 bytes.
using HealthLogQueryBuffer = ProtocolQueryBufferOf<kNvmeHealthLogSize>;
static_assert(offsetof(HealthLogQueryBuffer, Data) == sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR));
static_assert(sizeof(HealthLogQueryBuffer) == 560);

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

// The whole SMART / Health log of the controller: the adapter's property (the controller's log,
// namespace FFFFFFFFh), from offset 0, no log specific identifier, the asynchronous event
// retained, as the Get Log Page the allow list admits.
inline HealthLogQueryBuffer MakeNvmeHealthLogQuery() {
  HealthLogQueryBuffer b{};
  b.PropertyId = StorageAdapterProtocolSpecificProperty;
  b.QueryType = PropertyStandardQuery;
  b.ProtocolSpecific.ProtocolType = ProtocolTypeNvme;
  b.ProtocolSpecific.DataType = NVMeDataTypeLogPage;
  b.ProtocolSpecific.ProtocolDataRequestValue = NVME_LOG_PAGE_HEALTH_INFO;
  b.ProtocolSpecific.ProtocolDataRequestSubValue4 = kLogPageRetainAsynEvent;
  b.ProtocolSpecific.ProtocolDataOffset = sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA);
  b.ProtocolSpecific.ProtocolDataLength = kNvmeHealthLogSize;
  return b;
}

}  // namespace tolvex
