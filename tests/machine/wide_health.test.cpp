// Runs inside the emulated machine on the wide drive set: for every drive whose health the terminal
// program reads (`--all --json --health`), what smartctl -H -A -j ($SMARTCTL) prints for the same
// device must stand, equal, in the program's `.drives[].health`: the verdict, the temperature, the
// power-on hours and power cycles, each ATA attribute, and the NVMe log's fields. The program reads
// first; the counters a read of the log may move (the commands and data units the controller
// counts) may only have grown by the time smartctl reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "testing/run_program.h"

namespace tolvex::machine {
namespace {

using json = nlohmann::json;

const std::set<std::string> kGrowing = {"data_units_read", "data_units_written", "host_reads", "host_writes",
                                        "controller_busy_time"};

// The value at `pointer`, or null where there is none.
json At(const json& doc, const std::string& pointer) { return doc.value(json::json_pointer(pointer), json()); }

json SmartctlHealth(const std::string& device) {
  const std::string command = "'" + std::string(std::getenv("SMARTCTL")) + "' -H -A -j " + device + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return nullptr;
  const std::string out = detail::ReadAll(pipe);
  pclose(pipe);
  const json doc = json::parse(out, nullptr, false);
  return doc.is_discarded() ? json(nullptr) : doc;
}

void CompareAttributes(const json& ours, const json& smartctl) {
  ASSERT_TRUE(ours.is_object() && ours.contains("table")) << "no attribute table";
  ASSERT_EQ(ours["table"].size(), smartctl["table"].size());
  for (std::size_t i = 0; i < smartctl["table"].size(); ++i) {
    const json& s = smartctl["table"][i];
    const json& o = ours["table"][i];
    SCOPED_TRACE("attribute " + s["id"].dump());
    for (const char* key : {"/id", "/value", "/worst", "/thresh", "/when_failed", "/flags/value", "/raw/value"})
      EXPECT_EQ(At(o, key), At(s, key)) << key;
  }
}

TEST(HealthAgainstSmartctl, WhatTheProgramReadsIsWhatSmartctlPrints) {
  ASSERT_NE(std::getenv("SMARTCTL"), nullptr) << "SMARTCTL is not set";
  const ProgramOutput run = RunTolvexProgram("--all --json --health");
  const json doc = json::parse(run.out, nullptr, false);
  ASSERT_FALSE(doc.is_discarded()) << run.err;
  int read = 0;
  for (const json& drive : doc["drives"]) {
    if (!drive["devicePath"].is_string() || !drive["health"].is_object() || !drive["health"]["read"].get<bool>())
      continue;
    const std::string device = drive["devicePath"].get<std::string>();
    SCOPED_TRACE(device);
    const json& ours = drive["health"];
    const json smartctl = SmartctlHealth(device);
    ASSERT_TRUE(smartctl.is_object()) << "smartctl read nothing";
    ++read;
    ASSERT_TRUE(smartctl.contains("smart_status"));
    EXPECT_EQ(At(ours, "/smart_status/passed"), At(smartctl, "/smart_status/passed"));
    EXPECT_EQ(ours["verdict"], At(smartctl, "/smart_status/passed") == true ? "PASSED" : "FAILED");
    for (const char* key : {"/temperature/current", "/power_on_time/hours", "/power_cycle_count"}) {
      if (At(smartctl, key).is_null()) continue;
      EXPECT_EQ(At(ours, key), At(smartctl, key)) << key;
    }
    if (smartctl.contains("ata_smart_attributes"))
      CompareAttributes(At(ours, "/ata_smart_attributes"), smartctl["ata_smart_attributes"]);
    if (smartctl.contains("nvme_smart_health_information_log")) {
      const json log = At(ours, "/nvme_smart_health_information_log");
      ASSERT_TRUE(log.is_object()) << "no NVMe log";
      for (const auto& [key, value] : smartctl["nvme_smart_health_information_log"].items()) {
        ASSERT_TRUE(log.contains(key)) << key << ": smartctl prints " << value.dump() << ", the program has none";
        if (kGrowing.contains(key))
          EXPECT_LE(log[key].get<double>(), value.get<double>()) << key;
        else
          EXPECT_EQ(log[key], value) << key;
      }
    }
  }
  // The wide set's drives whose health the program reads on this kernel: its SATA disks and its
  // NVMe namespaces.
  EXPECT_GE(read, 5);
  std::printf("compared the health of %d drives\n", read);
}

}  // namespace
}  // namespace tolvex::machine
