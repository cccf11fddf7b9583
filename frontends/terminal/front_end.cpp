#include "frontends/terminal/front_end.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "frontends/terminal/capture_options.h"
#include "frontends/terminal/command_line.h"
#include "frontends/terminal/json_output.h"
#include "frontends/terminal/prometheus_output.h"
#include "frontends/terminal/terminal_view.h"
#include "text/visible_text.h"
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
  bool prometheus = false;  // reports every listed drive, as --all does, unless --drive is given
};

// The storage as the program uses it, noting whether the system refused an open or a request for
// lack of rights: the enumeration shows only the system's text and a probe only the code, and the
// program adds its own line when the code says the user lacks the rights. Where the refusal comes
// differs by system: on Linux the list's open already fails; on Windows the list opens each drive
// without access rights, so the report's read-write open is the first to be refused.
class OpenWatch final : public StorageControl {
 public:
  explicit OpenWatch(StorageControl& inner) : inner_(inner) {}

  DeviceHandle CreateFileA(const std::string& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t disposition, std::uint32_t flags) override {
    return Note(inner_.CreateFileA(path, access, share, disposition, flags));
  }
  DeviceHandle CreateFileW(const std::u16string& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t disposition, std::uint32_t flags) override {
    return Note(inner_.CreateFileW(path, access, share, disposition, flags));
  }
  bool CloseHandle(DeviceHandle handle) override { return inner_.CloseHandle(handle); }
  std::uint32_t GetLastError() const override { return inner_.GetLastError(); }
  std::uint32_t FormatMessageA(std::uint32_t flags, std::uint32_t id, std::uint32_t language, char* buffer,
                               std::uint32_t size) override {
    return inner_.FormatMessageA(flags, id, language, buffer, size);
  }

  bool AccessWasDenied() const { return accessDenied_; }

 private:
  bool SendDeviceIoControl(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inLength,
                           void* out, std::uint32_t outLength, std::uint32_t& returned) override {
    const bool done = inner_.DeviceIoControl(handle, code, in, inLength, out, outLength, &returned);
    if (!done && inner_.GetLastError() == ERROR_ACCESS_DENIED) accessDenied_ = true;
    return done;
  }
  void SetLastError(std::uint32_t code) override { SetLastErrorOf(inner_, code); }

  DeviceHandle Note(DeviceHandle handle) {
    if (handle == kInvalidHandle && inner_.GetLastError() == ERROR_ACCESS_DENIED) accessDenied_ = true;
    return handle;
  }

  StorageControl& inner_;
  bool accessDenied_ = false;
};

// One run of the program over one platform.
class FrontEnd {
 public:
  FrontEnd(const Platform& platform, const DriveFacts& facts, const Options& options, std::ostream& out,
           std::ostream& err)
      : storage_(platform.storage),
        platform_{storage_, platform.ansi, platform.numbers},
        facts_(facts),
        options_(options),
        out_(out),
        err_(err),
        view_(out, err) {
    // The JSON document alone goes to standard output; with --all the list lines stand as
    // headings above the reports rather than as a list of their own.
    view_.Echo(!options.json && !options.all && !options.prometheus, !options.json && !options.prometheus);
  }

