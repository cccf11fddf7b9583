#include "health/scsi_logs.h"

#include <algorithm>

#include "protocol/field.h"
#include "protocol/scsi_log.h"
#include "protocol/sense.h"

namespace tolvex::health {

namespace {

// The page when it is the one asked for (no subpage).
std::optional<LogPage> PageOf(std::span<const std::uint8_t> data, std::uint8_t code) {
  auto page = DecodeLogPage(data);
  if (!page || page->pageCode != code || page->subpage != 0) return std::nullopt;
  return page;
}

const LogParameter* Parameter(const LogPage& page, std::uint16_t code) {
  const auto found = std::find_if(page.parameters.begin(), page.parameters.end(),
                                  [&](const LogParameter& p) { return p.code == code; });
  return found == page.parameters.end() ? nullptr : &*found;
}

// A temperature byte of a parameter's value; 0xFF when the device cannot tell.
std::optional<int> Degrees(const LogParameter* parameter, std::size_t at) {
  if (parameter == nullptr || at >= parameter->value.size()) return std::nullopt;
  const std::uint8_t degrees = parameter->value[at];
  if (degrees == scsi::temperature::kUnknown) return std::nullopt;
  return degrees;
}

std::optional<std::uint32_t> Count(const LogParameter* parameter) {
  if (parameter == nullptr) return std::nullopt;
  const auto value = wire::Big(parameter->value, 0, scsi::start_stop::kCountSize);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// Four digits of a year and two of a week, as ASCII; blanks where the device never set them.
std::optional<WeekOfYear> Date(const LogParameter* parameter) {
  if (parameter == nullptr || parameter->value.size() < scsi::start_stop::kDateSize) return std::nullopt;
  int number[2] = {0, 0};
  for (std::size_t i = 0; i < scsi::start_stop::kDateSize; ++i) {
    const std::uint8_t c = parameter->value[i];
    if (c < '0' || c > '9') return std::nullopt;
    int& part = number[i < 4 ? 0 : 1];
    part = part * 10 + (c - '0');
  }
  return WeekOfYear{number[0], number[1]};
}

}  // namespace

std::optional<LogPage> DecodeLogPage(std::span<const std::uint8_t> data) {
  if (data.size() < scsi::kLogHeadSize) return std::nullopt;
  LogPage page;
  page.pageCode = data[scsi::kLogPageCode] & scsi::kPageCodeMask;
  page.subpageFormat = (data[scsi::kLogPageCode] & scsi::kSubpageFormat) != 0;
  page.subpage = data[scsi::kLogSubpage];
  const auto length = static_cast<std::size_t>(*wire::Big(data, scsi::kLogPageLength, 2));
  const std::size_t end = std::min(data.size(), scsi::kLogHeadSize + length);
  page.truncated = end < scsi::kLogHeadSize + length;
  for (std::size_t at = scsi::kLogHeadSize; at < end;) {
    if (end - at < scsi::kParameterHeadSize) {
      page.truncated = true;
      break;
    }
    const std::size_t valueLength = data[at + scsi::kParameterLength];
    if (end - at - scsi::kParameterHeadSize < valueLength) {
      page.truncated = true;
      break;
    }
    const auto value = data.subspan(at + scsi::kParameterHeadSize, valueLength);
    page.parameters.push_back({static_cast<std::uint16_t>(*wire::Big(data, at + scsi::kParameterCode, 2)),
                               data[at + scsi::kParameterControl], {value.begin(), value.end()}});
    at += scsi::kParameterHeadSize + valueLength;
  }
  return page;
}

std::optional<std::vector<std::uint8_t>> DecodeSupportedLogPages(std::span<const std::uint8_t> data) {
  if (data.size() < scsi::kLogHeadSize || (data[scsi::kLogPageCode] & scsi::kPageCodeMask) != scsi::log_page::kSupportedPages ||
      data[scsi::kLogSubpage] != 0)
    return std::nullopt;
  const auto length = static_cast<std::size_t>(*wire::Big(data, scsi::kLogPageLength, 2));
  const auto list = data.subspan(scsi::kLogHeadSize, std::min(length, data.size() - scsi::kLogHeadSize));
  std::vector<std::uint8_t> pages;
  for (std::uint8_t code : list) pages.push_back(code & scsi::kPageCodeMask);
  return pages;
}

std::optional<ScsiTemperature> DecodeTemperaturePage(std::span<const std::uint8_t> data) {
  const auto page = PageOf(data, scsi::log_page::kTemperature);
  if (!page) return std::nullopt;
  return ScsiTemperature{Degrees(Parameter(*page, scsi::temperature::kCurrent), scsi::temperature::kDegrees),
                         Degrees(Parameter(*page, scsi::temperature::kReference), scsi::temperature::kDegrees)};
}

std::optional<StartStopCycles> DecodeStartStopPage(std::span<const std::uint8_t> data) {
  const auto page = PageOf(data, scsi::log_page::kStartStopCycles);
  if (!page) return std::nullopt;
  namespace ss = scsi::start_stop;
  StartStopCycles cycles;
  cycles.manufactured = Date(Parameter(*page, ss::kManufactureDate));
  cycles.accounting = Date(Parameter(*page, ss::kAccountingDate));
  cycles.specifiedStartStops = Count(Parameter(*page, ss::kSpecifiedStartStopCycles));
  cycles.startStops = Count(Parameter(*page, ss::kStartStopCycles));
  cycles.specifiedLoadUnloads = Count(Parameter(*page, ss::kSpecifiedLoadUnloadCycles));
  cycles.loadUnloads = Count(Parameter(*page, ss::kLoadUnloadCycles));
  return cycles;
}

bool InformationalExceptions::FailurePredicted() const { return asc == scsi::kAscFailurePredicted; }
bool InformationalExceptions::Warning() const { return asc == scsi::kAscWarning; }

std::optional<InformationalExceptions> DecodeInformationalExceptions(std::span<const std::uint8_t> data) {
  const auto page = PageOf(data, scsi::log_page::kInformationalExceptions);
  if (!page) return std::nullopt;
  const LogParameter* general = Parameter(*page, scsi::exceptions::kGeneral);
  if (general == nullptr || general->value.size() <= scsi::exceptions::kAscq) return std::nullopt;
  return InformationalExceptions{general->value[scsi::exceptions::kAsc], general->value[scsi::exceptions::kAscq],
                                 Degrees(general, scsi::exceptions::kTemperature)};
}

}  // namespace tolvex::health
