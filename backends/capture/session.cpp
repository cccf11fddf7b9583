#include "backends/capture/session.h"

#include <new>
#include <stdexcept>

#include "backends/capture/anonymize.h"
#include "backends/capture/capture_file.h"
#include "backends/capture/replay.h"
#include "backends/capture/typed_recording.h"
#include "backends/capture/typed_replay.h"

namespace tolvex::capture {

namespace {

// A recorded run is written in typed calls (format version 3), whatever the live drives are.
class RecordSession final : public Session {
 public:
  RecordSession(const Platform& live, std::string programName, std::string programVersion)
      : recording_(live, std::move(programName), std::move(programVersion)) {}

  const Platform& platform() const override { return recording_.platform(); }

  FactMap& Facts() override { return facts_; }

  bool Save(const std::filesystem::path& file, bool anonymize, std::string& error) override {
    typed::Capture capture = recording_.Result(facts_);
    if (anonymize) Anonymize(capture);
    return typed::SaveCaptureFile(capture, file, error);
  }

  std::vector<std::string> Missing() const override { return {}; }
  const MissingAnswers* Gaps() const override { return nullptr; }

 private:
  typed::Recording recording_;
  FactMap facts_;
};

// A replay of either kind: the old formats' record-level storage (replay.h) or the typed drives.
template <typename ReplayKind>
class ReplaySession final : public Session {
 public:
  template <typename Loaded>
  explicit ReplaySession(Loaded capture) : replay_(std::move(capture)), facts_(replay_.Facts()) {}

  const Platform& platform() const override { return replay_.platform(); }

  FactMap& Facts() override { return facts_; }

  bool Save(const std::filesystem::path&, bool, std::string&) override { return true; }
  std::vector<std::string> Missing() const override { return replay_.Missing(); }
  const MissingAnswers* Gaps() const override { return &replay_.Gaps(); }

 private:
  ReplayKind replay_;
  FactMap facts_;
};

}  // namespace

std::unique_ptr<Session> Session::Record(const Platform& live, std::string programName, std::string programVersion) {
  return std::make_unique<RecordSession>(live, std::move(programName), std::move(programVersion));
}

std::unique_ptr<Session> Session::Replay(const std::filesystem::path& file, std::string& error) {
  LoadResult loaded = LoadCaptureFile(file);
  if (!loaded.capture && !loaded.typed) {
    error = loaded.error;
    return nullptr;
  }
  // The replay's tables of answers are the last of the file's cost: refused, never the end of
  // the program, when they do not fit.
  try {
    if (loaded.typed) return std::make_unique<ReplaySession<typed::Replay>>(std::move(*loaded.typed));
    return std::make_unique<ReplaySession<capture::Replay>>(std::move(*loaded.capture));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  error = kOutOfMemory;
  return nullptr;
}

}  // namespace tolvex::capture
