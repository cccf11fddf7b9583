// Building blocks for the record-level fake (simulated_storage.h): the records a drive of each bus
// answers with, as the Windows storage calls carry them. The record-neutral pieces (geometry
// values, IDENTIFY and INQUIRY data) are the typed builders' (testing/scripted_drives.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/win32/records/testing/simulated_storage.h"
#include "testing/scripted_drives.h"

namespace tolvex {
namespace records_sim {

// DISK_GEOMETRY of `geometry`, every byte of it returned.
SimulatedStorage::IoAnswer GeometryAnswer(const tolvex::Geometry& geometry);

// A STORAGE_DEVICE_DESCRIPTOR followed by its zero-terminated strings; an empty optional string
// gets offset 0.
std::vector<std::uint8_t> Descriptor(std::uint32_t busType, bool removable, std::optional<std::string> vendor,
                                     std::optional<std::string> product, std::optional<std::string> revision,
                                     std::optional<std::string> serial);

// SENDCMDOUTPARAMS (528 bytes) around IDENTIFY DEVICE data.
SimulatedStorage::IoAnswer SmartAnswer(const std::vector<std::uint8_t>& identify);
SimulatedStorage::IoAnswer DeviceNumberAnswer(std::uint32_t number);

// The records of the typed builders' drives (sim::SataDisk, sim::UsbDrive): the same drive, answered
// record by record.
SimulatedStorage::Drive SataDisk(const std::string& model, const std::string& serial, const std::string& firmware,
                                 std::uint32_t number, const tolvex::Geometry& geometry);
SimulatedStorage::Drive UsbDrive(bool removable, const std::string& vendor, const std::string& product,
                                 const std::string& revision, const std::string& serial,
                                 const tolvex::Geometry& geometry);

}  // namespace records_sim
}  // namespace tolvex
