// The program's own work per listed drive and per report, on scripted drives that answer at once.
#include <benchmark/benchmark.h>

#include "report/report.h"
#include "testing/test_rig.h"

namespace tolvex {
namespace {

// Keeps only what a window would have to hold, so the figures are the core's.
class DiscardingView final : public View {
 public:
  // Sums the lengths of the texts received, in characters, not a count of lines. Both benchmarks
  // pass the sum to DoNotOptimize after their loop, so the work of building the texts has a result
  // that is used.
  std::size_t lines = 0;
  void AppendDriveLine(const Text& line) override { lines += line.size(); }
  void ShowMessageBox(const Text&, MessageIcon) override {}
  int SelectedIndex() const override { return 0; }
  Text DriveLineText(int) const override { return u"\\\\.\\PHYSICALDRIVE0 : 931.51GB"; }
  void SetPersistentDrawing(bool) override {}
  void ClearOutput() override {}
  void AppendOutputLine(const Text& line) override { lines += line.size(); }
};

void BM_GetPhysicalDrives64(benchmark::State& state) {
  TestRig rig;
  for (int i = 0; i < 64; ++i)
    rig.storage.SetDrive(i, sim::SataDisk("Disk", "SN", "FW", 0, sim::Geometry(121601, 255, 63, 512)));
  SimulatedDrives& storage = rig.storage;
  const Platform& platform = rig.platform;
  DiscardingView view;
  for (auto _ : state) {
    GetPhysicalDrives(platform, view);
    storage.ClearRecords();
  }
  benchmark::DoNotOptimize(view.lines);
  state.counters["per_drive"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 64, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_GetPhysicalDrives64)->Unit(benchmark::kMicrosecond);

void BM_ReportSelectedDriveAllProbes(benchmark::State& state) {
  TestRig rig;
  rig.storage.SetDrive(0, sim::SataDisk("QEMU SATA Disk Alpha", "ALPHA0001", "A1.0", 0,
                                        sim::Geometry(121601, 255, 63, 512)));
  SimulatedDrives& storage = rig.storage;
  const Platform& platform = rig.platform;
  DiscardingView view;
  for (auto _ : state) {
    ReportSelectedDrive(platform, view);
    storage.ClearRecords();
  }
  benchmark::DoNotOptimize(view.lines);
}
BENCHMARK(BM_ReportSelectedDriveAllProbes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tolvex

BENCHMARK_MAIN();