  int Run() {
    const double readAt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (options_.drive >= 0) {
      ReportOne(options_.drive, false);
    } else {
      listed_ = GetPhysicalDrives(platform_, view_);
      AdviseOnRights();
      // A box from the enumeration means a drive could not be listed.
      if (!view_.Boxes().empty()) status_ = kExitDriveFailed;
      const int count = static_cast<int>(view_.DriveLines().size());
      if (count == 0 && view_.Boxes().empty()) err_ << "tolvex: no drive found\n";
      for (int index = 0; index < count; ++index) {
        if (options_.all || options_.prometheus) {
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
      out_ << DumpJson(json{{"formatVersion", kJsonFormatVersion},
                            {"drives", std::move(drives_)},
                            {"messages", std::move(messages)}});
    }
    if (options_.prometheus) out_ << PrometheusText(inventory_, readAt, status_ == kExitOk);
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
    if (listed && !options_.json && !options_.prometheus) {
      if (index > 0) view_.PrintLine(Text{});
      view_.PrintLine(view_.DriveLineText(index));
    }
    view_.ClearOutput();
    const Text path = DevicePath(index);
    const DriveReport report = ReportDrive(platform_, path, view_);
    if (!report.opened) {
      status_ = kExitDriveFailed;
      err_ << "tolvex: cannot open " << VisibleText(path) << ":";
      for (const std::string& line : VisibleLines(report.openErrorText.value_or(Text{})))
        if (!line.empty()) err_ << ' ' << line;
      err_ << "\n";
    }
    AdviseOnRights();
    if (options_.json) {
      std::optional<std::uint64_t> trueSize;
      if (report.opened && facts_.trueSizeBytes) trueSize = facts_.trueSizeBytes(index);
      // A drive reported without the list is sized from the report's own geometry request, which
      // counts as zero when it failed, as the list counts it.
      std::optional<DriveSize> unlisted;
      if (report.opened && !InList(index))
        unlisted = DriveSizeOf(report.geometry.value_or(DISK_GEOMETRY{}), platform_.numbers);
      drives_.push_back(DriveJson(index, ReportJson(report, view_.OutputLines(), trueSize), unlisted));
    }
    if (options_.prometheus) inventory_.push_back(InventoryEntry(index, report));
  }

  InventoryDrive InventoryEntry(int index, const DriveReport& report) {
    InventoryDrive drive = InventoryOf(report);
    // The system's device path comes from the backend's facts, where it knows one; the WWN stays
    // empty until a decoded identity carries it (the report's strings do not).
    if (facts_.kernelName)
      if (const std::optional<std::string> name = facts_.kernelName(index))
        drive.device = VisibleText(FromUtf8("/dev/" + *name));  // a name is the system's, not checked
    // The system's own size where it has one, else the size the JSON document gives.
    if (report.opened && facts_.trueSizeBytes) drive.sizeBytes = facts_.trueSizeBytes(index);
    if (!drive.sizeBytes && InList(index)) drive.sizeBytes = listed_[static_cast<std::size_t>(index)].size.bytes;
    if (!drive.sizeBytes && !InList(index) && report.opened)
      drive.sizeBytes = DriveSizeOf(report.geometry.value_or(DISK_GEOMETRY{}), platform_.numbers).bytes;
    return drive;
  }

  // Right after the list or the report in which the system first refused a drive for lack of
  // rights, once a run: what they are and how to run the program with them.
  void AdviseOnRights() {
    if (advised_ || !storage_.AccessWasDenied() || facts_.rightsHint.empty()) return;
    advised_ = true;
    out_.flush();
    err_ << "tolvex: " << facts_.rightsHint << "\n";
  }

  bool InList(int index) const { return static_cast<std::size_t>(index) < listed_.size(); }

  // The drive object: the list's line and size, else the size of an unlisted drive's report.
  json DriveJson(int index, json report, const std::optional<DriveSize>& unlisted = std::nullopt) {
    json drive;
    drive["index"] = index;
    drive["path"] = ToUtf8(DevicePath(index));
    std::optional<std::string> kernelName;
    if (facts_.kernelName) kernelName = facts_.kernelName(index);
    drive["kernelName"] = kernelName ? json(*kernelName) : json(nullptr);
    const ListedDrive* listed = InList(index) ? &listed_[static_cast<std::size_t>(index)] : nullptr;
    drive["listLine"] = listed ? json(ToUtf8(listed->line)) : json(nullptr);
    const DriveSize* size = listed ? &listed->size : unlisted ? &*unlisted : nullptr;
    drive["sizeBytes"] = size && size->bytes ? json(*size->bytes) : json(nullptr);
    drive["sizeText"] = size ? json(ToUtf8(size->text)) : json(nullptr);
    drive["report"] = std::move(report);
    return drive;
  }

  OpenWatch storage_;
  const Platform platform_;
  const DriveFacts& facts_;
  Options options_;
  std::ostream& out_;
  std::ostream& err_;
  TerminalView view_;
  std::vector<ListedDrive> listed_;
  json drives_ = json::array();
  std::vector<InventoryDrive> inventory_;
  int status_ = kExitOk;
  bool advised_ = false;
};

}  // namespace

int RunFrontEnd(int argc, const char* const* argv, const Platform& platform, const DriveFacts& facts,
                std::ostream& out, std::ostream& err) {
  Options options;
  CaptureChoice capture;
  try {
    const CommandLine line = ParseCommandLine(kOptions, argc, argv);
    if (line.Has("help")) {
      out << HelpText(kOptions);
      return out.flush() ? kExitOk : kExitDriveFailed;
    }
    if (line.Has("version")) {
      out << "tolvex " TOLVEX_VERSION "\n";
      return out.flush() ? kExitOk : kExitDriveFailed;
    }
    if (const auto drive = line.Value("drive")) options.drive = ParseDriveNumber(*drive);
    options.all = line.Has("all");
    options.json = line.Has("json");
    options.prometheus = line.Has("prometheus");
    if (line.Has("drive") && options.all) throw UsageError("--drive and --all cannot be used together");
    if (options.json && options.prometheus) throw UsageError("--json and --prometheus cannot be used together");
    capture = CaptureChoiceFrom(line);
  } catch (const UsageError& e) {
    err << "tolvex: " << e.what() << "\nTry 'tolvex --help' for more information.\n";
    return kExitUsage;
  }

  CaptureRun run(capture, platform, facts);
  if (!run.Problem().empty()) {
    err << "tolvex: " << run.Problem() << "\n";
    return kExitUsage;
  }
  int status = kExitDriveFailed;
  try {
    status = FrontEnd(run.platform(), run.facts(), options, out, err).Run();
    if (options.drive >= 0) run.RecordDriveList();
  } catch (const std::exception& e) {
    err << "tolvex: " << e.what() << "\n";
  }
  return run.Finish(status, err);
}

}  // namespace tolvex::cli
