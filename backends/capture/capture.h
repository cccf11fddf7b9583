// One run's storage calls and the platform answers around them, as a capture file of format
// version 1 holds them: the Windows storage calls the typed calls travel in. The program reads and
// replays such captures and records in typed calls (typed_capture.h); the conversions, numbers and
// facts below are the same in both (docs/capture.md gives both formats field by field).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "backends/win32/records/storage_control.h"
#include "platform/error_codes.h"
#include "platform/text.h"

namespace tolvex::capture {

using Bytes = std::vector<std::uint8_t>;

// Byte strings in order, for maps and sets. (GCC 12 warns of a false overread in the vector's own
// three-way comparison in 32-bit builds; the string view's comparison says the same without it.)
struct BytesLess {
  static std::string_view View(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }
  bool operator()(const Bytes& a, const Bytes& b) const { return View(a) < View(b); }
};

// The "format" and "version" fields a capture file starts with.
inline constexpr char kFormatName[] = "tolvex-capture";
inline constexpr int kFormatVersion = 1;

// What a replayed call fails with when the capture holds no answer for it (platform/error_codes.h).
inline constexpr std::uint32_t kErrorNoAnswer = kErrorNoRecordedAnswer;
inline constexpr char kNoAnswerText[] = "The capture holds no answer for this request.\r\n";

// How far a recorded drive list walked: the highest of the drives it opened, counted up from 0
// and only as far as no more numbers are missing in a row than a walk tries past a failed open
// (kMostFailedOpensInARow), as a real walk leaves none out; 0 when it opened none. A replay gives
// it as the drive count, so that its walk opens what the recorded one opened, and no capture can
// make a walk go on to a number it never reached.
std::int32_t RecordedWalkReach(std::vector<std::int32_t> listOpened);

// The recorded answers to one request in a replay: each in the order recorded, then the last one
// again once they run out, so that a window can report a drive twice; none where none was recorded.
template <typename Call>
struct RecordedAnswers {
  std::vector<const Call*> list;
  std::size_t next = 0;
  const Call* Take() {
    if (list.empty()) return nullptr;
    const Call* answer = list[std::min(next, list.size() - 1)];
    if (next < list.size()) ++next;
    return answer;
  }
};

// A narrow string as text, one character per byte (U+0000 to U+00FF), as narrow paths and
// system texts are kept.
inline Text NarrowToText(std::string_view bytes) {
  Text text;
  text.reserve(bytes.size());
  for (char c : bytes) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return text;
}

// The calls. Handles are kept at 64 bits, so that a capture of either process width reads in the
// other; they only tie a request or a close to its open.

// CreateFileA or CreateFileW. A narrow path is kept one character per byte (U+0000 to U+00FF), so
// that both kinds compare as text and the bytes survive exactly.
struct OpenCall {
  bool wide = false;
  Text path;
  std::uint32_t access = 0, share = 0, disposition = 0, flags = 0;
  std::int64_t handle = kInvalidHandle;  // as the recorded system returned it
  std::uint32_t lastError = 0;
};

struct IoCall {
  std::int64_t handle = kInvalidHandle;
  std::uint32_t controlCode = 0;
  std::optional<Bytes> input;  // exactly inLength bytes; nothing for a null input buffer
  std::uint32_t inLength = 0, outLength = 0;
  bool ok = false;
  // The output buffer after the call, from its start to the last byte the call changed or counted
  // in bytesReturned, whichever is further.
  Bytes output;
  std::uint32_t bytesReturned = 0;
  std::uint32_t lastError = 0;
};

struct CloseCall {
  std::int64_t handle = kInvalidHandle;
  bool ok = false;
  std::uint32_t lastError = 0;
};

// FormatMessageA: the request and the narrow text it wrote (`result` bytes, without the zero).
struct MessageCall {
  std::uint32_t flags = 0, messageId = 0, languageId = 0, size = 0;
  std::uint32_t result = 0;
  std::string text;
};

using Call = std::variant<OpenCall, IoCall, CloseCall, MessageCall>;

// One conversion through the system's ANSI code page, in either direction.
struct Conversion {
  Bytes bytes;
  Text text;
};

struct FormattedNumber {
  double value = 0;
  Text text;
};

// What a backend told the front end outside the storage interface (a drive's kernel name, its
// true size), by name and drive index; no value when the backend had none.
struct Fact {
  using Value = std::variant<std::string, std::uint64_t>;
  std::string name;
  int drive = 0;
  std::optional<Value> value;
};

// Facts by name and drive index, as a run asks for them.
using FactMap = std::map<std::pair<std::string, int>, std::optional<Fact::Value>>;

struct Capture {
  std::string programName, programVersion;
  std::string system;  // "linux", "windows" or "other"
  int processBits = 64;
  // The SCSI_PASS_THROUGH form the pass-through records travel in: 32 (a 44-byte head) or 64 (56).
  int passThroughBits = 32;
  std::string date;  // UTC, "2024-05-01T12:00:00Z"
  bool anonymized = false;
  std::vector<Call> calls;
  std::vector<Conversion> toText;    // AnsiCodec::ToText
  std::vector<Conversion> fromText;  // AnsiCodec::FromText
  std::vector<FormattedNumber> numbers;
  std::vector<Fact> facts;
};

// An empty capture stamped with this process: its system, widths and the current time.
Capture NewCapture(std::string programName, std::string programVersion);

// The SCSI_PASS_THROUGH form of this process.
int ThisProcessPassThroughBits();

}  // namespace tolvex::capture
