#include "backends/capture/capture_file.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <type_traits>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "backends/capture/capture_json.h"
#include "backends/capture/file_io.h"
#include "backends/capture/pass_through_width.h"
#include "backends/capture/typed_capture_json.h"
#include "text/utf8.h"

namespace tolvex::capture {

namespace {

using json = nlohmann::ordered_json;

// No capture nests deeper than three; a file that does is refused before the parser sees it.
constexpr int kMaxDepth = 16;

// --- reading -------------------------------------------------------------------------------------

using reading::At;
using reading::Refused;
using reading::Excerpt;
using reading::Cut;

[[noreturn]] void Refuse(const std::string& where, const std::string& problem) {
  throw Refused{where + ": " + problem};
}

std::string Member(const std::string& where, const char* key) {
  return where.empty() ? std::string(key) : where + "." + key;
}

// The member `key` of an object where it stands, as the shared reading reads it.
At MemberAt(const json& object, const char* key, const std::string& where) { return At(object, where).Member(key); }

const json& Field(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).value();
}

const json& ObjectAt(const json& value, const std::string& where) {
  if (!value.is_object()) Refuse(where, "expected an object");
  return value;
}

std::uint64_t UnsignedAt(const json& object, const char* key, const std::string& where,
                         std::uint64_t max, const char* what) {
  return MemberAt(object, key, where).Unsigned(max, what);
}

std::uint32_t U32At(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).U32();
}

bool BoolAt(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).Bool();
}

const std::string& StringAt(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).String();
}

// "0x" and eight hexadecimal digits, as the writer puts codes and masks.
std::uint32_t HexCodeAt(const json& object, const char* key, const std::string& where) {
  const json& field = Field(object, key, where);
  const std::string text = field.is_string() ? field.get<std::string>() : std::string();
  std::uint32_t value = 0;
  bool good = text.size() == 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  for (std::size_t i = 2; good && i < text.size(); ++i) {
    const int digit = reading::HexDigit(text[i]);
    good = digit >= 0;
    value = value << 4 | static_cast<std::uint32_t>(good ? digit : 0);
  }
  if (!good) Refuse(Member(where, key), "expected \"0x\" and eight hexadecimal digits");
  return value;
}

// Handles are only compared, so one from a 64-bit process reads as well in a 32-bit one.
std::int64_t HandleAt(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).HandleValue();
}

Bytes BytesFrom(const json& value, const std::string& where) { return At(value, where).HexBytes(); }

Bytes BytesAt(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).HexBytes();
}

Text TextAt(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).TextValue();
}

// The UTF-16 units of UTF-8 the parser accepted: one for each character, two for one beyond
// U+FFFF (a four-byte sequence). Counted without a copy, so that a long path is refused as it is.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    const auto b = static_cast<std::uint8_t>(c);
    units += (b & 0xC0) == 0x80 ? 0 : b >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::string NarrowAt(const json& object, const char* key, const std::string& where) {
  return MemberAt(object, key, where).NarrowString();
}

// A pass-through record (request or answer) must have the head of the capture's width, with the
// sense and data offsets inside the record, so that a replay in either width can move it across.
void CheckPassThrough(std::span<const std::uint8_t> record, bool isRequest, std::uint32_t recordLength, int bits,
                      const std::string& where) {
  const std::uint32_t head = PassThroughHeadSize(bits);
  const std::string width = "the " + std::to_string(head) + "-byte head of passThroughBits " + std::to_string(bits);
  // An answer is recorded up to the last byte the call changed, which may stop inside the head.
  if (record.size() >= 2 && (record[0] | record[1] << 8) != static_cast<int>(head))
    Refuse(where, "a pass-through head of Length " + std::to_string(record[0] | record[1] << 8) + " where " + width +
                      " is " + std::to_string(head));
  const auto fields = ReadPassThroughHead(record, bits);
  if (!fields) {
    if (isRequest) Refuse(where, std::to_string(record.size()) + " bytes, shorter than " + width);
    return;
  }
  if (fields->DataBufferOffset > recordLength)
    Refuse(where, "DataBufferOffset " + std::to_string(fields->DataBufferOffset) + " lies beyond the record of " +
                      std::to_string(recordLength) + " bytes");
  if (fields->SenseInfoOffset > recordLength)
    Refuse(where, "SenseInfoOffset " + std::to_string(fields->SenseInfoOffset) + " lies beyond the record of " +
                      std::to_string(recordLength) + " bytes");
}

