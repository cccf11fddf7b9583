// --capture FILE, --replay FILE and --anonymize: one run of the program recorded into a capture
// file, or answered from one instead of the machine's drives (backends/capture does the work).
#pragma once

#include <memory>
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

  // Recording a run that reported one drive: the drive list's walk as well, unseen, so that the
  // capture opens in every program (the windows walk the list first) with its drives listed.
  void RecordDriveList();

  // The count of calls a replayed capture has had no answer for so far.
  std::size_t MissingCount() const;
  // Those since the count was `from`: requests the run may go without (a drive's health, which a
  // capture recorded without it cannot answer). Finish neither names them nor counts them.
  void Excuse(std::size_t from);

  // After the run: writes the capture, or says on `err` which requests the capture had no answer
  // for. Returns the program's exit status: `status`, or 1 when either went wrong.
  int Finish(int status, TextOutput& err);

 private:
  CaptureChoice choice_;
  const Platform& live_;
  SystemNames names_;
  std::unique_ptr<capture::Session> session_;
  std::string problem_;
  std::vector<bool> excused_;  // by index in the session's Missing()
};

}  // namespace tolvex::cli
