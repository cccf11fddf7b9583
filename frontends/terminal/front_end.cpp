#include "frontends/terminal/front_end.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "frontends/terminal/capture_options.h"
#include "frontends/terminal/command_line.h"
#include "frontends/terminal/health_output.h"
#include "frontends/terminal/json_output.h"
#include "frontends/terminal/prometheus_output.h"
#include "frontends/terminal/terminal_view.h"
#include "platform/drives_layer.h"
#include "text/visible_text.h"
#include "identity/details.h"
#include "identity/json.h"
#include "report/drive_facts.h"
#include "report/report.h"
#include "text/utf8.h"

#ifndef TOLVEX_VERSION
#define TOLVEX_VERSION "unknown"
#endif

namespace tolvex::cli {

namespace {

struct Options {
  int drive = -1;  // -1: no --drive
  bool all = false;
  bool json = false;
  bool details = false;
  bool identityAlone = false;  // the decoded identity without the report lines
  bool prometheus = false;  // reports every listed drive, as --all does, unless --drive is given
  bool health = false;      // --health; the exposition reads the health without it
  bool wake = false;
};

// The drive a --drive value names by its kernel name ("sda") or device node ("/dev/sda").
// Whether `name` is one of the lines of `lines`.
bool IsLineOf(const std::string& lines, std::string_view name) {
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = std::min(lines.find('\n', at), lines.size());
    if (std::string_view(lines).substr(at, end - at) == name) return true;
    at = end + 1;
  }
  return false;
}

// The drive a name stands for: its kernel name, its device node, or one of its /dev/disk/by-id
// links as the backend read them (each link's own text, never followed: nothing else is opened).
std::optional<int> DriveNamed(const SystemNames& names, std::string_view value) {
  if (!names.kernelName) return std::nullopt;
  constexpr std::string_view kById = "/dev/disk/by-id/";
  const bool byId = value.starts_with(kById);
  if (byId) {
    value.remove_prefix(kById.size());
  } else if (value.starts_with("/dev/")) {
    value.remove_prefix(5);
  }
  if (value.empty() || value.find('/') != std::string_view::npos) return std::nullopt;
  // The backend names drives 0, 1, 2, ... up to the first it has no name for.
  constexpr int kMostDrives = 1 << 16;
  for (int index = 0; index < kMostDrives; ++index) {
    const auto name = names.kernelName(index);
    if (!name) break;
    if (byId) {
      const auto links = names.byIdNames ? names.byIdNames(index) : std::nullopt;
      if (links && IsLineOf(*links, value)) return index;
    } else if (*name == value) {
      return index;
    }
  }
  return std::nullopt;
}

// A device path that names no drive of this system: not a mistake of the command line.
struct NoSuchDrive : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A --drive value: a number, or where the backend names its drives, a name.
int DriveFromValue(const std::string& value, const SystemNames& names) {
  try {
    return ParseDriveNumber(value);
  } catch (const UsageError&) {
    if (const auto named = DriveNamed(names, value)) return *named;
    const bool digits = !value.empty() && value.find_first_not_of("0123456789-") == std::string::npos;
    if (!names.kernelName || digits) throw;
    if (value.starts_with("/dev/")) throw NoSuchDrive("there is no such drive: " + VisibleText(FromUtf8(value)));
    throw UsageError("--drive '" + VisibleText(FromUtf8(value)) + "' is neither a drive number nor a drive's name");
  }
}

// The storage as the program uses it, noting whether the system refused an open or a request for
// lack of rights: the enumeration shows only the system's text and a probe only the code, and the
// program adds its own line when the code says the user lacks the rights. Where the refusal comes
// differs by system: on Linux the list's open already fails; on Windows the list opens each drive
// without access rights, so the report's read-write open is the first to be refused. Before each
// call that may wait on a device, what is printed so far goes out: lines show as soon as they are
// known, in one write for all of them.
class OpenWatch final : public DrivesLayer {
 public:
  OpenWatch(Drives& inner, TextOutput& shown) : DrivesLayer(inner), shown_(shown) {}

