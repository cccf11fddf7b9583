#include "health/ata_logs.h"

#include <algorithm>

#include "protocol/ata_smart.h"
#include "protocol/field.h"

namespace tolvex::health {

namespace {

namespace ds = ata::devstat;

// The page's header, when it names `page` and the device supports it: its revision.
std::optional<std::uint16_t> PageRevision(std::span<const std::uint8_t> data, std::uint8_t page) {
  const auto revision = wire::Little(data, ds::kRevision, 2);
  if (!revision || *revision == 0 || !wire::Holds(data, ds::kPageNumber, 1) || data[ds::kPageNumber] != page)
    return std::nullopt;
  return static_cast<std::uint16_t>(*revision);
}

// The statistic at `offset`, `bits` wide, when the answer holds it and the device supports it.
std::optional<DeviceStatistic> Statistic(std::span<const std::uint8_t> data, std::size_t offset, unsigned bits) {
  const auto qword = wire::Little(data, offset, ds::kStatisticSize);
  if (!qword) return std::nullopt;
  const auto flags = static_cast<std::uint8_t>(*qword >> 56);
  if ((flags & ds::kSupported) == 0) return std::nullopt;
  return DeviceStatistic{flags, *qword & ((std::uint64_t{1} << bits) - 1)};
}

}  // namespace

std::optional<LogDirectory> DecodeLogDirectory(std::span<const std::uint8_t> data) {
  if (data.size() < ata::log::kPageSize) return std::nullopt;
  LogDirectory directory;
  directory.version = static_cast<std::uint16_t>(*wire::Little(data, ata::log::kDirectoryVersion, 2));
  for (std::size_t log = 1; log < directory.pages.size(); ++log)
    directory.pages[log] = static_cast<std::uint16_t>(*wire::Little(data, 2 * log, 2));
  return directory;
}

bool DeviceStatistic::Valid() const { return (flags & ds::kValid) != 0; }
bool DeviceStatistic::Normalized() const { return (flags & ds::kNormalized) != 0; }
bool DeviceStatistic::NotificationSupported() const { return (flags & ds::kNotificationSupported) != 0; }
bool DeviceStatistic::ConditionMet() const { return (flags & ds::kConditionMet) != 0; }

std::optional<std::vector<std::uint8_t>> DecodeSupportedStatisticsPages(std::span<const std::uint8_t> data) {
  if (!PageRevision(data, ds::kSupportedPages) || !wire::Holds(data, ds::kPageCount, 1)) return std::nullopt;
  // The list ends where the answer does, whatever its count says.
  const std::size_t count = std::min<std::size_t>(data[ds::kPageCount], data.size() - ds::kPageList);
  const auto list = data.subspan(ds::kPageList, count);
  return std::vector<std::uint8_t>(list.begin(), list.end());
}

std::optional<GeneralStatistics> DecodeGeneralStatistics(std::span<const std::uint8_t> data) {
  const auto revision = PageRevision(data, ds::kGeneral);
  if (!revision) return std::nullopt;
  GeneralStatistics general;
  general.revision = *revision;
  general.powerOnResets = Statistic(data, ds::kPowerOnResets, 32);
  general.powerOnHours = Statistic(data, ds::kPowerOnHours, 32);
  general.logicalSectorsWritten = Statistic(data, ds::kLogicalSectorsWritten, 48);
  general.writeCommands = Statistic(data, ds::kWriteCommands, 48);
  general.logicalSectorsRead = Statistic(data, ds::kLogicalSectorsRead, 48);
  general.readCommands = Statistic(data, ds::kReadCommands, 48);
  return general;
}

std::optional<TemperatureStatistics> DecodeTemperatureStatistics(std::span<const std::uint8_t> data) {
  const auto revision = PageRevision(data, ds::kTemperature);
  if (!revision) return std::nullopt;
  TemperatureStatistics temperature;
  temperature.revision = *revision;
  temperature.current = Statistic(data, ds::kCurrentTemperature, 8);
  temperature.highest = Statistic(data, ds::kHighestTemperature, 8);
  temperature.lowest = Statistic(data, ds::kLowestTemperature, 8);
  temperature.maximumOperating = Statistic(data, ds::kMaximumOperatingTemperature, 8);
  temperature.minimumOperating = Statistic(data, ds::kMinimumOperatingTemperature, 8);
  return temperature;
}

std::optional<std::uint64_t> ValidValue(const std::optional<DeviceStatistic>& statistic) {
  if (!statistic || !statistic->Valid()) return std::nullopt;
  return statistic->value;
}

std::optional<int> Celsius(const std::optional<DeviceStatistic>& statistic) {
  const auto value = ValidValue(statistic);
  if (!value) return std::nullopt;
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(*value));
}

}  // namespace tolvex::health