// --- the calls' members: one list per call, which both the writer and the reader follow -------------

// One member of a call in the file: its key and the field it holds. A 32-bit field is written as a
// number, or as a code ("0x" and eight hexadecimal digits) when `code` says so; a handle as a
// number; bytes as hexadecimal (null for no input buffer); text as UTF-8; a narrow string one
// character per byte.
template <typename C, typename... Types>
using FieldOf = std::variant<Types C::*...>;
template <typename C>
struct FieldsOf;
template <>
struct FieldsOf<OpenCall> {
  using Type = FieldOf<OpenCall, Text, std::uint32_t, std::int64_t>;
};
template <>
struct FieldsOf<IoCall> {
  using Type = FieldOf<IoCall, std::int64_t, std::uint32_t, std::optional<Bytes>, bool, Bytes>;
};
template <>
struct FieldsOf<CloseCall> {
  using Type = FieldOf<CloseCall, std::int64_t, bool, std::uint32_t>;
};
template <>
struct FieldsOf<MessageCall> {
  using Type = FieldOf<MessageCall, std::uint32_t, std::string>;
};

template <typename C>
struct MemberOf {
  const char* key;
  typename FieldsOf<C>::Type field;  // only the kinds of field the call has
  bool code = false;
};

const MemberOf<OpenCall> kOpenMembers[] = {
    {"path", &OpenCall::path},         {"access", &OpenCall::access, true}, {"share", &OpenCall::share, true},
    {"disposition", &OpenCall::disposition}, {"flags", &OpenCall::flags, true}, {"handle", &OpenCall::handle},
    {"lastError", &OpenCall::lastError},
};
const MemberOf<IoCall> kIoMembers[] = {
    {"handle", &IoCall::handle},     {"controlCode", &IoCall::controlCode, true}, {"input", &IoCall::input},
    {"inLength", &IoCall::inLength}, {"outLength", &IoCall::outLength},           {"ok", &IoCall::ok},
    {"output", &IoCall::output},     {"bytesReturned", &IoCall::bytesReturned},   {"lastError", &IoCall::lastError},
};
const MemberOf<CloseCall> kCloseMembers[] = {
    {"handle", &CloseCall::handle}, {"ok", &CloseCall::ok}, {"lastError", &CloseCall::lastError}};
const MemberOf<MessageCall> kMessageMembers[] = {
    {"flags", &MessageCall::flags, true}, {"messageId", &MessageCall::messageId},
    {"languageId", &MessageCall::languageId}, {"size", &MessageCall::size},
    {"result", &MessageCall::result},     {"text", &MessageCall::text},
};

template <typename C, typename V>
constexpr bool kIs = std::is_same_v<V, C>;

template <typename C>
void WriteMembers(const C& call, std::span<const MemberOf<C>> members, json& j) {
  for (const MemberOf<C>& m : members) {
    std::visit(
        [&](auto field) {
          const auto& value = call.*field;
          using V = std::decay_t<decltype(value)>;
          if constexpr (kIs<V, std::uint32_t>) {
            j[m.key] = m.code ? json(FullHexCode(value)) : json(value);
          } else if constexpr (kIs<V, Bytes>) {
            j[m.key] = HexBytes(value);
          } else if constexpr (kIs<V, std::optional<Bytes>>) {
            j[m.key] = value ? json(HexBytes(*value)) : json(nullptr);
          } else if constexpr (kIs<V, Text>) {
            j[m.key] = ToUtf8(value);
          } else if constexpr (kIs<V, std::string>) {
            j[m.key] = ToUtf8(NarrowToText(value));
          } else {
            j[m.key] = value;
          }
        },
        m.field);
  }
}