  DeviceHandle Open(std::int32_t index, OpenPurpose purpose) override {
    shown_.flush();
    return Note(DrivesLayer::Open(index, purpose));
  }
  bool Close(DeviceHandle handle) override {
    shown_.flush();
    return DrivesLayer::Close(handle);
  }
  std::optional<GeometryAnswer> ReadGeometry(DeviceHandle handle) override {
    shown_.flush();
    return Watched(DrivesLayer::ReadGeometry(handle));
  }
  std::optional<Descriptor> ReadDescriptor(DeviceHandle handle) override {
    shown_.flush();
    return Watched(DrivesLayer::ReadDescriptor(handle));
  }
  std::optional<std::uint32_t> ReadDeviceNumber(DeviceHandle handle) override {
    shown_.flush();
    return Watched(DrivesLayer::ReadDeviceNumber(handle));
  }

  bool AccessWasDenied() const { return accessDenied_; }

 private:
  ScsiResult SendScsi(DeviceHandle handle, const ScsiCommand& command) override {
    shown_.flush();
    return Watched(DrivesLayer::SendScsi(handle, command));
  }
  AtaResult SendAta(DeviceHandle handle, const AtaCommand& command) override {
    shown_.flush();
    return Watched(DrivesLayer::SendAta(handle, command));
  }
  NvmeResult SendNvmeAdmin(DeviceHandle handle, const NvmeAdminCommand& command) override {
    shown_.flush();
    return Watched(DrivesLayer::SendNvmeAdmin(handle, command));
  }

  // A request refused for want of rights is noted.
  template <typename Answer>
  Answer Watched(Answer answer) {
    if (Failed(answer) && inner_.LastError() == ERROR_ACCESS_DENIED) accessDenied_ = true;
    return answer;
  }
  template <typename Answer>
  static bool Failed(const std::optional<Answer>& answer) { return !answer; }
  template <typename Result>
  static auto Failed(const Result& result) -> decltype(result.CallSucceeded(), bool()) { return !result.CallSucceeded(); }

  DeviceHandle Note(DeviceHandle handle) {
    if (handle == kInvalidHandle && inner_.LastError() == ERROR_ACCESS_DENIED) accessDenied_ = true;
    return handle;
  }

  TextOutput& shown_;
  bool accessDenied_ = false;
};

// A box's text as the JSON document holds it: data, with "\n" line ends whatever the system's
// text gave (Windows texts end their lines in "\r\n").
Text DataLineEnds(const Text& text) {
  Text data;
  data.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) data += text[i];
  return data;
}

// One run of the program over one platform.
class FrontEnd {
 public:
  // `run` says what a replayed capture holds, and is told what it lacked.
  FrontEnd(CaptureRun& run, const Options& options, TextOutput& out, TextOutput& err)
      : run_(run),
        storage_(run.platform().drives, out),
        platform_{storage_, run.platform().ansi, run.platform().numbers},
        names_(run.names()),
        options_(options),
        out_(out),
        err_(err),
        view_(out, err) {
    // The JSON document alone goes to standard output; with --all the list lines stand as
    // headings above the reports rather than as a list of their own.
    view_.Echo(!options.json && !options.all && !options.prometheus,
               !options.json && !options.prometheus && !options.identityAlone);
    view_.SetDriveLineSuffix([this](int index) { return ListSuffix(index); });
    view_.SetRightsNeeded(FromUtf8(names_.rightsNeeded));
  }

  int Run() {
    // The document is written as the drives are reported and goes out whole at the end.
    if (options_.json) json_.BeginObject().Key("formatVersion").Number(kJsonFormatVersion).Key("drives").BeginArray();
    const double readAt =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (options_.drive >= 0) {
      // A drive the capture holds no report of is one the user asked for and does not get.
      if (!run_.HoldsReportOf(options_.drive)) status_ = kExitDriveFailed;
      ReportOne(options_.drive, nullptr);
    } else {
      listed_ = GetPhysicalDrives(platform_, view_);
      AdviseOnRights();
      // A box from the enumeration means a drive could not be listed.
      if (!view_.Boxes().empty()) status_ = kExitDriveFailed;
      if (listed_.empty() && view_.Boxes().empty()) {
        out_.flush();
        err_ << "tolvex: no drive found\n";
      }
      for (const ListedDrive& drive : listed_) {
        if (options_.all || options_.prometheus) {
          ReportOne(drive.index, &drive);
        } else if (options_.json) {
          WriteDrive(RecordOf(drive.index, nullptr), nullptr);
        }
      }
    }
    // What a replayed capture lacked, said once: not a failure, the replay showed all it holds.
    const std::vector<std::string> gaps = run_.GapLines();
    if (!gaps.empty()) out_.flush();
    for (const std::string& line : gaps) err_ << "tolvex: " << line << "\n";
    if (options_.json) {
      json_.EndArray();
      json_.Key("messages").BeginArray();
      for (const TerminalView::Box& box : view_.Boxes()) {
        json_.BeginObject();
        json_.Key("icon").String(box.icon == MessageIcon::Critical ? "critical" : "warning");
        json_.Key("text").String(ToUtf8(DataLineEnds(box.text)));
        json_.EndObject();
      }
      for (const std::string& line : gaps) json_.BeginObject().Key("icon").String("warning").Key("text").String(line).EndObject();
      json_.EndArray().EndObject();
      document_ += '\n';
      out_ << document_;
    }
    if (options_.prometheus) {
      const bool complete = status_ == kExitOk && gaps.empty() && !run_.HasUnexcusedMissing();
      out_ << PrometheusText(inventory_, readAt, complete);
    }
    out_.flush();
    if (!out_) {
      err_ << "tolvex: cannot write the output\n";
      return kExitDriveFailed;
    }
    // A failing drive is what a caller of --health asks about first: it outranks a drive that
    // could not be opened.
    if (failing_) return kExitDriveFailing;
    return status_;
  }

