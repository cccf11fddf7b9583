// The ATA logs read with READ LOG EXT, decoded: the General Purpose Log directory and the Device
// Statistics pages (the list of supported pages, general statistics, temperature statistics).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolvex::health {

// The directory: how many 512-byte pages each log address holds.
struct LogDirectory {
  std::uint16_t version = 0;
  std::array<std::uint16_t, 256> pages{};  // pages[0] unused: word 0 is the version
};
// None for fewer than 512 bytes.
std::optional<LogDirectory> DecodeLogDirectory(std::span<const std::uint8_t> data);

// One statistic: the flags of its top byte and its value, cut to the statistic's own width.
struct DeviceStatistic {
  std::uint8_t flags = 0;
  std::uint64_t value = 0;

  bool Valid() const;          // the value means something now
  bool Normalized() const;     // the value is on a scale of the device's, not a count
  bool NotificationSupported() const;
  bool ConditionMet() const;   // a monitored condition the device watches for has occurred
};

// Each statistic of a page is there when the device supports it (whether or not it is valid now).
struct GeneralStatistics {
  std::uint16_t revision = 0;
  std::optional<DeviceStatistic> powerOnResets, powerOnHours;  // 32 bits
  std::optional<DeviceStatistic> logicalSectorsWritten, writeCommands, logicalSectorsRead, readCommands;  // 48 bits
};
struct TemperatureStatistics {
  std::uint16_t revision = 0;
  // Signed 8-bit degrees Celsius (see Celsius).
  std::optional<DeviceStatistic> current, highest, lowest, maximumOperating, minimumOperating;
};

// Each page decoder needs the page's 8-byte header naming that page with a revision other than 0
// (a device answers a page it lacks with zeros); statistics past the end of a short answer are
// absent.
std::optional<std::vector<std::uint8_t>> DecodeSupportedStatisticsPages(std::span<const std::uint8_t> data);
std::optional<GeneralStatistics> DecodeGeneralStatistics(std::span<const std::uint8_t> data);
std::optional<TemperatureStatistics> DecodeTemperatureStatistics(std::span<const std::uint8_t> data);

// A valid statistic's value; a valid temperature statistic's degrees.
std::optional<std::uint64_t> ValidValue(const std::optional<DeviceStatistic>& statistic);
std::optional<int> Celsius(const std::optional<DeviceStatistic>& statistic);

}  // namespace tolvex::health
