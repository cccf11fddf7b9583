// Capture and replay for a program's entry point: the platform one run uses, the facts a backend
// gives around the storage interface, and what the run leaves behind.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backends/capture/capture.h"
#include "backends/capture/missing_answers.h"
#include "platform/platform.h"

namespace tolvex::capture {

class Session {
 public:
  virtual ~Session() = default;

  // Every call through `live` recorded.
  static std::unique_ptr<Session> Record(const Platform& live, std::string programName, std::string programVersion);
  // Every call answered from `file`; nothing, and the reason in `error`, when the file is refused.
  static std::unique_ptr<Session> Replay(const std::filesystem::path& file, std::string& error);

  virtual const Platform& platform() const = 0;

  // What the backend told the front end outside the storage interface (a drive's kernel name, its
  // true size). Recording: what the front end notes here is written with the capture. Replaying:
  // the capture's facts; one it lacks is none, as the recorded backend had none.
  virtual FactMap& Facts() = 0;

  // Recording: writes the capture, its serial numbers replaced when `anonymize`. Replaying: does
  // nothing. False with the reason in `error` when the file cannot be written.
  virtual bool Save(const std::filesystem::path& file, bool anonymize, std::string& error) = 0;

  // Replaying: the calls the capture held no answer for, described for a person. Recording: none.
  virtual std::vector<std::string> Missing() const = 0;
  // Replaying: what the capture holds and lacks (missing_answers.h). Recording: none.
  virtual const MissingAnswers* Gaps() const = 0;
};

}  // namespace tolvex::capture