 private:
  // Reports drive `index` as a text block or as a JSON entry. In the list-driven form (--all) the
  // drive's list line stands above its report, and a blank line separates two drives.
  void ReportOne(int index, const ListedDrive* listed) {
    if (listed && !options_.json && !options_.prometheus) {
      const auto print = [&](const Text& line) { options_.identityAlone ? view_.ShowLine(line) : view_.PrintLine(line); };
      if (listed != listed_.data()) print(Text{});
      print(listed->line + ListSuffix(index));
    }
    // A drive the recorded run never opened for a report keeps its list line (in the JSON its
    // record without a report) and is said once, with the other gaps, after the run.
    if (!run_.HoldsReportOf(index)) {
      run_.Unreported(index);
      if (options_.json) WriteDrive(RecordOf(index, nullptr), nullptr);
      return;
    }
    view_.ClearOutput();
    const Text path = DevicePath(index);
    ReportOptions reportOptions;
    // A recorded run sends what every form of output reads, so that its capture replays in each;
    // what this run prints stays what its own options ask for.
    reportOptions.identity =
        options_.json || options_.details || options_.prometheus || options_.identityAlone || run_.Recording();
    reportOptions.health = options_.health || options_.prometheus || run_.Recording();
    reportOptions.wake = options_.wake;
    // A replayed capture recorded without the health or identity requests holds no answer for
    // them: their absence is the report's to show ("not available"), not a failure of the run.
    std::size_t missingBefore = 0;
    const auto around = [&](CaptureRun::Gap gap) {
      return [&, gap](bool begun) {
        if (begun)
          missingBefore = run_.MissingCount();
        else
          run_.Excuse(missingBefore, gap, index);
      };
    };
    reportOptions.aroundHealth = around(CaptureRun::Gap::Health);
    reportOptions.aroundIdentity = around(CaptureRun::Gap::Identity);
    const DriveReport report = ReportDrive(platform_, index, view_, reportOptions);
    if (options_.health && report.health && report.health->verdict == HealthVerdict::Failed) failing_ = true;
    if (!report.opened) {
      status_ = kExitDriveFailed;
      out_.flush();
      err_ << "tolvex: cannot open " << VisibleText(path) << ":";
      for (const std::string& line : VisibleLines(report.openErrorText.value_or(Text{})))
        if (!line.empty()) err_ << ' ' << line;
      err_ << "\n";
    }
    AdviseOnRights();
    const DriveFacts facts = RecordOf(index, &report);
    if (options_.details && !options_.json && !options_.prometheus) {
      // A drive that answered none of the identity requests and whose probes all answered adds
      // nothing, not even the blank line. The probes' failures follow the decoded block, under a
      // heading of their own: the block is the drive's identity, they are what the report lacks.
      std::vector<std::string> details =
          facts.decoded ? identity::DetailLines(*facts.decoded) : std::vector<std::string>{};
      // A capture recorded without --details holds none of the system's texts these look up: a
      // replay leaves the text out, and the run lacks nothing for it.
      const std::size_t textsBefore = run_.MissingCount();
      const std::vector<std::string> failed = ProbeFailureLines(platform_, report);
      run_.Excuse(textsBefore, std::nullopt, index);
      if (!failed.empty()) details.push_back("Probes that failed");
      details.insert(details.end(), failed.begin(), failed.end());
      if (!details.empty()) view_.PrintLine(Text{});
      for (const std::string& line : details) view_.PrintLine(FromUtf8(line));
    } else if (run_.Recording()) {
      // The system's texts of the probes' failures, unprinted, so that the capture's --details has them.
      static_cast<void>(ProbeFailureLines(platform_, report));
    }
    if (options_.identityAlone && report.opened) {
      const std::vector<std::string> decoded =
          facts.decoded ? identity::DetailLines(*facts.decoded) : std::vector<std::string>{};
      // Requests the system refused never reached the drive: say so, with the advice the report gives.
      if (decoded.empty() && report.identity && report.identity->accessDenied)
        view_.ShowLine(u"No identity: the system refused the identity requests (access denied)" +
                       (names_.rightsNeeded.empty() ? Text{} : u"; " + FromUtf8(names_.rightsNeeded)) + u".");
      else if (decoded.empty())
        view_.ShowLine(u"No identity: the drive answered none of the identity requests.");
      for (const std::string& line : decoded) view_.ShowLine(FromUtf8(line));
    }
    if (options_.health && !options_.json && !options_.prometheus && report.health) {
      view_.PrintLine(Text{});
      for (const std::string& line : HealthLines(*report.health)) view_.PrintLine(FromUtf8(line));
    }
    if (options_.json) WriteDrive(facts, &report);
    if (options_.prometheus) inventory_.push_back(InventoryOf(facts, report, platform_.ansi));
  }

