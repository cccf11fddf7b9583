// ATA IDENTIFY DEVICE data decoded, and the names the standards give its version codes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "identity/model.h"

namespace tolvex::identity {

// Whatever of the 512 bytes `data` holds; words past its end are not reported.
AtaIdentity DecodeAtaIdentify(std::span<const std::uint8_t> data);

// The ATA version as the standards name it: the minor revision's name where it names the major
// version too, else the major version's name and the minor revision's ("ATA/ATAPI-7, ATA/ATAPI-5
// published, ANSI NCITS 340-2000"); none when neither word is reported.
std::optional<std::string> AtaVersionText(const AtaIdentity& ata);
// "SATA 3.2" for word 222; none for a transport it does not name.
std::optional<std::string> SataVersionName(std::uint16_t word222);
// "1.5 Gb/s", "3.0 Gb/s", "6.0 Gb/s" for generations 1-3.
std::optional<std::string> SataSpeedName(unsigned generation);
// The highest generation of a word 76 bit mask (bits 1-3), or 0.
unsigned HighestSataSpeed(std::uint16_t speeds);
// "2.5 inches" and the like for word 168; none for a reserved value.
std::optional<std::string> AtaFormFactorName(std::uint16_t word168);
// The security state in the words of the security states ("Disabled, NOT FROZEN [SEC1]").
std::string AtaSecurityText(const AtaSecurity& security);

}  // namespace tolvex::identity
