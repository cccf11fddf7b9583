// Building blocks for scripted drives (backends/simulated/simulated_drives.h): the commands the core
// sends, composed from the same protocol/ helpers the core composes them from, the answers a drive
// gives, and whole drives of each bus that answer what the report asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backends/simulated/simulated_drives.h"

namespace tolvex {
namespace sim {

using Drive = SimulatedDrives::Drive;

tolvex::Geometry Geometry(std::int64_t cylinders, std::int32_t tracks, std::int32_t sectors,
                          std::int32_t bytesPerSector);
// The geometry as the system gives it; `complete` false for an answer that filled only part of it.
tolvex::GeometryAnswer GeometryAnswer(const tolvex::Geometry& geometry, bool complete = true);

// The descriptor with its strings as the system's answer gives them: each up to its first zero
// byte; no value for a string the descriptor has not.
tolvex::Descriptor Descriptor(std::uint32_t busType, bool removable, std::optional<std::string> vendor,
                              std::optional<std::string> product, std::optional<std::string> revision,
                              std::optional<std::string> serial);

// 512 bytes of IDENTIFY DEVICE data with the three strings in ATA order, blank padded.
Bytes IdentifyData(const std::string& model, const std::string& serial, const std::string& firmware);
// 36 bytes of standard INQUIRY data, blank padded.
Bytes InquiryData(const std::string& vendor, const std::string& product, const std::string& revision);
// A VPD page as a drive returns it: the head (device type 0, the page code, the length) and `body`.
Bytes VpdPageData(std::uint8_t page, const Bytes& body);

// --- The commands the core sends ---------------------------------------------------------------------
// IDENTIFY DEVICE through the SMART interface, with the registers it has always been given (sector
// number 1, device 0xA0); the drive number is no part of the script's key.
AtaCommand SmartIdentify(std::uint8_t driveNumber = 0);
// IDENTIFY DEVICE in ATA PASS-THROUGH (12), one block.
ScsiCommand SatIdentify();
// Standard INQUIRY of 192 bytes: the probe's, and the identity's for a drive the probe skipped.
ScsiCommand Inquiry();
// A vital product data page, 255 bytes.
ScsiCommand VpdInquiry(std::uint8_t page);
// READ CAPACITY (16) with room for its 32 bytes, and READ CAPACITY (10) with room for its 8, which
// the identity asks only where (16) is a command the path does not take.
ScsiCommand ReadCapacity16();
ScsiCommand ReadCapacity10();
// NVMe Identify of the controller (CNS 1) or of the drive's namespace (CNS 0), 4096 bytes.
NvmeAdminCommand NvmeIdentify(std::uint32_t cns);

// --- Answers -------------------------------------------------------------------------------------------
// The command completed with status GOOD and sent `data`, every byte of it counted.
ScsiResult Good(Bytes data);
// CHECK CONDITION with `sense` (the device's sense bytes, none when it wrote none).
ScsiResult CheckCondition(Bytes sense = {});
// Another status without sense (BUSY 0x08, RESERVATION CONFLICT 0x18 and the like).
ScsiResult WithStatus(std::uint8_t status);
// `registers`: what the command left, where the system returns them.
AtaResult AtaGood(Bytes data, std::optional<AtaRegisters> registers = std::nullopt);
NvmeResult NvmeGood(Bytes data);
// The call itself fails with the system error `code`.
template <typename Result>
Result Failed(std::uint32_t code) {
  Result result;
  result.category = CommandCategory::SystemError;
  result.systemError = code;
  return result;
}

// --- Scripting a drive --------------------------------------------------------------------------------
void Answer(Drive& drive, const ScsiCommand& command, ScsiResult result);
void Answer(Drive& drive, const AtaCommand& command, AtaResult result);
void Answer(Drive& drive, const NvmeAdminCommand& command, NvmeResult result);
// The command completes with `data`.
void Answer(Drive& drive, const ScsiCommand& command, Bytes data);
void Answer(Drive& drive, const AtaCommand& command, Bytes data);
void Answer(Drive& drive, const NvmeAdminCommand& command, Bytes data);
// The command fails with the system error `code`.
void Fail(Drive& drive, const ScsiCommand& command, std::uint32_t code);
void Fail(Drive& drive, const AtaCommand& command, std::uint32_t code);
void Fail(Drive& drive, const NvmeAdminCommand& command, std::uint32_t code);
// The drive no longer knows the command: it fails as an unscripted one does.
void Forget(Drive& drive, const ScsiCommand& command);
void Forget(Drive& drive, const AtaCommand& command);
// The VPD INQUIRY of `page` completes with the page: its head and `body` (VpdPageData).
void VpdPage(Drive& drive, std::uint8_t page, const Bytes& body);

// --- Drives ------------------------------------------------------------------------------------------
// A drive every open of which fails with `code`.
Drive OpenFails(std::uint32_t code);
// Drives that answer everything the report asks, as their bus would.
// A SATA disk: the descriptor without a vendor, IDENTIFY through SMART and through the translation,
// and the translation's standard INQUIRY data ("ATA", the model's first 16 characters, the firmware's
// first 4).
Drive SataDisk(const std::string& model, const std::string& serial, const std::string& firmware,
               std::uint32_t number, const tolvex::Geometry& geometry);
// A USB drive (device number 1) whose bridge answers INQUIRY and does not translate ATA
// PASS-THROUGH.
Drive UsbDrive(bool removable, const std::string& vendor, const std::string& product,
               const std::string& revision, const std::string& serial, const tolvex::Geometry& geometry);

}  // namespace sim
}  // namespace tolvex
