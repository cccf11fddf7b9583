// SCSI log pages decoded: any page's parameters, and the supported pages, temperature,
// start-stop cycle counter and informational exceptions pages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolvex::health {

struct LogParameter {
  std::uint16_t code = 0;
  std::uint8_t control = 0;
  std::vector<std::uint8_t> value;
};

struct LogPage {
  std::uint8_t pageCode = 0;  // bits 5-0 of byte 0
  std::uint8_t subpage = 0;
  bool subpageFormat = false;
  std::vector<LogParameter> parameters;
  // The page said it held more than the answer does (an allocation length too small, or a page
  // that miscounts); the parameters are those the answer holds whole.
  bool truncated = false;
};

// None for fewer than the 4-byte head.
std::optional<LogPage> DecodeLogPage(std::span<const std::uint8_t> data);

// The page codes of the supported pages page (no subpages); none for another page.
std::optional<std::vector<std::uint8_t>> DecodeSupportedLogPages(std::span<const std::uint8_t> data);

struct ScsiTemperature {
  std::optional<int> currentCelsius;
  std::optional<int> referenceCelsius;  // the highest the maker specifies for continuous work
};
std::optional<ScsiTemperature> DecodeTemperaturePage(std::span<const std::uint8_t> data);

struct WeekOfYear {
  int year = 0, week = 0;
};
struct StartStopCycles {
  std::optional<WeekOfYear> manufactured, accounting;
  std::optional<std::uint32_t> specifiedStartStops, startStops;
  std::optional<std::uint32_t> specifiedLoadUnloads, loadUnloads;
};
std::optional<StartStopCycles> DecodeStartStopPage(std::span<const std::uint8_t> data);

// Parameter 0 of the informational exceptions page: the sense code of the latest exception (0/0
// when there has been none) and the latest temperature.
struct InformationalExceptions {
  std::uint8_t asc = 0, ascq = 0;
  std::optional<int> temperatureCelsius;

  bool FailurePredicted() const;  // FAILURE PREDICTION THRESHOLD EXCEEDED
  bool Warning() const;
};
// None for another page or a page without parameter 0.
std::optional<InformationalExceptions> DecodeInformationalExceptions(std::span<const std::uint8_t> data);

}  // namespace tolvex::health
