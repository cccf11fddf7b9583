// Building blocks for scripted drives: the records a drive of each bus answers with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/simulated/simulated_storage.h"

namespace tolvex {
// Building blocks for scripted drives.
namespace sim {

tolvex::Geometry Geometry(std::int64_t cylinders, std::int32_t tracks, std::int32_t sectors,
                          std::int32_t bytesPerSector);
SimulatedStorage::IoAnswer GeometryAnswer(const tolvex::Geometry& geometry);

// A STORAGE_DEVICE_DESCRIPTOR followed by its zero-terminated strings; an empty optional string
// gets offset 0.
std::vector<std::uint8_t> Descriptor(std::uint32_t busType, bool removable,
                                     std::optional<std::string> vendor,
                                     std::optional<std::string> product,
                                     std::optional<std::string> revision,
                                     std::optional<std::string> serial);

// 512 bytes of IDENTIFY DEVICE data with the three strings in ATA order, blank padded.
std::vector<std::uint8_t> IdentifyData(const std::string& model, const std::string& serial,
                                       const std::string& firmware);
// SENDCMDOUTPARAMS (528 bytes) around IDENTIFY DEVICE data.
SimulatedStorage::IoAnswer SmartAnswer(const std::vector<std::uint8_t>& identify);
// 36 bytes of standard INQUIRY data, blank padded.
std::vector<std::uint8_t> InquiryData(const std::string& vendor, const std::string& product,
                                      const std::string& revision);
SimulatedStorage::IoAnswer DeviceNumberAnswer(std::uint32_t number);

// Drives that answer everything the report asks, as their bus would.
SimulatedStorage::Drive SataDisk(const std::string& model, const std::string& serial,
                                 const std::string& firmware, std::uint32_t number,
                                 const tolvex::Geometry& geometry);
SimulatedStorage::Drive UsbDrive(bool removable, const std::string& vendor,
                                 const std::string& product, const std::string& revision,
                                 const std::string& serial, const tolvex::Geometry& geometry);

}  // namespace sim
}  // namespace tolvex
