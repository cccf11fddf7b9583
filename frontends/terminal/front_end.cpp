#include "frontends/terminal/front_end.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "frontends/terminal/capture_options.h"
#include "frontends/terminal/command_line.h"
#include "frontends/terminal/json_output.h"
#include "frontends/terminal/prometheus_output.h"
#include "frontends/terminal/terminal_view.h"
#include "platform/drives_layer.h"
#include "text/visible_text.h"
#include "identity/details.h"
#include "identity/json.h"
#include "identity/scsi.h"
#include "text/hex.h"
#include "report/drive_identity.h"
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
  bool prometheus = false;  // reports every listed drive, as --all does, unless --drive is given
};

// The device node of a drive the backend names: what ends its list lines.
std::optional<std::string> DeviceNode(const DriveFacts& facts, int index) {
  if (!facts.kernelName) return std::nullopt;
  const auto name = facts.kernelName(index);
  if (!name || name->empty()) return std::nullopt;
  return "/dev/" + *name;
}

// The drive a --drive value names by its kernel name ("sda") or device node ("/dev/sda").
std::optional<int> DriveNamed(const DriveFacts& facts, std::string_view value) {
  if (!facts.kernelName) return std::nullopt;
  if (value.starts_with("/dev/")) value.remove_prefix(5);
  if (value.empty() || value.find('/') != std::string_view::npos) return std::nullopt;
  // The backend names drives 0, 1, 2, ... up to the first it has no name for.
  constexpr int kMostDrives = 1 << 16;
  for (int index = 0; index < kMostDrives; ++index) {
    const auto name = facts.kernelName(index);
    if (!name) break;
    if (*name == value) return index;
  }
  return std::nullopt;
}

