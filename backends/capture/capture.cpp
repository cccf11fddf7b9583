#include "backends/capture/capture.h"

#include <algorithm>

#include <chrono>
#include <cstdio>

#include "backends/win32/records/pass_through.h"

namespace tolvex::capture {

namespace {

std::string UtcNow() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace

int ThisProcessPassThroughBits() { return sizeof(SCSI_PASS_THROUGH) == sizeof(SCSI_PASS_THROUGH64) ? 64 : 32; }

Capture NewCapture(std::string programName, std::string programVersion) {
  Capture capture;
  capture.programName = std::move(programName);
  capture.programVersion = std::move(programVersion);
#if defined(_WIN32)
  capture.system = "windows";
#elif defined(__linux__)
  capture.system = "linux";
#else
  capture.system = "other";
#endif
  capture.processBits = static_cast<int>(sizeof(void*) * 8);
  capture.passThroughBits = ThisProcessPassThroughBits();
  capture.date = UtcNow();
  return capture;
}

std::int32_t RecordedWalkReach(std::vector<std::int32_t> listOpened) {
  std::sort(listOpened.begin(), listOpened.end());
  std::int32_t reach = 0;
  std::int64_t last = -1;  // the walk starts at 0
  for (const std::int32_t drive : listOpened) {
    if (drive < 0) continue;
    if (drive - last > kMostFailedOpensInARow) break;
    reach = drive;
    last = drive;
  }
  return reach;
}

}  // namespace tolvex::capture
