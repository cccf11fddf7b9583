#include "backends/capture/missing_answers.h"

#include <iterator>

#include "backends/capture/capture.h"
#include "text/hex.h"

namespace tolvex::capture {

std::string HexExcerpt(std::span<const std::uint8_t> bytes) {
  if (bytes.size() <= kExcerptBytes) return HexBytes(bytes);
  return HexBytes(bytes.first(kExcerptBytes)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

std::string DrivesText(const std::set<std::int32_t>& drives) {
  constexpr std::size_t kNamed = 8;
  if (drives.size() > kNamed) return std::to_string(drives.size()) + " drives";
  std::string text = drives.size() == 1 ? "drive " : "drives ";
  for (auto it = drives.begin(); it != drives.end(); ++it) {
    const bool first = it == drives.begin(), last = std::next(it) == drives.end();
    text += (first ? "" : last ? " and " : ", ") + std::to_string(*it);
  }
  return text;
}

std::string NoAnswerLine(const std::string& first, std::size_t more) {
  std::string line = "the capture holds no answer for " + first;
  if (more > 0) line += " (and " + std::to_string(more) + " more request" + (more > 1 ? "s" : "") + ")";
  return line;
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

std::array<std::string, 3> MissingAnswers::UnreportedParts() const {
  return {reported_.empty() ? std::string("the capture holds no drive's report")
                            : "the capture holds the report of " + DrivesText(reported_) + " only",
          "to report every drive, record it again with:", "tolvex --all --capture FILE"};
}

std::string MissingAnswers::UnreportedLine() const {
  const auto parts = UnreportedParts();
  return parts[0] + "; " + parts[1] + " " + parts[2];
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
  const auto [it, added] = seen_.try_emplace(description, missing_.size());
  if (added) {
    missing_.push_back(std::move(description));
    lastAsked_.push_back(0);
  }
  lastAsked_[it->second] = ++asked_;
}

std::vector<std::size_t> MissingAnswers::AskedSince(std::uint64_t mark) const {
  std::vector<std::size_t> since;
  if (mark >= asked_) return since;
  for (std::size_t i = 0; i < lastAsked_.size(); ++i)
    if (lastAsked_[i] > mark) since.push_back(i);
  return since;
}

}  // namespace tolvex::capture