template <typename C>
C ReadMembers(const json& j, const std::string& where, std::span<const MemberOf<C>> members, C call = {}) {
  for (const MemberOf<C>& m : members) {
    std::visit(
        [&](auto field) {
          auto& value = call.*field;
          using V = std::decay_t<decltype(value)>;
          if constexpr (kIs<V, std::uint32_t>) {
            value = m.code ? HexCodeAt(j, m.key, where) : U32At(j, m.key, where);
          } else if constexpr (kIs<V, std::int64_t>) {
            value = HandleAt(j, m.key, where);
          } else if constexpr (kIs<V, bool>) {
            value = BoolAt(j, m.key, where);
          } else if constexpr (kIs<V, Bytes>) {
            value = BytesAt(j, m.key, where);
          } else if constexpr (kIs<V, std::optional<Bytes>>) {
            const json& bytes = Field(j, m.key, where);
            if (!bytes.is_null()) value = BytesFrom(bytes, Member(where, m.key));
          } else if constexpr (kIs<V, Text>) {
            value = TextAt(j, m.key, where);
          } else {
            value = NarrowAt(j, m.key, where);
          }
        },
        m.field);
  }
  return call;
}

std::string CallName(const Call& call) {
  struct {
    std::string operator()(const OpenCall& c) const { return c.wide ? "CreateFileW" : "CreateFileA"; }
    std::string operator()(const IoCall&) const { return "DeviceIoControl"; }
    std::string operator()(const CloseCall&) const { return "CloseHandle"; }
    std::string operator()(const MessageCall&) const { return "FormatMessageA"; }
  } name;
  return std::visit(name, call);
}

json CallJson(const Call& call) {
  json j{{"call", CallName(call)}};
  struct {
    json& j;
    void operator()(const OpenCall& c) const { WriteMembers<OpenCall>(c, kOpenMembers, j); }
    void operator()(const IoCall& c) const { WriteMembers<IoCall>(c, kIoMembers, j); }
    void operator()(const CloseCall& c) const { WriteMembers<CloseCall>(c, kCloseMembers, j); }
    void operator()(const MessageCall& c) const { WriteMembers<MessageCall>(c, kMessageMembers, j); }
  } write{j};
  std::visit(write, call);
  return j;
}

// What the members of one call must say of each other.
void CheckIo(const IoCall& io, const std::string& where, int passThroughBits) {
  if (io.input && io.input->size() != io.inLength)
    Refuse(Member(where, "inLength"),
           std::to_string(io.inLength) + " does not match the " + std::to_string(io.input->size()) + " input bytes");
  if (io.output.size() > io.outLength)
    Refuse(Member(where, "outLength"), std::to_string(io.outLength) + " is shorter than the " +
                                           std::to_string(io.output.size()) + " output bytes");
  if (io.bytesReturned > io.outLength)
    Refuse(Member(where, "bytesReturned"), std::to_string(io.bytesReturned) + " is more than the output buffer of " +
                                               std::to_string(io.outLength) + " bytes");
  if (io.bytesReturned > io.output.size())
    Refuse(Member(where, "bytesReturned"), std::to_string(io.bytesReturned) + " is more than the " +
                                               std::to_string(io.output.size()) + " output bytes recorded");
  if (io.controlCode == IOCTL_SCSI_PASS_THROUGH) {
    const std::uint32_t record = std::max(io.inLength, io.outLength);
    if (io.input) CheckPassThrough(*io.input, true, record, passThroughBits, Member(where, "input"));
    CheckPassThrough(io.output, false, record, passThroughBits, Member(where, "output"));
  }
}

void CheckMessage(const MessageCall& message, const std::string& where) {
  if (message.text.size() != message.result)
    Refuse(Member(where, "result"), std::to_string(message.result) + " does not match the text of " +
                                        std::to_string(message.text.size()) + " bytes");
  if (message.result > 0 && message.result >= message.size)
    Refuse(Member(where, "result"), "the text and its zero do not fit the buffer of " +
                                        std::to_string(message.size) + " bytes");
}

