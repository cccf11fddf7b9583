// What the terminal program writes, over arbitrary text and drives whose every answer is
// scripted: the visible form of any UTF-16 text (the windows' form too), the JSON form of any
// bytes, and the whole program (list, reports, JSON) on the scripted drives. What must hold: the
// output is UTF-8 with no control character a terminal acts on (C0 but the line break, DEL, C1)
// and no line separator or bidirectional override, a visible text reads back as the text it
// shows (so no two show alike), every JSON document parses and means what was put in, and no
// exception ends a run early.
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/terminal/front_end.h"
#include "frontends/terminal/json_output.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scripted_answers.h"
#include "testing/test_rig.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

using tolvex::fuzz::FuzzInput;
using tolvex::fuzz::Require;

// The code points of well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF);
// empty optional for any other byte string.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view bytes) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return std::nullopt;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next >> 6) != 0x2) return std::nullopt;
      point = (point << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    points.push_back(point);
    i += length;
  }
  return points;
}

// The characters a terminal acts on rather than draws: C0, DEL and C1.
constexpr bool IsTerminalControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The characters that break a line or turn the text around them: the line and paragraph
// separators and the bidirectional embeddings, overrides and isolates.
constexpr bool IsLineOrOrderCharacter(char32_t c) {
  return (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Safe for a terminal: UTF-8 without control characters (but line breaks where lines are joined)
// and, in text shown to a person, without line separators or bidirectional overrides either. A
// JSON document keeps those as the data they are.
void RequireTerminalSafe(std::string_view bytes, bool lineBreaks, const char* what, bool json = false) {
  const auto points = DecodeUtf8(bytes);
  Require(points.has_value(), what);
  for (char32_t c : *points) {
    if (c == U'\n' && lineBreaks) continue;
    Require(!IsTerminalControl(c) && (json || !IsLineOrOrderCharacter(c)), what);
  }
}

tolvex::Text TextFrom(const std::vector<std::uint8_t>& bytes) {
  tolvex::Text text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
  return text;
}

// The text a visible text stands for, read back by its escapes alone: "\0", "\xHH", "\uHHHH", and
// a run of backslashes before "0", "x" or "u" that is odd when its last one starts an escape (the
// run's other backslashes doubled) and even when the letter is the text's own. Anything else is
// as it stands. Empty optional for an escape without its digits.
std::optional<tolvex::Text> ReadVisible(const tolvex::Text& shown) {
  tolvex::Text text;
  for (std::size_t i = 0; i < shown.size();) {
    if (shown[i] != u'\\') {
      text.push_back(shown[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < shown.size() && shown[end] == u'\\') ++end;
    const std::size_t run = end - i;
    i = end;
    const bool letter = end < shown.size() && (shown[end] == u'0' || shown[end] == u'x' || shown[end] == u'u');
    if (!letter || run % 2 == 0) {
      text.append(letter ? run / 2 : run, u'\\');
      continue;
    }
    text.append(run / 2, u'\\');
    if (shown[end] == u'0') {
      text.push_back(u'\0');
      i = end + 1;
      continue;
    }
    const std::size_t digits = shown[end] == u'x' ? 2 : 4;
    if (end + digits >= shown.size()) return std::nullopt;
    char16_t unit = 0;
    for (std::size_t k = 1; k <= digits; ++k) {
      const char16_t d = shown[end + k];
      if (!((d >= u'0' && d <= u'9') || (d >= u'A' && d <= u'F'))) return std::nullopt;
      unit = static_cast<char16_t>(unit * 16 + (d <= u'9' ? d - u'0' : d - u'A' + 10));
    }
    text.push_back(unit);
    i = end + 1 + digits;
  }
  return text;
}

void FuzzVisibleText(FuzzInput& in) {
  const tolvex::Text text = TextFrom(in.Blob());
  const tolvex::Text shown = tolvex::WithVisibleControls(text);
  for (char16_t c : shown)
    Require(!IsTerminalControl(c) && !IsLineOrOrderCharacter(c), "a control character in a window's visible text");
  // Read back, the visible text is the text: no two texts show alike.
  Require(ReadVisible(shown) == text, "a visible text that reads back as another text");
  RequireTerminalSafe(tolvex::VisibleText(text), false, "a control character in a visible text");
  for (const std::string& line : tolvex::VisibleLines(text))
    RequireTerminalSafe(line, false, "a control character in a visible line");
}

void FuzzJson(FuzzInput& in) {
  const std::string raw = in.String();
  const std::string text = tolvex::ToUtf8(TextFrom(in.Blob()));
  const std::uint64_t number = in.U64();
  std::string written;
  tolvex::JsonWriter w(written);
  w.BeginObject().Key("raw").String(raw).Key("text").String(text);
  w.Key("list").BeginArray().String(raw).String(text).Uint(number).EndArray().EndObject();
  RequireTerminalSafe(written, true, "a control character in a JSON document", true);
  // The same document from the library's tree, dumped with its indent and its replacement of what
  // is not UTF-8, then made terminal-safe: the bytes the writer gives must be these.
  const nlohmann::ordered_json document{{"raw", raw}, {"text", text}, {"list", {raw, text, number}}};
  Require(written == tolvex::EscapeJsonControls(document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)),
          "a JSON document other than the library's dump of the same values");
  const auto parsed = nlohmann::json::parse(written);  // throws, and so fails, on a broken document
  Require(parsed["text"] == text, "a JSON string that changed on the way");
  if (DecodeUtf8(raw)) Require(parsed["raw"] == raw, "a UTF-8 JSON string that changed on the way");
}

// One line of the Prometheus text format as its parsers read it: a comment, or a metric name, an
// optional {label="value",...} whose values escape only \\, \" and \n, a blank and a number.
bool ExpositionLine(const std::string& line) {
  if (line.rfind("# ", 0) == 0) return true;
  const auto isName = [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; };
  std::size_t i = 0;
  while (i < line.size() && isName(line[i])) ++i;
  if (i == 0) return false;
  if (i < line.size() && line[i] == '{') {
    ++i;
    while (i < line.size() && line[i] != '}') {
      const std::size_t start = i;
      while (i < line.size() && isName(line[i])) ++i;
      if (i == start || line.compare(i, 2, "=\"") != 0) return false;
      for (i += 2; i < line.size() && line[i] != '"'; ++i) {
        if (line[i] != '\\') continue;
        if (++i >= line.size() || (line[i] != '\\' && line[i] != '"' && line[i] != 'n')) return false;
      }
      if (i >= line.size()) return false;
      ++i;  // the closing quote
      if (i < line.size() && line[i] == ',') ++i;
    }
    if (i >= line.size()) return false;
    ++i;  // }
  }
  if (i >= line.size() || line[i] != ' ' || i + 1 >= line.size()) return false;
  return line.find_first_not_of("0123456789.e+-", i + 1) == std::string::npos;
}

void FuzzProgram(FuzzInput& in) {
  tolvex::TestRig rig;
  const int drives = in.Byte() % 3;
  for (int index = 0; index < drives; ++index) rig.storage.SetDrive(index, tolvex::fuzz::ScriptedDrive(in));
  const bool messages = tolvex::fuzz::ScriptMessages(in, rig.storage) > 0;

  const std::uint8_t facts = in.Byte();
  const std::uint64_t trueSize = in.U64();
  const std::string kernelName = in.String();
  tolvex::cli::SystemNames names;
  if (facts & 1) names.trueSizeBytes = [&](int) { return std::optional<std::uint64_t>(trueSize); };
  if (facts & 2) names.kernelName = [&](int) { return std::optional<std::string>(kernelName); };

  const std::string drive = std::to_string(in.Byte() % 4);
  const std::vector<std::vector<const char*>> commands = {
      {"tolvex"}, {"tolvex", "--all"}, {"tolvex", "--json"}, {"tolvex", "--all", "--json"},
      {"tolvex", "--drive", drive.c_str()}, {"tolvex", "--drive", drive.c_str(), "--json"},
      {"tolvex", "--prometheus"}, {"tolvex", "--drive", drive.c_str(), "--prometheus"}};
  const auto& argv = commands[in.Byte() % commands.size()];
  const bool json = std::string_view(argv.back()) == "--json";
  const bool prometheus = std::string_view(argv.back()) == "--prometheus";

  std::ostringstream out, err;
  const int status = tolvex::cli::RunFrontEnd(static_cast<int>(argv.size()), argv.data(), rig.platform,
                                              names, out, err);
  Require(status == tolvex::cli::kExitOk || status == tolvex::cli::kExitDriveFailed, "a usage error");
  RequireTerminalSafe(out.str(), true, "a control character on standard output", json);
  RequireTerminalSafe(err.str(), true, "a control character on standard error");
  if (json) Require(nlohmann::json::accept(out.str()), "a JSON document that does not parse");
  if (prometheus) {
    std::istringstream exposition(out.str());
    for (std::string line; std::getline(exposition, line);)
      Require(ExpositionLine(line), "a line of the Prometheus exposition that does not parse");
  }
  // The program's own diagnostics are these two; any other comes from an exception that ended
  // the run early. (A scripted message text could put any line in a message box.)
  std::istringstream lines(err.str());
  for (std::string line; !messages && std::getline(lines, line);)
    if (line.rfind("tolvex: ", 0) == 0)
      Require(line.rfind("tolvex: cannot open ", 0) == 0 || line == "tolvex: no drive found",
              "a run ended by an exception");
  Require(rig.storage.OpenHandleCount() == 0, "a handle stayed open");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  switch (in.Byte() % 3) {
    case 0: FuzzVisibleText(in); break;
    case 1: FuzzJson(in); break;
    case 2: FuzzProgram(in); break;
  }
  return 0;
}
