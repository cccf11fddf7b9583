// Capture and replay for a program's entry point: the platform one run uses, the facts a backend
// gives around the storage interface, and what the run leaves behind.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tolvex::capture {

template <typename T>
using FactFunction = std::function<std::optional<T>(int drive)>;

class Session {
 public:
  virtual ~Session() = default;

  // Every call through `live` recorded.
  static std::unique_ptr<Session> Record(const Platform& live, std::string programName, std::string programVersion);
  // Every call answered from `file`; nothing, and the reason in `error`, when the file is refused.
  static std::unique_ptr<Session> Replay(const std::filesystem::path& file, std::string& error);

  virtual const Platform& platform() const = 0;

  // A fact by drive index under `name`: recorded from `live`, or answered from the capture (the
  // live function is then never called). An empty `live` stays empty when recording.
  virtual FactFunction<std::string> TextFact(const std::string& name, FactFunction<std::string> live) = 0;
  virtual FactFunction<std::uint64_t> NumberFact(const std::string& name, FactFunction<std::uint64_t> live) = 0;

  // Recording: writes the capture, its serial numbers replaced when `anonymize`. Replaying: does
  // nothing. False with the reason in `error` when the file cannot be written.
  virtual bool Save(const std::filesystem::path& file, bool anonymize, std::string& error) = 0;

  // Replaying: the calls the capture held no answer for, described for a person. Recording: none.
  virtual std::vector<std::string> Missing() const = 0;
};

}  // namespace tolvex::capture
