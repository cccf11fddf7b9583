#include "health/ata_smart.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "protocol/ata_smart.h"
#include "protocol/field.h"

namespace tolvex::health {

namespace {

namespace s = ata::smart;
namespace a = ata::smart::attribute;

// The first 512 bytes, when there are as many.
std::optional<std::span<const std::uint8_t>> Structure(std::span<const std::uint8_t> data) {
  if (data.size() < s::kDataSize) return std::nullopt;
  return data.first(s::kDataSize);
}

bool SumsToZero(std::span<const std::uint8_t> structure) {
  return std::accumulate(structure.begin(), structure.end(), 0u) % 256 == 0;
}

std::uint16_t Word(std::span<const std::uint8_t> structure, std::size_t offset) {
  return static_cast<std::uint16_t>(*wire::Little(structure, offset, 2));
}

std::span<const std::uint8_t> Entry(std::span<const std::uint8_t> structure, std::size_t slot) {
  return structure.subspan(s::kEntries + slot * s::kEntrySize, s::kEntrySize);
}

// The names of the standard ids, in id order.
constexpr std::pair<std::uint8_t, std::string_view> kNames[] = {
    {1, "Raw_Read_Error_Rate"},       {2, "Throughput_Performance"},    {3, "Spin_Up_Time"},
    {4, "Start_Stop_Count"},          {5, "Reallocated_Sector_Ct"},     {6, "Read_Channel_Margin"},
    {7, "Seek_Error_Rate"},           {8, "Seek_Time_Performance"},     {9, "Power_On_Hours"},
    {10, "Spin_Retry_Count"},         {11, "Calibration_Retry_Count"},  {12, "Power_Cycle_Count"},
    {13, "Read_Soft_Error_Rate"},     {175, "Program_Fail_Count_Chip"}, {176, "Erase_Fail_Count_Chip"},
    {177, "Wear_Leveling_Count"},     {178, "Used_Rsvd_Blk_Cnt_Chip"},  {179, "Used_Rsvd_Blk_Cnt_Tot"},
    {180, "Unused_Rsvd_Blk_Cnt_Tot"}, {181, "Program_Fail_Cnt_Total"},  {182, "Erase_Fail_Count_Total"},
    {183, "Runtime_Bad_Block"},       {184, "End-to-End_Error"},        {187, "Reported_Uncorrect"},
    {188, "Command_Timeout"},         {189, "High_Fly_Writes"},         {190, "Airflow_Temperature_Cel"},
    {191, "G-Sense_Error_Rate"},      {192, "Power-Off_Retract_Count"}, {193, "Load_Cycle_Count"},
    {194, "Temperature_Celsius"},     {195, "Hardware_ECC_Recovered"},  {196, "Reallocated_Event_Count"},
    {197, "Current_Pending_Sector"},  {198, "Offline_Uncorrectable"},   {199, "UDMA_CRC_Error_Count"},
    {200, "Multi_Zone_Error_Rate"},   {201, "Soft_Read_Error_Rate"},    {202, "Data_Address_Mark_Errs"},
    {203, "Run_Out_Cancel"},          {204, "Soft_ECC_Correction"},     {205, "Thermal_Asperity_Rate"},
    {206, "Flying_Height"},           {207, "Spin_High_Current"},       {208, "Spin_Buzz"},
    {209, "Offline_Seek_Performnce"}, {220, "Disk_Shift"},              {221, "G-Sense_Error_Rate"},
    {222, "Loaded_Hours"},            {223, "Load_Retry_Count"},        {224, "Load_Friction"},
    {225, "Load_Cycle_Count"},        {226, "Load-in_Time"},            {227, "Torq-amp_Count"},
    {228, "Power-off_Retract_Count"}, {230, "Head_Amplitude"},          {231, "Temperature_Celsius"},
    {232, "Available_Reservd_Space"}, {233, "Media_Wearout_Indicator"}, {240, "Head_Flying_Hours"},
    {241, "Total_LBAs_Written"},      {242, "Total_LBAs_Read"},         {250, "Read_Error_Retry_Rate"},
    {254, "Free_Fall_Sensor"},
};

}  // namespace

bool AttributeFlags::Prefailure() const { return (bits & a::kPrefailure) != 0; }
bool AttributeFlags::Online() const { return (bits & a::kOnline) != 0; }
bool AttributeFlags::Performance() const { return (bits & a::kPerformance) != 0; }
bool AttributeFlags::ErrorRate() const { return (bits & a::kErrorRate) != 0; }
bool AttributeFlags::EventCount() const { return (bits & a::kEventCount) != 0; }
bool AttributeFlags::SelfPreserving() const { return (bits & a::kSelfPreserving) != 0; }
std::string_view AttributeFlags::Type() const { return Prefailure() ? "Pre-fail" : "Old_age"; }
std::string_view AttributeFlags::Updated() const { return Online() ? "Always" : "Offline"; }

std::optional<AtaSmartData> DecodeAtaSmartData(std::span<const std::uint8_t> data) {
  const auto structure = Structure(data);
  if (!structure) return std::nullopt;
  const std::span<const std::uint8_t> d = *structure;
  AtaSmartData smart;
  smart.revision = Word(d, s::kRevision);
  for (std::size_t slot = 0; slot < s::kEntryCount; ++slot) {
    const auto entry = Entry(d, slot);
    if (entry[a::kId] == 0) continue;
    smart.attributes.push_back({slot, entry[a::kId], {Word(entry, a::kFlags)}, entry[a::kValue], entry[a::kWorst],
                                *wire::Little(entry, a::kRaw, a::kRawSize)});
  }
  smart.offlineCollectionStatus = d[s::kOfflineCollectionStatus];
  smart.selfTestStatus = d[s::kSelfTestStatus];
  smart.offlineCollectionSeconds = Word(d, s::kOfflineCollectionSeconds);
  smart.offlineCapability = d[s::kOfflineCapability];
  smart.smartCapability = Word(d, s::kCapability);
  smart.errorLoggingCapability = d[s::kErrorLoggingCapability];
  smart.shortTestMinutes = d[s::kShortTestMinutes];
  smart.conveyanceTestMinutes = d[s::kConveyanceTestMinutes];
  // A byte holds at most 254 minutes; longer tests say so with 0xFF and give the word.
  smart.extendedTestMinutes = d[s::kExtendedTestMinutes] == s::kExtendedInWord ? Word(d, s::kExtendedTestMinutesWord)
                                                                                : d[s::kExtendedTestMinutes];
  smart.checksumValid = SumsToZero(d);
  return smart;
}

std::optional<AtaThresholds> DecodeAtaThresholds(std::span<const std::uint8_t> data) {
  const auto structure = Structure(data);
  if (!structure) return std::nullopt;
  AtaThresholds thresholds;
  thresholds.revision = Word(*structure, s::kRevision);
  for (std::size_t slot = 0; slot < s::kEntryCount; ++slot) {
    const auto entry = Entry(*structure, slot);
    thresholds.entries[slot] = {entry[ata::smart::threshold::kId], entry[ata::smart::threshold::kValue]};
  }
  thresholds.checksumValid = SumsToZero(*structure);
  return thresholds;
}

std::optional<std::uint8_t> ThresholdOf(const AtaAttribute& attribute, const AtaThresholds& thresholds) {
  if (attribute.id == 0) return std::nullopt;
  if (attribute.slot < thresholds.entries.size() && thresholds.entries[attribute.slot].id == attribute.id)
    return thresholds.entries[attribute.slot].threshold;
  const auto found = std::find_if(thresholds.entries.begin(), thresholds.entries.end(),
                                  [&](const AtaThreshold& t) { return t.id == attribute.id; });
  if (found == thresholds.entries.end()) return std::nullopt;
  return found->threshold;
}

WhenFailed WhenFailedOf(const AtaAttribute& attribute, std::optional<std::uint8_t> threshold) {
  if (!threshold || *threshold == 0) return WhenFailed::Never;
  if (attribute.value <= *threshold) return WhenFailed::FailingNow;
  if (attribute.worst <= *threshold) return WhenFailed::InThePast;
  return WhenFailed::Never;
}

std::string_view WhenFailedText(WhenFailed when) {
  switch (when) {
    case WhenFailed::InThePast:
      return "In_the_past";
    case WhenFailed::FailingNow:
      return "FAILING_NOW";
    case WhenFailed::Never:
      break;
  }
  return "-";
}

std::optional<std::string_view> AtaAttributeName(std::uint8_t id) {
  const auto found = std::lower_bound(std::begin(kNames), std::end(kNames), id,
                                      [](const auto& name, std::uint8_t key) { return name.first < key; });
  if (found == std::end(kNames) || found->first != id) return std::nullopt;
  return found->second;
}

std::optional<SmartStatus> DecodeSmartReturnStatus(std::uint8_t lbaMid, std::uint8_t lbaHigh) {
  if (lbaMid == s::kSignatureMid && lbaHigh == s::kSignatureHigh) return SmartStatus::Good;
  if (lbaMid == s::kExceededMid && lbaHigh == s::kExceededHigh) return SmartStatus::ThresholdExceeded;
  return std::nullopt;
}

}  // namespace tolvex::health
