// Where the terminal front end writes its text: standard output and error in the program, strings
// in the tests. The few operations the front end uses, without std::ostream: constructing any
// stream builds the C++ locale with all its facets, which is much of what a short run does at start
// (docs/testing.md).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

namespace tolvex::cli {

class TextOutput {
 public:
  TextOutput() = default;
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;
  virtual ~TextOutput() = default;

  TextOutput& operator<<(std::string_view text) {
    if (!failed_ && !text.empty() && !Write(text)) failed_ = true;
    return *this;
  }
  TextOutput& operator<<(char c) { return *this << std::string_view(&c, 1); }
  TextOutput& operator<<(const char* text) { return *this << std::string_view(text); }
  TextOutput& operator<<(const std::string& text) { return *this << std::string_view(text); }
  // A number would otherwise go out as the character of its value: say it with std::to_string.
  template <typename Number>
    requires(std::is_arithmetic_v<Number> && !std::is_same_v<Number, char>)
  TextOutput& operator<<(Number) = delete;

  // Sends out what is held back; false (through the result) once any write failed.
  TextOutput& flush() {
    if (!failed_ && !Sync()) failed_ = true;
    return *this;
  }
  explicit operator bool() const { return !failed_; }

 protected:
  // False when the text could not be written.
  virtual bool Write(std::string_view text) = 0;
  virtual bool Sync() = 0;

 private:
  bool failed_ = false;
};

// A std::ostream as a TextOutput (the tests' string streams, the Windows console's streams).
class StreamOutput final : public TextOutput {
 public:
  explicit StreamOutput(std::ostream& stream) : stream_(stream) {}

 private:
  bool Write(std::string_view text) override {
    stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
    return !stream_.fail();
  }
  bool Sync() override { return !stream_.flush().fail(); }

  std::ostream& stream_;
};

}  // namespace tolvex::cli
