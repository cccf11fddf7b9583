#include "frontends/terminal/front_end.h"

#include <CLI/CLI.hpp>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "frontends/terminal/json_output.h"
#include "frontends/terminal/terminal_view.h"
#include "text/visible_text.h"
#include "decode/decode.h"
#include "report/report.h"
#include "text/utf8.h"

#ifndef TOLVEX_VERSION
#define TOLVEX_VERSION "unknown"
#endif

namespace tolvex::cli {

namespace {

using json = nlohmann::ordered_json;

struct Options {
  int drive = -1;  // -1: no --drive
  bool all = false;
  bool json = false;
};

// One run of the program over one platform.
class FrontEnd {
 public:
  FrontEnd(const Platform& platform, const DriveFacts& facts, const Options& options, std::ostream& out,
           std::ostream& err)
      : platform_(platform),
        facts_(facts),
        options_(options),
        out_(out),
        err_(err),
        view_(out, err) {
    // The JSON document alone goes to standard output; with --all the list lines stand as
    // headings above the reports rather than as a list of their own.
    view_.Echo(!options.json && !options.all, !options.json);
  }

  int Run() {
    if (options_.drive >= 0) {
      ReportOne(options_.drive, false);
    } else {
      listed_ = GetPhysicalDrives(platform_, view_);
      // A box from the enumeration means a drive could not be listed.
      if (!view_.Boxes().empty()) status_ = kExitDriveFailed;
      const int count = static_cast<int>(view_.DriveLines().size());
      if (count == 0 && view_.Boxes().empty()) err_ << "tolvex: no drive found\n";
      for (int index = 0; index < count; ++index) {
        if (options_.all) {
          ReportOne(index, true);
        } else if (options_.json) {
          drives_.push_back(DriveJson(index, nullptr));
        }
      }
    }
    if (options_.json) {
      json messages = json::array();
      for (const TerminalView::Box& box : view_.Boxes())
        messages.push_back({{"icon", box.icon == MessageIcon::Critical ? "critical" : "warning"},
                            {"text", ToUtf8(box.text)}});
      out_ << DumpJson(json{{"drives", std::move(drives_)}, {"messages", std::move(messages)}});
    }
    out_.flush();
    if (!out_) {
      err_ << "tolvex: cannot write the output\n";
      return kExitDriveFailed;
    }
    return status_;
  }

 private:
  // Reports drive `index` as a text block or as a JSON entry. In the list-driven form (--all) the
  // drive's list line stands above its report, and a blank line separates two drives.
  void ReportOne(int index, bool listed) {
    if (listed && !options_.json) {
      if (index > 0) view_.PrintLine(Text{});
      view_.PrintLine(view_.DriveLineText(index));
    }
    view_.ClearOutput();
    const Text path = DevicePath(index);
    const DriveReport report = ReportDrive(platform_, path, view_);
    if (!report.opened) {
      status_ = kExitDriveFailed;
      err_ << "tolvex: cannot open " << VisibleText(path) << ":";
      for (const std::string& line : VisibleLines(GetSystemErrorText(platform_, report.openError)))
        if (!line.empty()) err_ << ' ' << line;
      err_ << "\n";
    }
    if (options_.json) {
      std::optional<std::uint64_t> trueSize;
      if (report.opened && facts_.trueSizeBytes) trueSize = facts_.trueSizeBytes(index);
      // A drive reported without the list is sized from the report's own geometry request, which
      // counts as zero when it failed, as the list counts it.
      std::optional<DISK_GEOMETRY> unlisted;
      if (report.opened) unlisted = report.geometry.value_or(DISK_GEOMETRY{});
      drives_.push_back(
          DriveJson(index, ReportJson(platform_, report, view_.OutputLines(), trueSize), unlisted));
    }
  }

  json DriveJson(int index, json report, std::optional<DISK_GEOMETRY> unlisted = std::nullopt) {
    const Text path = DevicePath(index);
    json drive;
    drive["index"] = index;
    drive["path"] = ToUtf8(path);
    std::optional<std::string> kernelName;
    if (facts_.kernelName) kernelName = facts_.kernelName(index);
    drive["kernelName"] = kernelName ? json(*kernelName) : json(nullptr);
    const bool inList = static_cast<std::size_t>(index) < listed_.size();
    drive["listLine"] = inList ? json(ToUtf8(view_.DriveLineText(index))) : json(nullptr);

    // The size as the list computes it: from the geometry the list was made from, else from the
    // report's.
    std::optional<DISK_GEOMETRY> geometry = unlisted;
    if (inList) geometry = listed_[static_cast<std::size_t>(index)].geometry;
    json sizeBytes = nullptr, sizeText = nullptr;
    if (geometry) {
      try {
        sizeBytes = DriveCapacity(*geometry).Raw() / FixedPoint::kScale;
      } catch (const std::overflow_error&) {
      }
      sizeText = ToUtf8(DriveSizeText(*geometry, platform_.numbers) + u"GB");
    }
    drive["sizeBytes"] = std::move(sizeBytes);
    drive["sizeText"] = std::move(sizeText);
    drive["report"] = std::move(report);
    return drive;
  }

  const Platform& platform_;
  const DriveFacts& facts_;
  Options options_;
  std::ostream& out_;
  std::ostream& err_;
  TerminalView view_;
  std::vector<ListedDrive> listed_;
  json drives_ = json::array();
  int status_ = kExitOk;
};

}  // namespace

int RunFrontEnd(int argc, const char* const* argv, const Platform& platform, const DriveFacts& facts,
                std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Lists the physical drives and prints what a drive says about itself: its capacity, its bus "
      "type and identity strings, and the identity it returns to ATA IDENTIFY and SCSI INQUIRY.",
      "tolvex"};
  app.set_version_flag("--version", "tolvex " TOLVEX_VERSION);
  Options options;
  auto* drive = app.add_option("-d,--drive", options.drive,
                               "Report drive N (\\\\.\\PHYSICALDRIVE<N>), listed or not")
                    ->type_name("N")
                    ->check(CLI::Range(0, std::numeric_limits<int>::max()));
  auto* all = app.add_flag("-a,--all", options.all, "Report every listed drive, each under its list line");
  drive->excludes(all);
  app.add_flag("-j,--json", options.json, "Write the same facts as one JSON document");
  app.footer(
      "Without --drive or --all, prints the drive list.\n"
      "Exit status: 0 done, 1 a drive could not be opened or listed, 2 usage error.\n");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here with status 0; every other parse error is a usage error.
    // Its message quotes the arguments, which are shown as visibly as a device's strings.
    std::ostringstream message;
    const int code = app.exit(e, out, message);
    for (const std::string& line : VisibleLines(FromUtf8(message.str()))) err << line << '\n';
    return code == 0 ? kExitOk : kExitUsage;
  }

  try {
    return FrontEnd(platform, facts, options, out, err).Run();
  } catch (const std::exception& e) {
    err << "tolvex: " << e.what() << "\n";
    return kExitDriveFailed;
  }
}

}  // namespace tolvex::cli
