#include "frontends/terminal/capture_options.h"

#include <csignal>

#include "inventory/inventory.h"
#include "text/visible_text.h"
#include "text/utf8.h"

#ifndef TOLVEX_VERSION
#define TOLVEX_VERSION "unknown"
#endif

namespace tolvex::cli {

namespace {

// The command line's text is UTF-8.
std::filesystem::path PathOf(const std::string& file) { return std::u8string(file.begin(), file.end()); }

std::string Visible(const std::string& utf8) { return VisibleText(FromUtf8(utf8)); }

// A drive fact under `name`: replaying, the capture's (a fact of another kind counts as none);
// recording, the backend's, noted in the capture's facts as it is asked for.
template <typename T>
std::function<std::optional<T>(int)> Noted(capture::FactMap& facts, std::string name,
                                           std::function<std::optional<T>(int)> live, bool replaying) {
  if (replaying) {
    return [&facts, name](int drive) -> std::optional<T> {
      const auto it = facts.find({name, drive});
      if (it == facts.end() || !it->second || !std::holds_alternative<T>(*it->second)) return std::nullopt;
      return std::get<T>(*it->second);
    };
  }
  if (!live) return {};
  return [&facts, name, live = std::move(live)](int drive) {
    std::optional<T> value = live(drive);
    facts.emplace(std::pair{name, drive}, value ? std::optional<capture::Fact::Value>(*value) : std::nullopt);
    return value;
  };
}

}  // namespace

CaptureChoice CaptureChoiceFrom(const CommandLine& line) {
  CaptureChoice choice;
  choice.captureFile = line.Value("capture").value_or("");
  choice.replayFile = line.Value("replay").value_or("");
  choice.anonymize = line.Has("anonymize");
  if (line.Has("capture") && line.Has("replay"))
    throw UsageError("--capture and --replay cannot be used together");
  if (choice.anonymize && !line.Has("capture")) throw UsageError("--anonymize requires --capture");
  if (line.Has("capture") && choice.captureFile.empty()) throw UsageError("--capture needs a file name");
  if (line.Has("replay") && choice.replayFile.empty()) throw UsageError("--replay needs a file name");
  return choice;
}

CaptureRun::CaptureRun(const CaptureChoice& choice, const Platform& live, const SystemNames& liveNames)
    : choice_(choice), live_(live), names_(liveNames) {
  if (!choice.replayFile.empty()) {
    session_ = capture::Session::Replay(PathOf(choice.replayFile), problem_);
    if (!session_) {
      problem_ = "cannot replay " + Visible(choice.replayFile) + ": " + Visible(problem_);
      return;
    }
  } else if (!choice.captureFile.empty()) {
    session_ = capture::Session::Record(live, "tolvex", TOLVEX_VERSION);
#ifdef SIGPIPE
    // A reader that stops early (`| head -1`) would end the run before the capture is written:
    // the write fails instead, the front end says so with status 1, and the capture is kept.
    std::signal(SIGPIPE, SIG_IGN);
#endif
  } else {
    return;
  }
  const bool replaying = !choice.replayFile.empty();
  names_.trueSizeBytes = Noted(session_->Facts(), "trueSizeBytes", liveNames.trueSizeBytes, replaying);
  names_.kernelName = Noted(session_->Facts(), "kernelName", liveNames.kernelName, replaying);
  names_.byIdNames = Noted(session_->Facts(), "byIdNames", liveNames.byIdNames, replaying);
}

void CaptureRun::RecordDriveList() {
  if (!session_ || choice_.captureFile.empty()) return;
  struct Unseen final : DriveListView {
    int lines = 0;
    void AppendDriveLine(const Text&) override { ++lines; }
    void ShowMessageBox(const Text&, MessageIcon) override {}
  } unseen;
  GetPhysicalDrives(session_->platform(), unseen);
  // The listed drives' kernel names too: a replayed list line ends with the device node as the
  // recorded one did.
  if (names_.kernelName)
    for (int index = 0; index < unseen.lines; ++index) names_.kernelName(index);
}

bool CaptureRun::HoldsReportOf(int index) const {
  const capture::MissingAnswers* gaps = session_ ? session_->Gaps() : nullptr;
  return gaps == nullptr || gaps->HoldsReportOf(index);
}

std::size_t CaptureRun::MissingCount() const {
  const capture::MissingAnswers* gaps = session_ ? session_->Gaps() : nullptr;
  return gaps != nullptr ? gaps->List().size() : 0;
}

void CaptureRun::Note(Gap gap, int index) { gaps_[static_cast<int>(gap)].insert(index); }

void CaptureRun::Excuse(std::size_t from, std::optional<Gap> gap, int index) {
  const std::size_t count = MissingCount();
  if (count <= from) return;
  if (excused_.size() < count) excused_.resize(count, false);
  for (std::size_t i = from; i < count; ++i) excused_[i] = true;
  if (gap) Note(*gap, index);
}

std::vector<std::string> CaptureRun::GapLines() const {
  std::vector<std::string> lines;
  const capture::MissingAnswers* gaps = session_ ? session_->Gaps() : nullptr;
  if (gaps == nullptr) return lines;
  const std::string again = "; to see them, record it again with: tolvex --all ";
  if (!gaps_[static_cast<int>(Gap::Report)].empty()) lines.push_back(gaps->UnreportedLine());
  if (const std::set<int>& lacking = gaps_[static_cast<int>(Gap::Identity)]; !lacking.empty())
    lines.push_back("the capture lacks the identity answers of " + capture::DrivesText(lacking) + again +
                    "--details --capture FILE");
  if (const std::set<int>& lacking = gaps_[static_cast<int>(Gap::Health)]; !lacking.empty())
    lines.push_back("the capture lacks the health answers of " + capture::DrivesText(lacking) + again +
                    "--health --capture FILE");
  return lines;
}

bool CaptureRun::HasUnexcusedMissing() const {
  const std::size_t count = MissingCount();
  for (std::size_t i = 0; i < count; ++i)
    if (i >= excused_.size() || !excused_[i]) return true;
  return false;
}

int CaptureRun::Finish(int status, TextOutput& err) {
  if (!session_) return status;
  // The first request without an answer says what changed; a list of every one says no more.
  const std::vector<std::string> missing = session_->Missing();
  std::size_t unexcused = 0;
  const std::string* first = nullptr;
  for (std::size_t i = 0; i < missing.size(); ++i) {
    if (i < excused_.size() && excused_[i]) continue;
    if (unexcused++ == 0) first = &missing[i];
  }
  if (first != nullptr) {
    err << "tolvex: " << capture::NoAnswerLine(Visible(*first), unexcused - 1) << "\n";
    status = status == kExitOk ? kExitDriveFailed : status;
  }
  std::string error;
  if (!choice_.captureFile.empty() &&
      !session_->Save(PathOf(choice_.captureFile), choice_.anonymize, error)) {
    err << "tolvex: cannot write the capture " << Visible(choice_.captureFile) << ": " << error << "\n";
    status = status == kExitOk ? kExitDriveFailed : status;
  }
  return status;
}

}  // namespace tolvex::cli