Call ReadCall(const json& j, const std::string& where, int passThroughBits) {
  const std::string& name = StringAt(j, "call", where);
  if (name == "CreateFileA" || name == "CreateFileW") {
    // Longer than any drive's path: refused before it is copied, for it could be 16 MiB.
    if (const std::size_t length = Utf16Length(StringAt(j, "path", where)); length > kMaxPathLength)
      Refuse(Member(where, "path"), "a path of " + std::to_string(length) + " characters, longer than any drive's (at most " +
                                        std::to_string(kMaxPathLength) + ")");
    OpenCall open;
    open.wide = name == "CreateFileW";
    open = ReadMembers<OpenCall>(j, where, kOpenMembers, open);
    if (!open.wide && std::any_of(open.path.begin(), open.path.end(), [](char16_t c) { return c > 0xFF; }))
      Refuse(Member(where, "path"), "a narrow path holds only characters U+0000 to U+00FF");
    return open;
  }
  if (name == "DeviceIoControl") {
    IoCall io = ReadMembers<IoCall>(j, where, kIoMembers);
    CheckIo(io, where, passThroughBits);
    return io;
  }
  if (name == "CloseHandle") return ReadMembers<CloseCall>(j, where, kCloseMembers);
  if (name == "FormatMessageA") {
    MessageCall message = ReadMembers<MessageCall>(j, where, kMessageMembers);
    CheckMessage(message, where);
    return message;
  }
  Refuse(Member(where, "call"), "unknown call \"" + Excerpt(name) + "\"");
}

Capture Read(const json& root) {
  const auto format = root.is_object() ? root.find("format") : root.end();
  if (!root.is_object() || format == root.end() || *format != kFormatName)
    throw Refused{std::string("not a capture file (it has no \"format\": \"") + kFormatName + "\")"};
  const auto version = root.find("version");
  if (version == root.end()) throw Refused{"version: missing"};
  if (!version->is_number_unsigned() || version->get<std::uint64_t>() != kFormatVersion)
    throw Refused{"capture format version " + Excerpt(version->dump()) + " is not supported (this program reads versions " +
                  std::to_string(kFormatVersion) + " and " + std::to_string(typed::kFormatVersion) + ")"};

  Capture capture;
  const json& program = ObjectAt(Field(root, "program", ""), "program");
  capture.programName = StringAt(program, "name", "program");
  capture.programVersion = StringAt(program, "version", "program");
  const json& platform = ObjectAt(Field(root, "platform", ""), "platform");
  capture.system = StringAt(platform, "system", "platform");
  capture.processBits = static_cast<int>(UnsignedAt(platform, "processBits", "platform", 64, "32 or 64"));
  capture.passThroughBits = static_cast<int>(UnsignedAt(platform, "passThroughBits", "platform", 64, "32 or 64"));
  if (capture.processBits != 32 && capture.processBits != 64) Refuse("platform.processBits", "expected 32 or 64");
  if (capture.passThroughBits != 32 && capture.passThroughBits != 64)
    Refuse("platform.passThroughBits", "expected 32 or 64");
  capture.date = StringAt(root, "date", "");
  capture.anonymized = BoolAt(root, "anonymized", "");

  const At at(root, "");
  capture.calls = reading::ListAt(at, "calls", [bits = capture.passThroughBits](const At& call) {
    return ReadCall(call.value(), call.where(), bits);
  });
  reading::ReadSharedSections(at, capture.toText, capture.fromText, capture.numbers, capture.facts);
  return capture;
}

// What the text shows of its shape before the parser sees it: how deeply it nests arrays and
// objects; how many elements it has (each opening bracket, comma and colon outside strings: every
// one costs tens of bytes in the parsed tree, so a file of a million empty objects would cost a
// gigabyte); and its longest number (a number of a million digits costs the number parser seconds).
struct Shape {
  int depth = 0;
  std::size_t elements = 0;
  std::size_t longestNumber = 0;
};

Shape ShapeOf(std::string_view text) {
  Shape shape;
  int depth = 0;
  std::size_t number = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    const bool numeric = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    number = numeric ? number + 1 : 0;
    shape.longestNumber = std::max(shape.longestNumber, number);
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      shape.depth = std::max(shape.depth, ++depth);
      ++shape.elements;
    } else if (c == ']' || c == '}') {
      --depth;
    } else if (c == ',' || c == ':') {
      ++shape.elements;
    }
  }
  return shape;
}