  // The drive's record, with the system's names this run's output shows: the JSON document all of
  // them, the exposition the device node, the size and the by-id names a key is made of, the text
  // none (a list line's node aside).
  DriveFacts RecordOf(int index, const DriveReport* report) const {
    DriveSources sources;
    sources.index = index;
    sources.listed = ListedAt(index);
    sources.report = report;
    // A recorded run asks the system's names too, so that its capture's JSON has them.
    if (!options_.json && !options_.prometheus && !run_.Recording()) return CollectDriveFacts(sources, platform_.numbers);
    if (names_.kernelName) sources.kernelName = [&] { return names_.kernelName(index); };
    if (names_.trueSizeBytes) sources.trueSizeBytes = [&] { return names_.trueSizeBytes(index); };
    sources.keepByIdNames = options_.json || run_.Recording();
    if (names_.byIdNames)
      sources.byIdNames = [&]() -> std::optional<std::vector<std::string>> {
        const auto lines = names_.byIdNames(index);
        if (!lines) return std::nullopt;
        std::vector<std::string> split;
        std::string_view rest = *lines;
        while (!rest.empty()) {
          const std::size_t end = std::min(rest.find('\n'), rest.size());
          if (end > 0) split.emplace_back(rest.substr(0, end));
          rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return split;
      };
    return CollectDriveFacts(sources, platform_.numbers);
  }

  // "  /dev/sda" where the backend names the drive; nothing on Windows.
  Text ListSuffix(int index) const {
    if (!names_.kernelName) return Text{};
    const auto node = DeviceNodeOf(names_.kernelName(index));
    return node ? u"  " + FromUtf8(*node) : Text{};
  }

  // Right after the list or the report in which the system first refused a drive for lack of
  // rights, once a run: what they are and how to run the program with them.
  void AdviseOnRights() {
    if (advised_ || !storage_.AccessWasDenied() || names_.rightsHint.empty()) return;
    advised_ = true;
    out_.flush();
    err_ << "tolvex: " << names_.rightsHint << "\n";
  }

  // The drive's entry in the list, if it was listed.
  const ListedDrive* ListedAt(int index) const {
    const auto it =
        std::find_if(listed_.begin(), listed_.end(), [&](const ListedDrive& d) { return d.index == index; });
    return it == listed_.end() ? nullptr : &*it;
  }

  // The drive object, written from its record; the report object from the report itself.
  void WriteDrive(const DriveFacts& facts, const DriveReport* report) {
    JsonWriter& w = json_;
    w.BeginObject();
    w.Key("index").Number(facts.index);
    w.Key("path").String(ToUtf8(facts.path));
    w.Key("key").StringOrNull(facts.key);
    w.Key("kernelName").StringOrNull(facts.kernelName);
    w.Key("devicePath").StringOrNull(facts.deviceNode);
    w.Key("byIdNames");
    if (facts.byIdNames) {
      w.BeginArray();
      for (const std::string& name : *facts.byIdNames) w.String(name);
      w.EndArray();
    } else {
      w.Null();
    }
    w.Key("listLine").StringOrNull(facts.listLine ? std::optional(ToUtf8(*facts.listLine)) : std::nullopt);
    w.Key("sizeBytes").NumberOrNull(facts.listSize ? facts.listSize->bytes : std::nullopt);
    w.Key("sizeText").StringOrNull(facts.listSize ? std::optional(ToUtf8(facts.listSize->text)) : std::nullopt);
    w.Key("identity");
    if (facts.decoded)
      identity::WriteJson(w, *facts.decoded, facts);
    else
      w.Null();
    w.Key("report");
    if (report)
      WriteReport(w, *report, view_.OutputLines(), facts.trueSizeBytes);
    else
      w.Null();
    // Only asked for: a document without --health is the one it always was.
    if (options_.health) {
      w.Key("health");
      if (report && report->health)
        WriteHealth(w, *report->health);
      else
        w.Null();
    }
    w.EndObject();
  }

  CaptureRun& run_;
  OpenWatch storage_;
  const Platform platform_;
  const SystemNames& names_;
  Options options_;
  TextOutput& out_;
  TextOutput& err_;
  TerminalView view_;
  std::vector<ListedDrive> listed_;
  std::string document_;
  JsonWriter json_{document_};
  std::vector<InventoryDrive> inventory_;
  int status_ = kExitOk;
  bool failing_ = false;  // with --health, a reported drive said it is failing
  bool advised_ = false;
};

}  // namespace

