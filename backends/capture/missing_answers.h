// What a replay of either capture format knows about the gaps of its capture: the calls it held no
// answer for (each noted once, in the order they first came) and the drives it holds a report of.
// Both replays (replay.h for version 1, typed_replay.h for version 3) keep their books here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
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

// "drive 3", "drives 1 and 3", "drives 0, 1 and 3"; past a handful, only how many.
std::string DrivesText(const std::set<std::int32_t>& drives);

// The words every program says a replay's gaps in, without the program's name, so that the
// terminal and the windows say the same. For a call without an answer: "the capture holds no
// answer for FIRST (and N more requests)", `more` the count after the first.
std::string NoAnswerLine(const std::string& first, std::size_t more);

class MissingAnswers {
 public:
  // Notes one drive the capture opened: for the drive list (`forList`) or for a report, and
  // whether the open succeeded. Called while the replay lays out its answers.
  void NoteOpen(std::int32_t drive, bool forList, bool opened);

  // The capture holds the recorded report of `drive`: the recorded run opened it for one, whether
  // that open succeeded or not.
  bool HoldsReportOf(std::int32_t drive) const { return reported_.contains(drive); }
  const std::set<std::int32_t>& ReportedDrives() const { return reported_; }
  // For a drive the capture holds no report of: which drives' reports it does hold, and the
  // command that records every drive's; in one line, or in its three parts (what it holds, the
  // advice ending in a colon, the command) for a panel that does not wrap.
  std::string UnreportedLine() const;
  std::array<std::string, 3> UnreportedParts() const;

  // For a capture without the drive list's walk (it opens drive 0 for the list first), what it does
  // hold: "this capture holds drive 3 only: use --drive 3". Empty for any other.
  std::string HeldDrives() const;
  // The replay's own text for kErrorNoAnswer: kNoAnswerText, with HeldDrives() as a sentence of
  // its own before the line break.
  std::string NoAnswerText() const;

  // Notes a call without an answer, once however often it is asked.
  void Note(std::string description);
  const std::vector<std::string>& List() const { return missing_; }

  // A count of the calls without an answer so far, the same call again counted again: a mark for
  // AskedSince. A window that reports a drive twice, or two drives that lack the same request,
  // asks for what List() holds already.
  std::uint64_t Asked() const { return asked_; }
  // The calls without an answer asked since Asked() was `mark`, as places in List(), in its order.
  std::vector<std::size_t> AskedSince(std::uint64_t mark) const;

 private:
  bool walked_ = false;
  std::set<std::int32_t> opened_, reported_;
  std::vector<std::string> missing_;
  std::map<std::string, std::size_t> seen_;  // the same, for a look-up that stays cheap in a long replay
  std::vector<std::uint64_t> lastAsked_;    // by place in missing_: the count when it was last asked
  std::uint64_t asked_ = 0;
};

}  // namespace tolvex::capture
