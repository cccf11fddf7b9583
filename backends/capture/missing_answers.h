// What a replay of either capture format knows about the gaps of its capture: the calls it held no
// answer for (each noted once, in the order they first came) and the drives it holds a report of.
// Both replays (replay.h for version 1, typed_replay.h for version 3) keep their books here.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace tolvex::capture {

// The most bytes a description of a missing call shows: a request's buffer may be kilobytes, and
// a line of it helps nobody.
inline constexpr std::size_t kExcerptBytes = 64;

// `bytes` in hexadecimal, the first kExcerptBytes of a longer run then "... (N bytes)".
std::string HexExcerpt(std::span<const std::uint8_t> bytes);

class MissingAnswers {
 public:
  // Notes one drive the capture opened: for the drive list (`forList`) or for a report, and
  // whether the open succeeded. Called while the replay lays out its answers.
  void NoteOpen(std::int32_t drive, bool forList, bool opened);

  // The capture holds the recorded report of `drive`: the recorded run opened it for one, whether
  // that open succeeded or not.
  bool HoldsReportOf(std::int32_t drive) const { return reported_.contains(drive); }
  const std::set<std::int32_t>& ReportedDrives() const { return reported_; }

  // For a capture without the drive list's walk (it opens drive 0 for the list first), what it does
  // hold: "this capture holds drive 3 only: use --drive 3". Empty for any other.
  std::string HeldDrives() const;
  // The replay's own text for kErrorNoAnswer: kNoAnswerText, with HeldDrives() as a sentence of
  // its own before the line break.
  std::string NoAnswerText() const;

  // Notes a call without an answer, once however often it is asked.
  void Note(std::string description);
  const std::vector<std::string>& List() const { return missing_; }

 private:
  bool walked_ = false;
  std::set<std::int32_t> opened_, reported_;
  std::vector<std::string> missing_;
  std::set<std::string> seen_;  // the same, for a look-up that stays cheap in a long replay
};

}  // namespace tolvex::capture