int RunFrontEnd(int argc, const char* const* argv, const Platform& platform, const SystemNames& names,
                TextOutput& out, TextOutput& err) {
  Options options;
  CaptureChoice capture;
  std::optional<std::string> driveValue;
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
    driveValue = line.Value("drive");
    options.all = line.Has("all");
    options.json = line.Has("json");
    options.details = line.Has("details");
    options.identityAlone = line.Has("identity");
    options.prometheus = line.Has("prometheus");
    options.health = line.Has("health");
    options.wake = line.Has("wake");
    if (line.Has("drive") && options.all) throw UsageError("--drive and --all cannot be used together");
    if (options.wake && !options.health && !options.prometheus)
      throw UsageError("--wake reads the health: it needs --health or --prometheus");
    if (options.json && options.prometheus) throw UsageError("--json and --prometheus cannot be used together");
    if (options.identityAlone && (options.json || options.prometheus || options.details))
      throw UsageError("--identity cannot be used with --json, --prometheus or --details");
    // The identity alone is each drive's: without --drive, every listed drive's.
    if (options.identityAlone && !line.Has("drive")) options.all = true;
    capture = CaptureChoiceFrom(line);
  } catch (const UsageError& e) {
    err << "tolvex: " << e.what() << "\nTry 'tolvex --help' for more information.\n";
    return kExitUsage;
  }

  CaptureRun run(capture, platform, names);
  if (!run.Problem().empty()) {
    err << "tolvex: " << run.Problem() << "\n";
    return kExitUsage;
  }
  // A drive's name is looked up through the run's names, so that a replay knows the recorded ones.
  try {
    if (driveValue) options.drive = DriveFromValue(*driveValue, run.names());
  } catch (const UsageError& e) {
    err << "tolvex: " << e.what() << "\nTry 'tolvex --help' for more information.\n";
    return kExitUsage;
  } catch (const NoSuchDrive& e) {
    err << "tolvex: " << e.what() << "\n";
    return kExitDriveFailed;
  }
  int status = kExitDriveFailed;
  try {
    status = FrontEnd(run, options, out, err).Run();
    if (options.drive >= 0) run.RecordDriveList();
  } catch (const std::exception& e) {
    err << "tolvex: " << e.what() << "\n";
  }
  return run.Finish(status, err);
}

int RunFrontEnd(int argc, const char* const* argv, const Platform& platform, const SystemNames& names,
                std::ostream& out, std::ostream& err) {
  StreamOutput outText(out), errText(err);
  return RunFrontEnd(argc, argv, platform, names, outText, errText);
}

}  // namespace tolvex::cli
