// ATA IDENTIFY DEVICE data of any length and content, decoded and shown.
#include <cstdint>
#include <span>

#include "fuzz/identity_checks.h"
#include "identity/ata_identity.h"
#include "protocol/ata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolvex::fuzz::Require;
  namespace id = tolvex::identity;
  const std::span<const std::uint8_t> answer(data, size);
  const id::AtaIdentity ata = id::DecodeAtaIdentify(answer);
  tolvex::fuzz::CheckString(ata.model, tolvex::ata::kModel.length);
  tolvex::fuzz::CheckString(ata.serial, tolvex::ata::kSerial.length);
  tolvex::fuzz::CheckString(ata.firmware, tolvex::ata::kFirmware.length);
  Require(!ata.sectors28 || (*ata.sectors28 != 0 && *ata.sectors28 <= 0x0FFFFFFF), "a 28-bit count beyond 28 bits");
  Require(!ata.physicalSectorSize || (ata.logicalSectorSize && *ata.physicalSectorSize >= *ata.logicalSectorSize),
          "a physical sector smaller than the logical one");
  Require(!ata.sataCurrentSpeed || (*ata.sataCurrentSpeed >= 1 && *ata.sataCurrentSpeed <= 3), "a link speed past Gen3");
  if (ata.integrity == id::Integrity::Valid) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < tolvex::ata::kIdentifySize; ++i) sum += data[i];
    Require(sum % 256 == 0, "a valid integrity word over bytes that do not sum to zero");
  }
  if (ata.integrity != id::Integrity::NotSet) Require(size >= tolvex::ata::kIdentifySize, "an integrity word past the data");
  if (auto bytes = ata.CapacityBytes()) Require(*bytes / ata.logicalSectorSize.value_or(512) == *ata.Sectors(), "a capacity that is not the sector count's");
  tolvex::fuzz::CheckSelfAgreement(id::AtaLayer("IDENTIFY", ata));
  id::DriveIdentity drive;
  drive.ata = ata;
  tolvex::fuzz::CheckShown(drive);
  return 0;
}