// A --drive value: a number, or where the backend names its drives, a name.
int DriveFromValue(const std::string& value, const DriveFacts& facts) {
  try {
    return ParseDriveNumber(value);
  } catch (const UsageError&) {
    if (const auto named = DriveNamed(facts, value)) return *named;
    const bool digits = !value.empty() && value.find_first_not_of("0123456789-") == std::string::npos;
    if (!facts.kernelName || digits) throw;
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
  OpenWatch(Drives& inner, std::ostream& shown) : DrivesLayer(inner), shown_(shown) {}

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

  std::ostream& shown_;
  bool accessDenied_ = false;
};

// One run of the program over one platform.
class FrontEnd {
 public:
  FrontEnd(const Platform& platform, const DriveFacts& facts, const Options& options, std::ostream& out,
           std::ostream& err)
      : storage_(platform.drives, out),
        platform_{storage_, platform.ansi, platform.numbers},
        facts_(facts),
        options_(options),
        out_(out),
        err_(err),
        view_(out, err) {
    // The JSON document alone goes to standard output; with --all the list lines stand as
    // headings above the reports rather than as a list of their own.
    view_.Echo(!options.json && !options.all && !options.prometheus, !options.json && !options.prometheus);
    view_.SetDriveLineSuffix([this](int index) { return ListSuffix(index); });
  }

  int Run() {
    // The document is written as the drives are reported and goes out whole at the end.
    if (options_.json) json_.BeginObject().Key("formatVersion").Number(kJsonFormatVersion).Key("drives").BeginArray();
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
      if (count == 0 && view_.Boxes().empty()) {
        out_.flush();
        err_ << "tolvex: no drive found\n";
      }
      for (int index = 0; index < count; ++index) {
        if (options_.all || options_.prometheus) {
          ReportOne(index, true);
        } else if (options_.json) {
          WriteDrive(index, nullptr);
        }
      }
    }
    if (options_.json) {
      json_.EndArray();
      json_.Key("messages").BeginArray();
      for (const TerminalView::Box& box : view_.Boxes()) {
        json_.BeginObject();
        json_.Key("icon").String(box.icon == MessageIcon::Critical ? "critical" : "warning");
        json_.Key("text").String(ToUtf8(box.text));
        json_.EndObject();
      }
      json_.EndArray().EndObject();
      document_ += '\n';
      out_ << document_;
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
      view_.PrintLine(view_.DriveLineText(index) + ListSuffix(index));
    }
    view_.ClearOutput();
    const Text path = DevicePath(index);
    const DriveReport report =
        ReportDrive(platform_, index, view_, ReportOptions{options_.json || options_.details || options_.prometheus});
    if (!report.opened) {
      status_ = kExitDriveFailed;
      out_.flush();
      err_ << "tolvex: cannot open " << VisibleText(path) << ":";
      for (const std::string& line : VisibleLines(report.openErrorText.value_or(Text{})))
        if (!line.empty()) err_ << ' ' << line;
      err_ << "\n";
    }
    AdviseOnRights();
    // The decoded identity, for the JSON and for the block --details adds under the report.
    std::optional<identity::DriveIdentity> decoded;
    if (report.identity) decoded = DecodeDriveIdentity(report);
    if (options_.details && !options_.json && !options_.prometheus && decoded) {
      // A drive that answered none of the identity requests adds nothing, not even the blank line.
      const std::vector<std::string> details = identity::DetailLines(*decoded);
      if (!details.empty()) view_.PrintLine(Text{});
      for (const std::string& line : details) view_.PrintLine(FromUtf8(line));
    }
    if (options_.json) {
      std::optional<std::uint64_t> trueSize;
      if (report.opened && facts_.trueSizeBytes) trueSize = facts_.trueSizeBytes(index);
      // A drive reported without the list is sized from the report's own geometry request, which
      // counts as zero when it failed, as the list counts it.
      std::optional<DriveSize> unlisted;
      if (report.opened && !InList(index))
        unlisted = DriveSizeOf(report.geometry.value_or(Geometry{}), platform_.numbers);
      WriteDrive(index, &report, trueSize, unlisted, decoded ? &*decoded : nullptr);
    }
    if (options_.prometheus) inventory_.push_back(InventoryEntry(index, report, decoded));
  }

  // The hexadecimal digits of a SCSI logical unit's own binary designator, if it gives one.
  static std::optional<std::string> LogicalUnitName(const std::optional<identity::DriveIdentity>& decoded) {
    if (!decoded || !decoded->scsi || !decoded->scsi->deviceIdentification) return std::nullopt;
    const auto id = decoded->scsi->deviceIdentification->LogicalUnitId();
    if (!id) return std::nullopt;
    const std::string text = identity::DesignatorText(*id);
    if (!text.starts_with("0x")) return std::nullopt;
    return text.substr(2);
  }

  InventoryDrive InventoryEntry(int index, const DriveReport& report,
                                const std::optional<identity::DriveIdentity>& decoded) {
    InventoryDrive drive = InventoryOf(report);
    // The system's device node where the backend names the drive (a name is the system's, not
    // checked: shown visibly); the world wide name the drive gives: the ATA identity's (NAA,
    // company and vendor id as one 64-bit number), else the SCSI logical unit's, else the NVMe
    // namespace's EUI-64.
    if (const auto node = DeviceNode(facts_, index)) drive.device = VisibleText(FromUtf8(*node));
    if (decoded && decoded->ata && decoded->ata->wwn) {
      const identity::WorldWideName& wwn = *decoded->ata->wwn;
      char digits[17] = {};
      std::snprintf(digits, sizeof digits, "%016llx",
                    static_cast<unsigned long long>(std::uint64_t{wwn.naa} << 60 | std::uint64_t{wwn.oui} << 36 | wwn.id));
      drive.wwn = digits;
    } else if (const auto unit = LogicalUnitName(decoded)) {
      // A SCSI logical unit's own NAA or EUI-64 designator, in the same hexadecimal digits.
      drive.wwn = *unit;
    } else if (decoded && !decoded->namespaces.empty() && decoded->namespaces.front().eui64) {
      // An NVMe namespace's EUI-64: company id and extension, as its 16 digits.
      drive.wwn = HexBytes(*decoded->namespaces.front().eui64);
    }
    // The system's own size where it has one, else the size the JSON document gives.
    if (report.opened && facts_.trueSizeBytes) drive.sizeBytes = facts_.trueSizeBytes(index);
    if (!drive.sizeBytes && InList(index)) drive.sizeBytes = listed_[static_cast<std::size_t>(index)].size.bytes;
    if (!drive.sizeBytes && !InList(index) && report.opened)
      drive.sizeBytes = DriveSizeOf(report.geometry.value_or(Geometry{}), platform_.numbers).bytes;
    return drive;
  }

  // "  /dev/sda" where the backend names the drive; nothing on Windows.
  Text ListSuffix(int index) const {
    const auto node = DeviceNode(facts_, index);
    return node ? u"  " + FromUtf8(*node) : Text{};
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
  void WriteDrive(int index, const DriveReport* report, std::optional<std::uint64_t> trueSize = std::nullopt,
                  const std::optional<DriveSize>& unlisted = std::nullopt,
                  const identity::DriveIdentity* identity = nullptr) {
    JsonWriter& w = json_;
    w.BeginObject();
    w.Key("index").Number(index);
    w.Key("path").String(ToUtf8(DevicePath(index)));
    w.Key("kernelName").StringOrNull(facts_.kernelName ? facts_.kernelName(index) : std::nullopt);
    const auto node = DeviceNode(facts_, index);
    w.Key("devicePath").StringOrNull(node);
    w.Key("byIdNames");
    const auto lines = node && facts_.byIdNames ? facts_.byIdNames(index) : std::nullopt;
    if (lines) {
      w.BeginArray();
      std::string_view rest = *lines;
      while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        if (end > 0) w.String(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
      w.EndArray();
    } else {
      w.Null();
    }
    const ListedDrive* listed = InList(index) ? &listed_[static_cast<std::size_t>(index)] : nullptr;
    w.Key("listLine").StringOrNull(listed ? std::optional(ToUtf8(listed->line)) : std::nullopt);
    const DriveSize* size = listed ? &listed->size : unlisted ? &*unlisted : nullptr;
    w.Key("sizeBytes").NumberOrNull(size ? size->bytes : std::nullopt);
    w.Key("sizeText").StringOrNull(size ? std::optional(ToUtf8(size->text)) : std::nullopt);
    w.Key("identity");
    if (identity)
      identity::WriteJson(w, *identity);
    else
      w.Null();
    w.Key("report");
    if (report)
      WriteReport(w, *report, view_.OutputLines(), trueSize);
    else
      w.Null();
    w.EndObject();
  }

  OpenWatch storage_;
  const Platform platform_;
  const DriveFacts& facts_;
  Options options_;
  std::ostream& out_;
  std::ostream& err_;
  TerminalView view_;
  std::vector<ListedDrive> listed_;
  std::string document_;
  JsonWriter json_{document_};
  std::vector<InventoryDrive> inventory_;
  int status_ = kExitOk;
  bool advised_ = false;
};

}  // namespace

int RunFrontEnd(int argc, const char* const* argv, const Platform& platform, const DriveFacts& facts,
                std::ostream& out, std::ostream& err) {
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
  // A drive's name is looked up through the run's facts, so that a replay knows the recorded names.
  try {
    if (driveValue) options.drive = DriveFromValue(*driveValue, run.facts());
  } catch (const UsageError& e) {
    err << "tolvex: " << e.what() << "\nTry 'tolvex --help' for more information.\n";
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
