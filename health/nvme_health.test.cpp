#include "health/nvme_health.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tolvex::health {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& data, std::size_t offset, std::uint64_t value, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) data[offset + i] = i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : 0;
}
void Put128(Bytes& data, std::size_t offset, std::uint64_t low, std::uint64_t high) {
  Put(data, offset, low, 8);
  Put(data, offset + 8, high, 8);
}

// The log of the emulated machine's NVMe drive as it answered: 323 K, one data unit and three
// commands read.
Bytes EmulatedLog() {
  Bytes data(512, 0);
  Put(data, 1, 0x0143, 2);
  Put(data, 32, 1, 1);
  Put(data, 64, 3, 1);
  return data;
}

TEST(NvmeHealth, DecodesTheEmulatedDrive) {
  const auto log = DecodeNvmeHealth(EmulatedLog());
  ASSERT_TRUE(log);
  EXPECT_FALSE(log->criticalWarning.Any());
  ASSERT_TRUE(log->compositeKelvin);
  EXPECT_EQ(KelvinToCelsius(*log->compositeKelvin), 50);
  EXPECT_EQ(log->dataUnitsRead, (Counter128{1, 0}));
  EXPECT_EQ(log->hostReadCommands.Decimal(), "3");
  EXPECT_EQ(log->dataUnitsWritten.Decimal(), "0");
  for (const auto& sensor : log->sensorsKelvin) EXPECT_FALSE(sensor);
}

TEST(NvmeHealth, WarningsAndEveryField) {
  Bytes data(512, 0);
  data[0] = 0x2D;  // spare, reliability, read-only, persistent memory
  data[3] = 4;
  data[4] = 10;
  data[5] = 255;  // past its rated life
  data[6] = 0x01;
  Put128(data, 48, 5, 1);  // 2^64 + 5 data units written
  Put128(data, 80, 0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF);
  Put128(data, 96, 42, 0);
  Put128(data, 112, 7, 0);
  Put128(data, 128, 26280, 0);
  Put128(data, 144, 3, 0);
  Put128(data, 160, 0, 0x10);
  Put128(data, 176, 1000000, 0);
  Put(data, 192, 120, 4);
  Put(data, 196, 0xFFFFFFFF, 4);
  Put(data, 200, 300, 2);  // sensor 1
  Put(data, 214, 250, 2);  // sensor 8
  Put(data, 216, 11, 4);
  Put(data, 220, 12, 4);
  Put(data, 224, 13, 4);
  Put(data, 228, 14, 4);
  const auto log = DecodeNvmeHealth(data);
  ASSERT_TRUE(log);
  const CriticalWarning w = log->criticalWarning;
  EXPECT_TRUE(w.Any() && w.SpareBelowThreshold() && w.ReliabilityDegraded() && w.ReadOnly() &&
              w.PersistentMemoryReadOnly());
  EXPECT_FALSE(w.TemperatureOutOfRange() || w.VolatileBackupFailed());
  EXPECT_FALSE(log->compositeKelvin);
  EXPECT_EQ(log->availableSpare, 4);
  EXPECT_EQ(log->spareThreshold, 10);
  EXPECT_EQ(log->percentageUsed, 255);
  EXPECT_EQ(log->enduranceGroupSummary, 1);
  EXPECT_EQ(log->dataUnitsWritten.Decimal(), "18446744073709551621");
  EXPECT_EQ(log->hostWriteCommands.Decimal(), "340282366920938463463374607431768211455");
  EXPECT_EQ(log->controllerBusyMinutes.Decimal(), "42");
  EXPECT_EQ(log->powerCycles.Decimal(), "7");
  EXPECT_EQ(log->powerOnHours.Decimal(), "26280");
  EXPECT_EQ(log->unsafeShutdowns.Decimal(), "3");
  EXPECT_EQ(log->mediaErrors.Decimal(), "295147905179352825856");  // 16 x 2^64
  EXPECT_EQ(log->errorLogEntries.Decimal(), "1000000");
  EXPECT_EQ(log->warningTemperatureMinutes, 120u);
  EXPECT_EQ(log->criticalTemperatureMinutes, 0xFFFFFFFFu);
  EXPECT_EQ(log->sensorsKelvin[0], 300);
  EXPECT_EQ(log->sensorsKelvin[7], 250);
  EXPECT_FALSE(log->sensorsKelvin[1]);
  EXPECT_EQ(KelvinToCelsius(*log->sensorsKelvin[7]), -23);
  EXPECT_EQ(log->thermalTransitions, (std::array<std::uint32_t, 2>{11, 12}));
  EXPECT_EQ(log->thermalSeconds, (std::array<std::uint32_t, 2>{13, 14}));
}

TEST(NvmeHealth, CountersInDecimalAcrossTheWord) {
  EXPECT_EQ((Counter128{0, 0}).Decimal(), "0");
  EXPECT_EQ((Counter128{9, 0}).Decimal(), "9");
  EXPECT_EQ((Counter128{10, 0}).Decimal(), "10");
  EXPECT_EQ((Counter128{0xFFFFFFFFFFFFFFFF, 0}).Decimal(), "18446744073709551615");
  EXPECT_EQ((Counter128{0, 1}).Decimal(), "18446744073709551616");
  EXPECT_EQ((Counter128{0x35C9ADC5DEA00000, 0x36}).Decimal(), "1000000000000000000000");  // 10^21
}

TEST(NvmeHealth, AShortLogIsRefused) {
  const Bytes log = EmulatedLog();
  for (std::size_t size : {0u, 1u, 232u, 511u}) EXPECT_FALSE(DecodeNvmeHealth(std::span(log).first(size))) << size;
}

}  // namespace
}  // namespace tolvex::health
