// Runs inside the emulated machine on the wide drive set: the terminal program ($TOLVEX) run as a
// user would, its list, `--all`, `--all --json` and `--drive N` of every drive, compared with what
// the drive set configured ($TOLVEX_EXPECTED).
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "tests/machine/drive_table.h"

namespace tolvex::machine {
namespace {

using json = nlohmann::json;

// A report line as the terminal shows it: control characters in their visible form.
std::string Visible(const std::string& line) {
  std::string shown;
  for (unsigned char c : line) {
    if (c == 0) {
      shown += "\\0";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

std::string TextOf(const json& field) { return field.is_null() ? std::string() : field["text"].get<std::string>(); }

std::optional<std::string> OptionalText(const json& field) {
  if (field.is_null()) return std::nullopt;
  return field["text"].get<std::string>();
}

const char* OutcomeName(ExpectedProbe::Outcome outcome) {
  switch (outcome) {
    case ExpectedProbe::Outcome::NotRun: return "not-run";
    case ExpectedProbe::Outcome::Printed: return "printed";
    case ExpectedProbe::Outcome::Error: return "error";
    case ExpectedProbe::Outcome::Failed: return "failed";
  }
  return "?";
}

// Everything the program printed, taken once, and which row each drive is.
struct Runs {
  std::vector<ConfiguredDrive> rows;
  std::string tableError;
  ProgramOutput list, listJson, all, allJson;
  json doc = json::object();
  std::vector<std::vector<std::string>> blocks;  // of `--all`, each under its list line
  std::vector<ProgramOutput> alone, aloneJson;    // `--drive N`, `--drive N --json`
  std::map<std::string, int> indexOf;             // row id -> drive index

  Runs() {
    rows = ReadDriveTableFromEnvironment(&tableError);
    list = RunTolvexProgram("");
    listJson = RunTolvexProgram("--json");
    all = RunTolvexProgram("--all");
    allJson = RunTolvexProgram("--all --json");
    doc = json::parse(allJson.out, nullptr, false);
    if (doc.is_discarded() || !doc.contains("drives")) doc = json{{"drives", json::array()}};
    blocks.emplace_back();
    for (const std::string& line : all.Lines()) {
      if (line.empty()) blocks.emplace_back();
      else blocks.back().push_back(line);
    }
    const json& drives = doc["drives"];
    for (std::size_t i = 0; i < drives.size(); ++i) {
      alone.push_back(RunTolvexProgram("--drive " + std::to_string(i)));
      aloneJson.push_back(RunTolvexProgram("--drive " + std::to_string(i) + " --json"));
    }
    std::vector<bool> taken(drives.size());
    for (const ConfiguredDrive& row : rows) {
      for (std::size_t i = 0; i < drives.size(); ++i) {
        const json& d = drives[i];
        const json& r = d["report"];
        if (taken[i] || !d["kernelName"].is_string() || !r.is_object() || !r["trueSizeBytes"].is_number()) continue;
        if (SameDrive(row, d["kernelName"].get<std::string>(), r["trueSizeBytes"].get<std::uint64_t>(),
                      TextOf(r["serial"]), TextOf(r["product"]))) {
          taken[i] = true;
          indexOf[row.id] = static_cast<int>(i);
          break;
        }
      }
    }
  }

  int IndexOf(const ConfiguredDrive& row) const {
    const auto it = indexOf.find(row.id);
    return it == indexOf.end() ? -1 : it->second;
  }
  const ConfiguredDrive* RowOf(int index) const {
    for (const ConfiguredDrive& row : rows)
      if (IndexOf(row) == index) return &row;
    return nullptr;
  }
  std::string Seen() const {
    std::string seen;
    for (const json& d : doc["drives"]) {
      const json& r = d["report"];
      seen += "\n  " + d["index"].dump() + " " + d["kernelName"].dump() + " " + r["trueSizeBytes"].dump() +
              " bytes, product " + r["product"].dump() + ", serial " + r["serial"].dump();
    }
    return seen;
  }
};

Runs& TheRuns() {
  static Runs runs;
  return runs;
}

TEST(TolvexWide, ListsEveryDriveButTheCdRom) {
  Runs& g = TheRuns();
  ASSERT_FALSE(g.rows.empty()) << g.tableError;
  for (const ProgramOutput* o : {&g.list, &g.listJson, &g.all, &g.allJson}) {
    EXPECT_EQ(o->status, 0) << o->err;
    EXPECT_EQ(o->err, "");
  }
  std::size_t listed = 0;
  for (const ConfiguredDrive& row : g.rows) listed += Listed(row);
  const json& drives = g.doc["drives"];
  ASSERT_EQ(drives.size(), listed) << g.Seen();
  EXPECT_EQ(g.doc["messages"], json::array());
  std::vector<std::string> lines, printed;
  for (std::size_t i = 0; i < listed; ++i) {
    const ConfiguredDrive* row = g.RowOf(static_cast<int>(i));
    ASSERT_NE(row, nullptr) << "drive " << i << " is no configured drive:" << g.Seen();
    lines.push_back(ListLine(static_cast<int>(i), *row, false));
    // The terminal ends each list line with the drive's device node; the JSON keeps the core's.
    printed.push_back(lines.back() + "  /dev/" + drives[i]["kernelName"].get<std::string>());
    EXPECT_EQ(drives[i]["devicePath"], "/dev/" + drives[i]["kernelName"].get<std::string>());
  }
  EXPECT_EQ(g.list.Lines(), printed);
  // The list alone in JSON: the same lines and sizes, no reports.
  const json list = json::parse(g.listJson.out, nullptr, false);
  ASSERT_FALSE(list.is_discarded()) << g.listJson.out;
  ASSERT_EQ(list["drives"].size(), listed);
  for (std::size_t i = 0; i < listed; ++i) {
    const json& d = list["drives"][i];
    const auto geometry = ExpectedGeometry(*g.RowOf(static_cast<int>(i)));
    EXPECT_EQ(d["listLine"], lines[i]);
    EXPECT_EQ(d["sizeBytes"], geometry ? geometry->Bytes() : 0);
    EXPECT_EQ(d["kernelName"], drives[i]["kernelName"]);
    EXPECT_EQ(d["report"], nullptr);
  }
  for (const json& d : drives) EXPECT_NE(d["kernelName"].get<std::string>().rfind("sr", 0), 0u) << d["kernelName"];
}

class TolvexDrive : public ::testing::TestWithParam<ConfiguredDrive> {};

TEST_P(TolvexDrive, ShowsWhatItWasConfiguredWith) {
  const ConfiguredDrive& d = GetParam();
  Runs& g = TheRuns();
  const int i = g.IndexOf(d);
  if (!Listed(d)) {
    EXPECT_EQ(i, -1) << d.id << " is listed as drive " << i;
    return;
  }
  ASSERT_GE(i, 0) << "no listed drive is " << d.id << "; tolvex --all --json shows:" << g.Seen();
  const json& drive = g.doc["drives"][i];
  const json& r = drive["report"];
  SCOPED_TRACE(d.id + " is drive " + std::to_string(i) + ", " + drive["kernelName"].get<std::string>());

  const auto geometry = ExpectedGeometry(d);
  EXPECT_EQ(drive["listLine"], ListLine(i, d, false));
  EXPECT_EQ(drive["sizeBytes"], geometry ? geometry->Bytes() : 0);
  EXPECT_EQ(drive["sizeText"], ListSizeText(d, false));
  EXPECT_EQ(r["opened"], true);
  EXPECT_EQ(r["trueSizeBytes"], d.size);
  if (geometry) {
    EXPECT_EQ(r["geometry"], (json{{"cylinders", geometry->cylinders},
                                   {"mediaType", geometry->mediaType},
                                   {"tracksPerCylinder", geometry->tracksPerCylinder},
                                   {"sectorsPerTrack", geometry->sectorsPerTrack},
                                   {"bytesPerSector", geometry->bytesPerSector}}));
    EXPECT_EQ(r["capacityBytes"], geometry->Bytes());
    EXPECT_EQ(r["capacityText"], CapacityText(geometry->Bytes(), false));
  } else {
    EXPECT_EQ(r["geometry"], nullptr);
    EXPECT_EQ(r["capacityBytes"], nullptr);
    EXPECT_EQ(r["capacityText"], nullptr);
  }

  EXPECT_EQ(r["descriptorRead"], true);
  std::string note;
  const std::string answered = r["busTypeName"].is_string() ? r["busTypeName"].get<std::string>() : "";
  const std::string bus = BusToExpect(d, answered, &note);
  if (!note.empty()) {
    std::cout << "[   NOTE   ] " << note << "\n";
    RecordProperty("note", note);
  }
  EXPECT_EQ(r["busTypeName"], bus);
  EXPECT_EQ(r["busType"], BusTypeNumber(bus));
  EXPECT_EQ(r["removable"], d.removable);
  const Strings s = ExpectedDescriptor(d);
  EXPECT_EQ(OptionalText(r["vendor"]), s.vendor);
  EXPECT_EQ(OptionalText(r["product"]), s.product);
  EXPECT_EQ(OptionalText(r["revision"]), s.revision);
  EXPECT_EQ(OptionalText(r["serial"]), s.serial);

  const ExpectedProbes p = ExpectedProbesOf(d);
  const std::pair<const char*, const ExpectedProbe*> probes[] = {
      {"ata", &p.ata}, {"enclosure", &p.enclosure}, {"inquiry", &p.inquiry}};
  for (const auto& [name, want] : probes) {
    SCOPED_TRACE(name);
    const json& got = r["probes"][name];
    ASSERT_EQ(got["outcome"], OutcomeName(want->outcome));
    EXPECT_EQ(got["errorCode"], want->outcome == ExpectedProbe::Outcome::Error ? json(want->errorCode) : json());
    if (want->outcome != ExpectedProbe::Outcome::Printed) {
      EXPECT_EQ(got["fields"], nullptr);
      continue;
    }
    const bool ata = std::string(name) != "inquiry";
    const char* const names[3] = {ata ? "model" : "vendor", ata ? "serial" : "product", ata ? "firmware" : "revision"};
    for (int f = 0; f < 3; ++f) EXPECT_EQ(TextOf(got["fields"][names[f]]), want->fields[f]) << names[f];
  }
  EXPECT_EQ(r["closeFailed"], false);
  const std::vector<std::string> lines = ExpectedReportLines(d, bus, false);
  EXPECT_EQ(r["lines"], json(lines));

  // The text form: the list line, then the same lines with control characters made visible.
  std::vector<std::string> block{ListLine(i, d, false) + "  " + drive["devicePath"].get<std::string>()};
  for (const std::string& line : lines) block.push_back(Visible(line));
  ASSERT_LT(static_cast<std::size_t>(i), g.blocks.size());
  EXPECT_EQ(g.blocks[i], block);

  // The drive's kernel name and device node name the same drive as its number.
  for (const std::string& name : {drive["kernelName"].get<std::string>(), drive["devicePath"].get<std::string>()}) {
    const ProgramOutput byName = RunTolvexProgram("--drive " + name);
    EXPECT_EQ(byName.status, g.alone[static_cast<std::size_t>(i)].status) << name;
    EXPECT_EQ(byName.out, g.alone[static_cast<std::size_t>(i)].out) << name;
  }
}

// `--drive N` prints what `--all` printed for drive N: a report depends on its drive only, not on
// the drives reported before it.
TEST_P(TolvexDrive, AloneAsInTheWholeReport) {
  const ConfiguredDrive& d = GetParam();
  Runs& g = TheRuns();
  const int i = g.IndexOf(d);
  if (i < 0) GTEST_SKIP() << d.id << " is not listed";
  ASSERT_LT(static_cast<std::size_t>(i), g.blocks.size());
  const ProgramOutput& text = g.alone[i];
  EXPECT_EQ(text.status, 0) << text.err;
  std::vector<std::string> block(g.blocks[i].begin() + 1, g.blocks[i].end());
  EXPECT_EQ(text.Lines(), block) << d.id << ": tolvex --drive " << i << " against its block of --all";
  const json alone = json::parse(g.aloneJson[i].out, nullptr, false);
  ASSERT_FALSE(alone.is_discarded()) << g.aloneJson[i].out;
  ASSERT_EQ(alone["drives"].size(), 1u);
  EXPECT_EQ(alone["drives"][0]["report"], g.doc["drives"][i]["report"]);
  EXPECT_EQ(alone["drives"][0]["sizeBytes"], g.doc["drives"][i]["sizeBytes"]);
}

INSTANTIATE_TEST_SUITE_P(WideSet, TolvexDrive, ::testing::ValuesIn(ReadDriveTableFromEnvironment()),
                         [](const ::testing::TestParamInfo<ConfiguredDrive>& row) { return TestName(row.param.id); });

}  // namespace
}  // namespace tolvex::machine
