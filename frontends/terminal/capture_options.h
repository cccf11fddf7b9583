// --capture FILE, --replay FILE and --anonymize: one run of the program recorded into a capture
// file, or answered from one instead of the machine's drives (backends/capture does the work).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backends/capture/session.h"
#include "frontends/terminal/command_line.h"
#include "frontends/terminal/front_end.h"

namespace tolvex::cli {

struct CaptureChoice {
  std::string captureFile, replayFile;
  bool anonymize = false;
};

// The three options' values and their rules: --capture and --replay exclude each other,
// --anonymize needs --capture. Throws UsageError.
CaptureChoice CaptureChoiceFrom(const CommandLine& line);

// The platform and the system's names a run uses, as the choice asks: the given ones, recorded,
// or a capture's answers.
class CaptureRun {
 public:
  CaptureRun(const CaptureChoice& choice, const Platform& live, const SystemNames& liveNames);

  // Why the replay file was refused; empty when the run can go ahead.
  const std::string& Problem() const { return problem_; }
  const Platform& platform() const { return session_ ? session_->platform() : live_; }
  const SystemNames& names() const { return names_; }

  // Whether the run is recorded into a capture file.
  bool Recording() const { return !choice_.captureFile.empty(); }

  // Recording a run that reported one drive: the drive list's walk as well, unseen, so that the
  // capture opens in every program (the windows walk the list first) with its drives listed.
  void RecordDriveList();

  // What a replay may find its capture lacks, each the answers of a form of output the recorded
  // run did not ask for: a drive's report, its identity requests (--details, --json), its health.
  enum class Gap { Report, Identity, Health };

  // Replaying: whether the capture holds the recorded report of drive `index` (the recorded run
  // opened it for one). Any other run holds every drive's.
  bool HoldsReportOf(int index) const;
  // A drive left unreported because the capture holds no report of it.
  void Unreported(int index) { Note(Gap::Report, index); }

  // The count of calls a replayed capture has had no answer for so far.
  std::size_t MissingCount() const;
  // Those since the count was `from`, asked for `gap` of drive `index`: answers the capture was
  // recorded without, which GapLines says once (without a gap, nothing: texts the output only
  // adorns itself with). Finish neither names them nor counts them.
  void Excuse(std::size_t from, std::optional<Gap> gap, int index);

  // For each gap, one line without the program's name: what the capture lacks, for which drives,
  // and the command that records it. None for a run without gaps.
  std::vector<std::string> GapLines() const;
  // Whether a call went without an answer that no gap accounts for.
  bool HasUnexcusedMissing() const;

  // After the run: writes the capture, or says on `err` in one line which request the capture
  // had no answer for first (and how many more). Returns the program's exit status: `status`, or 1
  // when either went wrong.
  int Finish(int status, TextOutput& err);

 private:
  CaptureChoice choice_;
  const Platform& live_;
  SystemNames names_;
  std::unique_ptr<capture::Session> session_;
  std::string problem_;
  void Note(Gap gap, int index);

  std::vector<bool> excused_;  // by index in the session's Missing()
  std::set<int> gaps_[3];      // the drives, by Gap
};

}  // namespace tolvex::cli
