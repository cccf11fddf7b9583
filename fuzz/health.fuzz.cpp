// Every health decoder over the same bytes of any length and content: the SMART data and
// threshold structures, RETURN STATUS and CHECK POWER MODE registers, the ATA log directory and
// Device Statistics pages, the NVMe SMART / Health log, the SCSI log pages and sense data. What a
// decoder returns must keep to what the bytes hold.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "fuzz/fuzz_input.h"
#include "health/ata_logs.h"
#include "health/ata_smart.h"
#include "health/nvme_health.h"
#include "health/power.h"
#include "health/scsi_logs.h"
#include "protocol/sense.h"

namespace {

using tolvex::fuzz::Require;
namespace h = tolvex::health;
using Span = std::span<const std::uint8_t>;

void CheckAttributeState(const h::AtaAttribute& a, std::optional<std::uint8_t> threshold) {
  switch (h::WhenFailedOf(a, threshold)) {
    case h::WhenFailed::FailingNow:
      Require(threshold && *threshold != 0 && a.value <= *threshold, "failing now above its threshold");
      break;
    case h::WhenFailed::InThePast:
      Require(threshold && *threshold != 0 && a.worst <= *threshold && a.value > *threshold,
              "failed in the past without a worst value at its threshold");
      break;
    case h::WhenFailed::Never:
      Require(!threshold || *threshold == 0 || (a.value > *threshold && a.worst > *threshold),
              "never failed at its threshold");
      break;
  }
}

void CheckSmart(Span bytes) {
  const auto data = h::DecodeAtaSmartData(bytes);
  const auto thresholds = h::DecodeAtaThresholds(bytes);
  Require(data.has_value() == (bytes.size() >= 512) && thresholds.has_value() == data.has_value(),
          "a SMART structure decoded from other than 512 bytes");
  if (!data) return;
  Require(data->attributes.size() <= 30, "more attributes than the table holds");
  std::optional<std::size_t> previous;
  for (const h::AtaAttribute& a : data->attributes) {
    Require(a.slot < 30 && (!previous || a.slot > *previous), "attribute slots out of order");
    previous = a.slot;
    Require(a.id != 0 && a.id == bytes[2 + 12 * a.slot], "an attribute that is not its entry");
    Require(a.raw < (std::uint64_t{1} << 48), "a raw value past 48 bits");
    if (const auto name = h::AtaAttributeName(a.id)) Require(!name->empty(), "an empty attribute name");
    const auto threshold = h::ThresholdOf(a, *thresholds);
    CheckAttributeState(a, threshold);
    CheckAttributeState(a, std::nullopt);
  }
}

void CheckRegisters(Span bytes) {
  if (bytes.size() >= 2) {
    const auto status = h::DecodeSmartReturnStatus(bytes[0], bytes[1]);
    Require(!status || (*status == h::SmartStatus::Good) == (bytes[0] == 0x4F && bytes[1] == 0xC2),
            "a status from other registers");
  }
  if (!bytes.empty()) {
    if (const auto condition = h::DecodeCheckPowerMode(bytes[0]))
      Require(!condition->byTimer, "an ATA power mode that names its cause");
  }
}

void CheckLogs(Span bytes) {
  Require(h::DecodeLogDirectory(bytes).has_value() == (bytes.size() >= 512), "a directory from other than a page");
  if (const auto pages = h::DecodeSupportedStatisticsPages(bytes))
    Require(bytes.size() >= 9 && pages->size() <= bytes.size() - 9 && pages->size() <= bytes[8],
            "more supported pages than the answer or its count");
  auto width = [](const std::optional<h::DeviceStatistic>& s, unsigned bits) {
    Require(!s || ((s->flags & 0x80) != 0 && s->value < (std::uint64_t{1} << bits)), "a statistic past its width");
  };
  if (const auto general = h::DecodeGeneralStatistics(bytes)) {
    Require(general->revision != 0 && bytes[2] == 0x01, "general statistics from another page");
    width(general->powerOnResets, 32);
    width(general->powerOnHours, 32);
    for (const auto* s : {&general->logicalSectorsWritten, &general->writeCommands, &general->logicalSectorsRead,
                          &general->readCommands})
      width(*s, 48);
  }
  if (const auto t = h::DecodeTemperatureStatistics(bytes)) {
    for (const auto* s : {&t->current, &t->highest, &t->lowest, &t->maximumOperating, &t->minimumOperating}) {
      width(*s, 8);
      if (const auto degrees = h::Celsius(*s)) Require(*degrees >= -128 && *degrees <= 127, "a temperature past a byte");
    }
  }
}

void CheckCounter(const h::Counter128& c) {
  const std::string digits = c.Decimal();
  Require(!digits.empty() && digits.size() <= 39 && (digits == "0" || digits[0] != '0'), "a counter's digits");
  for (char d : digits) Require(d >= '0' && d <= '9', "a counter with a character not a digit");
  if (c.high == 0) Require(digits == std::to_string(c.low), "a 64-bit counter in other digits");
}

void CheckNvme(Span bytes) {
  const auto log = h::DecodeNvmeHealth(bytes);
  Require(log.has_value() == (bytes.size() >= 512), "a health log from other than 512 bytes");
  if (!log) return;
  Require(!log->compositeKelvin || *log->compositeKelvin != 0, "a composite temperature of 0 K");
  for (const auto* c : {&log->dataUnitsRead, &log->dataUnitsWritten, &log->hostReadCommands, &log->hostWriteCommands,
                        &log->controllerBusyMinutes, &log->powerCycles, &log->powerOnHours, &log->unsafeShutdowns,
                        &log->mediaErrors, &log->errorLogEntries})
    CheckCounter(*c);
}

void CheckScsi(Span bytes) {
  if (const auto page = h::DecodeLogPage(bytes)) {
    const std::size_t length = bytes[2] << 8 | bytes[3];
    std::size_t used = 4;
    for (const h::LogParameter& p : page->parameters) used += 4 + p.value.size();
    Require(used <= bytes.size() && used <= 4 + length, "parameters past the page or the answer");
    Require(page->truncated || used == 4 + length, "a whole page whose parameters do not fill it");
  } else {
    Require(bytes.size() < 4, "a page head refused");
  }
  if (const auto pages = h::DecodeSupportedLogPages(bytes))
    for (std::uint8_t code : *pages) Require(code < 64, "a page code past six bits");
  auto degrees = [](std::optional<int> t) { Require(!t || (*t >= 0 && *t < 255), "a temperature past its byte"); };
  if (const auto t = h::DecodeTemperaturePage(bytes)) {
    degrees(t->currentCelsius);
    degrees(t->referenceCelsius);
  }
  if (const auto cycles = h::DecodeStartStopPage(bytes))
    for (const auto* date : {&cycles->manufactured, &cycles->accounting})
      if (*date) Require((*date)->year <= 9999 && (*date)->week <= 99, "a date of more digits than its field");
  if (const auto e = h::DecodeInformationalExceptions(bytes)) degrees(e->temperatureCelsius);
}

void CheckSense(Span bytes) {
  const auto codes = tolvex::scsi::DecodeSense(bytes);
  if (codes) Require(codes->senseKey < 16, "a sense key past four bits");
  if (tolvex::scsi::DecodeAtaReturnedRegisters(bytes)) Require(codes.has_value(), "registers from sense of no format");
  if (const auto power = h::DecodeRequestSensePower(bytes))
    Require(codes && codes->senseKey == 0 && !codes->deferred, "a power condition from sense that reports another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Span bytes(data, size);
  CheckSmart(bytes);
  CheckRegisters(bytes);
  CheckLogs(bytes);
  CheckNvme(bytes);
  CheckScsi(bytes);
  CheckSense(bytes);
  return 0;
}
