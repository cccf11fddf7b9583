#include "backends/capture/session.h"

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
        storage_(live.storage, recorder_),
        ansi_(live.ansi, recorder_),
        numbers_(live.numbers, recorder_),
        platform_{storage_, ansi_, numbers_} {}

  const Platform& platform() const override { return platform_; }

  FactFunction<std::string> TextFact(const std::string& name, FactFunction<std::string> live) override {
    return Recorded(name, std::move(live));
  }
  FactFunction<std::uint64_t> NumberFact(const std::string& name, FactFunction<std::uint64_t> live) override {
    return Recorded(name, std::move(live));
  }

  bool Save(const std::filesystem::path& file, bool anonymize, std::string& error) override {
    Capture capture = recorder_.capture();
    if (anonymize) Anonymize(capture);
    return SaveCaptureFile(capture, file, error);
  }

  std::vector<std::string> Missing() const override { return {}; }

 private:
  template <typename T>
  FactFunction<T> Recorded(const std::string& name, FactFunction<T> live) {
    if (!live) return {};
    return [this, name, live = std::move(live)](int drive) {
      std::optional<T> value = live(drive);
      recorder_.NoteFact(name, drive, value ? std::optional<Fact::Value>(*value) : std::nullopt);
      return value;
    };
  }

  Recorder recorder_;
  RecordingStorage storage_;
  RecordingAnsiCodec ansi_;
  RecordingNumberFormat numbers_;
  Platform platform_;
};

class ReplaySession final : public Session {
 public:
  explicit ReplaySession(Capture capture) : replay_(std::move(capture)) {}

  const Platform& platform() const override { return replay_.platform(); }

  FactFunction<std::string> TextFact(const std::string& name, FactFunction<std::string>) override {
    return Answered<std::string>(name);
  }
  FactFunction<std::uint64_t> NumberFact(const std::string& name, FactFunction<std::uint64_t>) override {
    return Answered<std::uint64_t>(name);
  }

  bool Save(const std::filesystem::path&, bool, std::string&) override { return true; }
  std::vector<std::string> Missing() const override { return replay_.Missing(); }

 private:
  // A fact of another kind than asked counts as none, like a fact the recorded run never had.
  template <typename T>
  FactFunction<T> Answered(const std::string& name) {
    return [this, name](int drive) -> std::optional<T> {
      const auto value = replay_.FactValue(name, drive);
      if (value && std::holds_alternative<T>(*value)) return std::get<T>(*value);
      return std::nullopt;
    };
  }

  capture::Replay replay_;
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
  return std::make_unique<ReplaySession>(std::move(*loaded.capture));
}

}  // namespace tolvex::capture