// No number a capture writes is longer than a double's shortest round trip (24 characters).
constexpr std::size_t kMaxNumberLength = 40;

}  // namespace

std::string FullHexCode(std::uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string WriteCapture(const Capture& capture) {
  json root;
  root["format"] = kFormatName;
  root["version"] = kFormatVersion;
  root["program"] = {{"name", capture.programName}, {"version", capture.programVersion}};
  root["platform"] = {{"system", capture.system},
                      {"processBits", capture.processBits},
                      {"passThroughBits", capture.passThroughBits}};
  root["date"] = capture.date;
  root["anonymized"] = capture.anonymized;
  json calls = json::array();
  for (const Call& call : capture.calls) calls.push_back(CallJson(call));
  root["calls"] = std::move(calls);
  WriteSharedSections(root, capture.toText, capture.fromText, capture.numbers, capture.facts);
  // Unpaired surrogates cannot be written as UTF-8; they become U+FFFD rather than an exception.
  return root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

namespace {

// The text as a JSON tree, or the reason it is none a capture can be.
std::optional<json> ParseJson(std::string_view text, std::string& error) {
  if (text.size() > kMaxFileBytes) {
    error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, too large for a capture";
    return std::nullopt;
  }
  const Shape shape = ShapeOf(text);
  if (shape.depth > kMaxDepth) {
    error = "nested too deeply for a capture";
  } else if (shape.longestNumber > kMaxNumberLength) {
    error = "a number of " + std::to_string(shape.longestNumber) + " characters, too long for a capture";
  } else if (shape.elements > kMaxElements) {
    error = "more than " + std::to_string(kMaxElements) + " elements, too many for a capture";
  }
  if (!error.empty()) return std::nullopt;
  try {
    return json::parse(text);
  } catch (const json::exception& e) {
    // A syntax error, or a number beyond any double (which the library raises as out of range).
    // Its message starts with its own exception name; the rest says where and what.
    std::string what = e.what();
    if (auto at = what.find("] "); what.rfind("[json.exception", 0) == 0 && at != std::string::npos)
      what = what.substr(at + 2);
    error = Cut("malformed JSON: " + what);
    return std::nullopt;
  }
}

LoadResult ReadTree(const json& root) {
  if (typed::IsCaptureOfThisVersion(root)) return typed::ReadCapture(root);
  try {
    return {Read(root), {}};
  } catch (const Refused& refused) {
    return {std::nullopt, Cut(refused.message)};
  } catch (const json::exception& e) {
    return {std::nullopt, Cut(std::string("unreadable capture: ") + e.what())};
  }
}

}  // namespace

LoadResult ParseCapture(std::string_view text) {
  try {
    std::string error;
    const std::optional<json> root = ParseJson(text, error);
    return root ? ReadTree(*root) : LoadResult{std::nullopt, error};
  } catch (const std::bad_alloc&) {
    return {std::nullopt, kOutOfMemory};
  } catch (const std::length_error&) {
    return {std::nullopt, kOutOfMemory};
  }
}

LoadResult LoadCaptureFile(const std::filesystem::path& file) {
  try {
    std::string text, error;
    if (!ReadRegularFile(file, kMaxFileBytes, text, error)) return {std::nullopt, error};
    std::optional<json> root = ParseJson(text, error);
    // The text is not needed once it is a tree: its memory goes before the capture is built.
    std::string().swap(text);
    if (!root) return {std::nullopt, error};
    LoadResult result = ReadTree(*root);
    return result;
  } catch (const std::bad_alloc&) {
    return {std::nullopt, kOutOfMemory};
  } catch (const std::length_error&) {
    return {std::nullopt, kOutOfMemory};
  }
}

bool SaveCaptureFile(const Capture& capture, const std::filesystem::path& file, std::string& error) {
  return WritePrivateFile(file, WriteCapture(capture), error);
}

}  // namespace tolvex::capture
