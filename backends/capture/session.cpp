#include "backends/capture/session.h"

#include <new>
#include <stdexcept>

#include "backends/capture/anonymize.h"
#include "backends/capture/capture_file.h"
#include "backends/capture/recording.h"
#include "backends/capture/replay.h"

namespace tolvex::capture {

namespace {

class RecordSession final : public Session {
 public:
  RecordSession(const Platform& live, std::string programName, std::string programVersion)
      : recorder_(NewCapture(std::move(programName), std::move(programVersion))),
        // The capture holds the storage calls the typed calls travel in; every live backend is a
        // storage control.
        storage_(dynamic_cast<StorageControl&>(live.drives), recorder_),
        ansi_(live.ansi, recorder_),
        numbers_(live.numbers, recorder_),
        platform_{storage_, ansi_, numbers_} {}

  const Platform& platform() const override { return platform_; }

  FactMap& Facts() override { return facts_; }

  bool Save(const std::filesystem::path& file, bool anonymize, std::string& error) override {
    Capture capture = recorder_.capture();
    for (const auto& [key, value] : facts_) capture.facts.push_back({key.first, key.second, value});
    if (anonymize) Anonymize(capture);
    return SaveCaptureFile(capture, file, error);
  }

  std::vector<std::string> Missing() const override { return {}; }

 private:
  Recorder recorder_;
  FactMap facts_;
  RecordingStorage storage_;
  RecordingAnsiCodec ansi_;
  RecordingNumberFormat numbers_;
  Platform platform_;
};

class ReplaySession final : public Session {
 public:
  explicit ReplaySession(Capture capture) : replay_(std::move(capture)), facts_(replay_.Facts()) {}

  const Platform& platform() const override { return replay_.platform(); }

  FactMap& Facts() override { return facts_; }

  bool Save(const std::filesystem::path&, bool, std::string&) override { return true; }
  std::vector<std::string> Missing() const override { return replay_.Missing(); }

 private:
  capture::Replay replay_;
  FactMap facts_;
};

}  // namespace

std::unique_ptr<Session> Session::Record(const Platform& live, std::string programName, std::string programVersion) {
  return std::make_unique<RecordSession>(live, std::move(programName), std::move(programVersion));
}

std::unique_ptr<Session> Session::Replay(const std::filesystem::path& file, std::string& error) {
  LoadResult loaded = LoadCaptureFile(file);
  if (!loaded.capture) {
    error = loaded.error;
    return nullptr;
  }
  // The replay's tables of answers are the last of the file's cost: refused, never the end of
  // the program, when they do not fit.
  try {
    return std::make_unique<ReplaySession>(std::move(*loaded.capture));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  error = kOutOfMemory;
  return nullptr;
}

}  // namespace tolvex::capture
