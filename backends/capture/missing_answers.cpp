#include "backends/capture/missing_answers.h"

#include <iterator>

#include "backends/capture/capture.h"
#include "text/hex.h"

namespace tolvex::capture {

std::string HexExcerpt(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= kExcerptBytes) return HexBytes(bytes);
  return HexBytes(bytes.first(kExcerptBytes)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

void MissingAnswers::NoteOpen(std::int32_t drive, bool forList, bool opened) {
  if (forList && drive == 0) walked_ = true;
  if (!forList) reported_.insert(drive);
  if (opened) opened_.insert(drive);
}

std::string MissingAnswers::HeldDrives() const {
  if (walked_) return {};
  if (opened_.empty()) return "this capture holds no drive";
  std::string held, use;
  for (auto it = opened_.begin(); it != opened_.end(); ++it) {
    const std::string n = std::to_string(*it);
    const bool first = it == opened_.begin(), last = std::next(it) == opened_.end();
    held += (first ? "" : last ? " and " : ", ") + n;
    use += (first ? "" : last ? " or " : ", ") + ("--drive " + n);
  }
  return std::string("this capture holds drive") + (opened_.size() > 1 ? "s " : " ") + held + " only: use " + use;
}

std::string MissingAnswers::NoAnswerText() const {
  std::string text = kNoAnswerText;
  if (std::string sentence = HeldDrives(); !sentence.empty()) {
    sentence[0] = 'T';
    text.insert(text.size() - 2, " " + sentence + ".");  // before the line break
  }
  return text;
}

void MissingAnswers::Note(std::string description) {
  if (seen_.insert(description).second) missing_.push_back(std::move(description));
}

}  // namespace tolvex::capture
