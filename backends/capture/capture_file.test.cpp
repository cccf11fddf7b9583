// The capture file: everything a capture holds survives the file exactly, and a file that is not a
// sound capture is refused with a message that names the problem.
#include "backends/capture/capture_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include "backends/capture/hostile_shapes.test.h"
#include "backends/capture/session.h"
#include "backends/win32/records/pass_through.h"

namespace tolvex::capture {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::ordered_json;

// A capture with every kind of call and entry, and the awkward values each may hold.
Capture Sample() {
  // The tests address these entries by position, such as calls[2] for the pass-through request and
  // calls[5] for the message, so a new entry belongs at the end of its list. The lengths must also
  // agree with the bytes beside them, or the sample itself would be refused and every test built
  // on it would fail.
  Capture capture = NewCapture("tolvex", "1.2.3");
  capture.passThroughBits = 32;  // the form of the pass-through record below, in either build
  // U+00E9 lies above ASCII but still below the U+00FF limit of a narrow path, so this entry tests
  // the encoding without breaking the rule. The handle -1 keeps a negative number in the round
  // trip.
  capture.calls.push_back(OpenCall{false, u"\\\\.\\PHYSICALDRIVE\u00E9", 0, 3, 3, 0, -1, 2});
  // The handle 0x7FFFFFFF0 needs 35 bits, so a reader that narrowed handles to 32 bits would
  // change it.
  capture.calls.push_back(OpenCall{true, u"\\\\.\\PHYSICALDRIVE0", GENERIC_READ | GENERIC_WRITE, 3, 3, 0, 0x7FFFFFFF0, 0});
  const auto request = MakeInquiryRequest<PassThroughBuffers32>();
  // Only the 44-byte head of the request is recorded as input, which is why the length beside it
  // is 44. The output has 3 bytes in a buffer of 588, and the count of 3 matches what is recorded.
  const auto* head = reinterpret_cast<const std::uint8_t*>(&request.spt);
  capture.calls.push_back(IoCall{0x7FFFFFFF0, IOCTL_SCSI_PASS_THROUGH, Bytes(head, head + 44), 44, 588, true,
                                 Bytes{0x2C, 0x00, 0xFF}, 3, 0});
  // No input buffer at all, written as nullopt with length 0, together with a failed call that
  // leaves its 24-byte output buffer without recorded bytes.
  capture.calls.push_back(IoCall{0x7FFFFFFF0, IOCTL_DISK_GET_DRIVE_GEOMETRY, std::nullopt, 0, 24, false, {}, 0, 21});
  capture.calls.push_back(CloseCall{0x7FFFFFFF0, false, 6});
  // The text is 4 bytes and the result says 4; with its closing zero it needs 5 of the 256 bytes.
  // A lone 0xE9 is not valid UTF-8, so the text cannot go into JSON as it stands.
  capture.calls.push_back(MessageCall{0x1200, 2, 0, 256, 4, "\xE9t\xE9\n"});
  // The zero in the middle shows that both sides go by length and do not stop at a terminator.
  capture.toText.push_back({Bytes{0x41, 0x00, 0x82}, Text{u'A', u'\0', u'\u201A'}});
  capture.fromText.push_back({Bytes{0x3F}, u"\u4E00"});
  capture.numbers.push_back({931.51328277587890625, u"931,51"});
  // 0.1 has no exact binary form, so it comes back equal only if enough digits are written.
  capture.numbers.push_back({0.1, u"0.10"});
  capture.facts.push_back({"kernelName", 0, Fact::Value(std::string("sda"))});
  // This is the largest 64-bit value, 2^64 - 1. A double holds whole numbers exactly only up to
  // 2^53, so reading it through one would alter it.
  capture.facts.push_back({"trueSizeBytes", 0, Fact::Value(std::uint64_t{18446744073709551615u})});
  // The same fact name appears twice with different indexes, here without a value, which must stay
  // distinct from zero or an empty string.
  capture.facts.push_back({"trueSizeBytes", 1, std::nullopt});
  return capture;
}

TEST(CaptureFile, KeepsEveryValueExactly) {
  const Capture sample = Sample();
  const std::string text = WriteCapture(sample);
  LoadResult loaded = ParseCapture(text);
  ASSERT_TRUE(loaded.capture) << loaded.error;
  const Capture& back = *loaded.capture;
  // Equal texts prove only that writing and reading agree. A value the writer dropped would be
  // absent from both, so the checks below also look at the fields themselves.
  EXPECT_EQ(WriteCapture(back), text);

  EXPECT_EQ(back.programVersion, "1.2.3");
  EXPECT_EQ(back.date, sample.date);
  // The size must hold before the indexing below. After that, std::get throws if an entry came
  // back as another kind of call.
  ASSERT_EQ(back.calls.size(), sample.calls.size());
  const auto& narrow = std::get<OpenCall>(back.calls[0]);
  EXPECT_FALSE(narrow.wide);
  EXPECT_EQ(narrow.path, u"\\\\.\\PHYSICALDRIVE\u00E9");
  EXPECT_EQ(narrow.handle, -1);
  // The two flags together are 0xC0000000, with the top bit set, so the value survives only as an
  // unsigned 32-bit number.
  EXPECT_EQ(std::get<OpenCall>(back.calls[1]).access, GENERIC_READ | GENERIC_WRITE);
  const auto& io = std::get<IoCall>(back.calls[2]);
  EXPECT_EQ(io.handle, 0x7FFFFFFF0) << "a 64-bit process's handle";
  EXPECT_EQ(io.input, std::get<IoCall>(sample.calls[2]).input);
  EXPECT_EQ(io.output, (Bytes{0x2C, 0x00, 0xFF}));
  EXPECT_FALSE(std::get<IoCall>(back.calls[3]).input.has_value()) << "a null input buffer is not an empty one";
  EXPECT_EQ(std::get<IoCall>(back.calls[3]).lastError, 21u);
  EXPECT_EQ(std::get<MessageCall>(back.calls[5]).text, "\xE9t\xE9\n");
  EXPECT_EQ(back.toText[0].text, (Text{u'A', u'\0', u'\u201A'}));
  EXPECT_EQ(back.fromText[0].text, u"\u4E00");
  EXPECT_EQ(back.numbers[0].value, 931.51328277587890625);
  EXPECT_EQ(back.numbers[1].value, 0.1);
  EXPECT_EQ(std::get<std::uint64_t>(*back.facts[1].value), 18446744073709551615u);
  EXPECT_FALSE(back.facts[2].value.has_value());
}

// The sample's JSON with one change made to it.
std::string Changed(const std::function<void(json&)>& change) {
  // The change is made on the parsed tree, not on the text, so the result is still well-formed
  // JSON and breaks just the rule a case is about. Assigning through operator[] adds a member when
  // the name does not exist, so a misspelt name would leave the intended value untouched.
  json j = json::parse(WriteCapture(Sample()));
  change(j);
  return j.dump(1);
}

// Some cases also fix which check speaks first. A bytesReturned of 4000000000 exceeds both the
// 588-byte buffer and the 3 recorded bytes, and the buffer must be named; 500 fits the buffer and
// is refused for the recorded bytes. 4294967296 is 2^32, one more than a 32-bit length can hold.
// Digit positions count from zero, so the g in "00fg10" is at 3.
TEST(CaptureFile, RefusesWhatIsNoSoundCapture) {
  // The text ends in a line break, so the case without the last brace looks for that brace with
  // rfind; dropping one character would remove just the line break and leave a valid capture.
  const std::string good = WriteCapture(Sample());
  const struct {
    const char* what;
    // The text is an owned string because most cases build theirs on the spot, while the label and
    // the message are literals.
    std::string text;
    const char* message;
  } cases[] = {
      // Truncated anywhere: the file ends early.
      {"empty", "", "malformed JSON"},
      {"cut in half", good.substr(0, good.size() / 2), "malformed JSON"},
      {"last brace missing", good.substr(0, good.rfind('}')), "malformed JSON"},
      {"not JSON", "CreateFileA \\\\.\\PHYSICALDRIVE0", "malformed JSON"},
      {"a number beyond any double", R"({"format": "tolvex-capture", "version": 1e400})", "malformed JSON: number overflow"},
      // Foreign files and versions.
      {"another program's JSON", R"({"drives": [], "messages": []})", "not a capture file"},
      {"an array", "[1, 2, 3]", "not a capture file"},
      {"a string", R"("tolvex-capture")", "not a capture file"},
      {"newer version", Changed([](json& j) { j["version"] = 2; }), "capture format version 2 is not supported"},
      {"version as text", Changed([](json& j) { j["version"] = "1"; }), "capture format version \"1\" is not supported"},
      {"no version", Changed([](json& j) { j.erase("version"); }), "version: missing"},
      // Wrong types.
      {"length as text", Changed([](json& j) { j["calls"][2]["inLength"] = "44"; }),
       "calls[2].inLength: expected an unsigned 32-bit number"},
      {"negative length", Changed([](json& j) { j["calls"][2]["outLength"] = -1; }),
       "calls[2].outLength: expected an unsigned 32-bit number"},
      {"success as a number", Changed([](json& j) { j["calls"][2]["ok"] = 1; }), "calls[2].ok: expected true or false"},
      {"calls as an object", Changed([](json& j) { j["calls"] = json::object(); }), "calls: expected an array"},
      {"a call as a number", Changed([](json& j) { j["calls"][1] = 7; }), "calls[1]: expected an object"},
      {"bytes as a number", Changed([](json& j) { j["calls"][2]["output"] = 12; }),
       "calls[2].output: expected a string of hexadecimal digits"},
      {"code as a number", Changed([](json& j) { j["calls"][2]["controlCode"] = 315396; }),
       "calls[2].controlCode: expected \"0x\" and eight hexadecimal digits"},
      {"handle as text", Changed([](json& j) { j["calls"][4]["handle"] = "0x40"; }), "calls[4].handle: expected a handle number"},
      {"fact as an object", Changed([](json& j) { j["facts"][0]["value"] = json::object(); }),
       "facts[0].value: expected a string, an unsigned number or null"},
      {"number as text", Changed([](json& j) { j["numbers"][0]["value"] = "931.5"; }), "numbers[0].value: expected a number"},
      {"unknown call", Changed([](json& j) { j["calls"][0]["call"] = "ReadFile"; }), "calls[0].call: unknown call \"ReadFile\""},
      {"missing field", Changed([](json& j) { j["calls"][2].erase("bytesReturned"); }), "calls[2].bytesReturned: missing"},
      {"no platform", Changed([](json& j) { j.erase("platform"); }), "platform: missing"},
      {"odd width", Changed([](json& j) { j["platform"]["passThroughBits"] = 48; }), "platform.passThroughBits: expected 32 or 64"},
      {"wide character in a narrow path", Changed([](json& j) { j["calls"][0]["path"] = "\\\\.\\\xE4\xB8\x80"; }),
       "calls[0].path: a narrow path holds only characters U+0000 to U+00FF"},
      // Hexadecimal bytes.
      {"odd hex", Changed([](json& j) { j["calls"][2]["output"] = "00ff1"; }), "calls[2].output: hexadecimal bytes of odd length"},
      {"not hex", Changed([](json& j) { j["calls"][2]["output"] = "00fg10"; }), "calls[2].output: not a hexadecimal digit at position 3"},
      {"odd hex in a conversion", Changed([](json& j) { j["ansiToText"][0]["bytes"] = "410"; }),
       "ansiToText[0].bytes: hexadecimal bytes of odd length"},
      // Lengths that do not fit 32 bits or the bytes they describe.
      {"length beyond 32 bits", Changed([](json& j) { j["calls"][2]["outLength"] = 4294967296u; }),
       "calls[2].outLength: expected an unsigned 32-bit number"},
      {"length far beyond any number", Changed([](json& j) { j["calls"][2]["bytesReturned"] = 1e300; }),
       "calls[2].bytesReturned: expected an unsigned 32-bit number"},
      {"count past the buffer", Changed([](json& j) { j["calls"][2]["bytesReturned"] = 4000000000u; }),
       "calls[2].bytesReturned: 4000000000 is more than the output buffer of 588 bytes"},
      {"count past the bytes recorded", Changed([](json& j) { j["calls"][2]["bytesReturned"] = 500; }),
       "calls[2].bytesReturned: 500 is more than the 3 output bytes recorded"},
      {"input length against its bytes", Changed([](json& j) { j["calls"][2]["inLength"] = 4294967295u; }),
       "calls[2].inLength: 4294967295 does not match the 44 input bytes"},
      {"output longer than its buffer", Changed([](json& j) { j["calls"][2]["outLength"] = 2; }),
       "calls[2].outLength: 2 is shorter than the 3 output bytes"},
      {"message longer than its buffer", Changed([](json& j) { j["calls"][5]["size"] = 4; }),
       "calls[5].result: the text and its zero do not fit the buffer of 4 bytes"},
      {"message count against its text", Changed([](json& j) { j["calls"][5]["result"] = 200; }),
       "calls[5].result: 200 does not match the text of 4 bytes"},
      {"nested without end", std::string(100000, '['), "nested too deeply"},
  };
  // The checks are EXPECTs, so one failing case does not hide the ones after it, and the label
  // tells which case it was.
  for (const auto& c : cases) {
    const LoadResult result = ParseCapture(c.text);
    EXPECT_FALSE(result.capture) << c.what;
    EXPECT_THAT(result.error, HasSubstr(c.message)) << c.what;
  }
}

TEST(CaptureFile, SavesAndLoadsAFile) {
  // TempDir ends in a separator, so the name can be appended directly.
  const std::string file = testing::TempDir() + "capture_file_test.json";
  std::string error;
  ASSERT_TRUE(SaveCaptureFile(Sample(), file, error)) << error;
  const LoadResult loaded = LoadCaptureFile(file);
  ASSERT_TRUE(loaded.capture) << loaded.error;
  EXPECT_EQ(WriteCapture(*loaded.capture), WriteCapture(Sample()));
  std::remove(file.c_str());
}

// --- writing the file as a program with every right must -----------------------------------------

namespace fs = std::filesystem;

// A folder of its own for one test, removed after it.
struct Folder {
  fs::path path;
  // The same name gives the same folder in each run, so whatever an interrupted run left is
  // removed first. Tests that may run at the same time need different names.
  explicit Folder(const std::string& name) : path(fs::path(testing::TempDir()) / ("tolvex-capture-" + name)) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    // The overload with an error code does not report failure by throwing, which out of a
    // destructor would end the whole test program.
    fs::remove_all(path, ignored);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    // The iterator also returns names that begin with a dot, so a temporary file left behind by a
    // save shows up in the list.
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to make them comparable with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string ReadFile(const fs::path& file) {
  // Binary mode keeps line breaks as they are on disk, which the comparison with WriteCapture
  // needs. A file that cannot be opened reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes have left its
// buffer before the next line runs. Existing contents are cut first.
void WriteFile(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

TEST(CaptureFileOnDisk, ReplacesAnExistingCaptureAndLeavesNothingElse) {
  Folder folder("replace");
  const fs::path file = folder.path / "drives.json";
  WriteFile(file, "an older capture\n");
  std::string error;
  ASSERT_TRUE(SaveCaptureFile(Sample(), file, error)) << error;
  EXPECT_EQ(ReadFile(file), WriteCapture(Sample()));
  // A single name in the folder shows that the temporary file became the capture and was not left
  // beside it.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"drives.json"});
}

TEST(CaptureFileOnDisk, AFailureNamesTheFolderAndTheSystemsReason) {
  Folder folder("failure");
  std::string error;
  EXPECT_FALSE(SaveCaptureFile(Sample(), folder.path / "no-such-folder" / "capture.json", error));
  EXPECT_THAT(error, HasSubstr("cannot create a new file in "));
  // The colon directly after the folder's name shows that the message names the folder, not the
  // file, and that a reason follows.
  EXPECT_THAT(error, HasSubstr("no-such-folder: "));
#if !defined(_WIN32)
  EXPECT_THAT(error, HasSubstr(std::strerror(ENOENT)));
#endif
  // A folder of that name is no file to replace.
  fs::create_directory(folder.path / "taken");
  EXPECT_FALSE(SaveCaptureFile(Sample(), folder.path / "taken", error));
  EXPECT_THAT(error, HasSubstr("not a regular file"));
  // The refusal must come without side effects, so the folder has to be there still.
  EXPECT_TRUE(fs::is_directory(folder.path / "taken"));
}

// --- a stranger's file costs little and says little --------------------------------------------------

Text Repeated(const Text& text, std::size_t times) {
  Text repeated;
  for (std::size_t i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// A 64-bit capture whose one pass-through answer has the given data offset.
std::string PassThroughWithDataAt(std::uint64_t dataOffset) {
  Capture capture = NewCapture("tolvex", "1");
  capture.passThroughBits = 64;
  SCSI_PASS_THROUGH64 head{};
  head.Length = sizeof head;
  head.DataIn = SCSI_IOCTL_DATA_IN;
  // The request keeps the offset 80 in every case, and only the answer below carries the offset
  // under test. A refusal can therefore be traced to calls[1].output alone.
  head.DataBufferOffset = 80;
  Bytes request(sizeof head);
  std::memcpy(request.data(), &head, sizeof head);
  head.DataBufferOffset = dataOffset;
  Bytes answer(600);
  std::memcpy(answer.data(), &head, sizeof head);
  capture.calls.push_back(OpenCall{false, u"\\\\.\\PHYSICALDRIVE0", 0, 3, 3, 0, 64, 0});
  // The lengths all agree: 56 input bytes for the 64-bit head, and a 600-byte buffer with 600
  // bytes recorded and returned. That leaves the data offset as the one thing to object to; at 80,
  // 520 bytes of the record follow it.
  capture.calls.push_back(IoCall{64, IOCTL_SCSI_PASS_THROUGH, request, 56, 600, true, answer, 600, 0});
  return WriteCapture(capture);
}

TEST(CaptureFile, RefusesAHostileShapeCheaplyInAShortLine) {
  std::string calls;
  for (int i = 0; i < 15000; ++i) calls += "{},";
  const std::string huge(1 << 20, '7');
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"200,000 empty objects", "[" + calls + calls + calls + calls + calls + calls + calls + calls + calls +
                                      calls + calls + calls + calls + calls + "{}]",
       "more than 400000 elements, too many for a capture"},
      {"a number of a MiB", "{\"format\": " + huge + "}", "a number of 1048576 characters, too long for a capture"},
      {"a call name of a MiB",
       Changed([&](json& j) { j["calls"][0]["call"] = huge; }), "calls[0].call: unknown call \"7777"},
      {"a 64-bit capture of 44-byte heads",
       Changed([](json& j) { j["platform"]["passThroughBits"] = 64; }),
       "calls[2].input: a pass-through head of Length 44 where the 56-byte head of passThroughBits 64 is 56"},
      {"a data offset beyond the answer", PassThroughWithDataAt(0xFFFFFFFFFFFF),
       "calls[1].output: DataBufferOffset 281474976710655 lies beyond the record of 600 bytes"},
      // A path no drive has, which every request on its handle named (a replay kept a copy of it
      // for each: 18,000 requests on a path of 32 KiB took 1.2 GB).
      {"a path of 32 KiB and its requests", WriteCapture(OnePathManyRequests(Text(32768, u'A'), 100)),
       "calls[0].path: a path of 32768 characters, longer than any drive's (at most 260)"},
      {"a wide path of 1 MiB", WriteCapture(OnePathManyRequests(Text(1 << 20, u'A'), 1, true)),
       "calls[0].path: a path of 1048576 characters, longer than"},
      // UTF-16 units, as CreateFileW gets the path: a character beyond U+FFFF counts two.
      {"131 characters of two units", WriteCapture(OnePathManyRequests(Repeated(u"\U0001F600", 131), 1, true)),
       "calls[0].path: a path of 262 characters, longer than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadResult result = ParseCapture(c.text);
    EXPECT_FALSE(result.capture);
    EXPECT_THAT(result.error, HasSubstr(c.message));
    EXPECT_LE(result.error.size(), 210u);
  }
  EXPECT_TRUE(ParseCapture(PassThroughWithDataAt(80)).capture) << "the same capture with its offset in place";
  for (const Text& path : {Text(kMaxPathLength, u'A'), Repeated(u"\U0001F600", kMaxPathLength / 2)})
    EXPECT_TRUE(ParseCapture(WriteCapture(OnePathManyRequests(path, 100, true))).capture) << "a path at the limit";
}

TEST(CaptureFile, ReadsOnlyARegularFileAndSaysWhyNot) {
  Folder folder("read");
  const fs::path missing = folder.path / "missing.json", big = folder.path / "big.json";
  { std::ofstream(big, std::ios::binary); }
  fs::resize_file(big, 100u << 20);  // sparse: refused by its size before a byte is read
  // A vector, because the cases that exist only outside Windows are added below.
  std::vector<std::pair<fs::path, std::string>> cases = {
      {missing, "cannot open the file: "},
      {big, "larger than 16 MiB, too large for a capture"},
  };
#if !defined(_WIN32)
  const fs::path loop = folder.path / "loop";
  // A link that points to itself can never be resolved, so opening it fails with ELOOP.
  fs::create_symlink(loop, loop);
  cases.push_back({missing, std::strerror(ENOENT)});
  cases.push_back({loop, std::string("cannot open the file: ") + std::strerror(ELOOP)});
  // On POSIX systems a folder can be opened for reading, so it has to be refused by its kind and
  // not by a failing open.
  cases.push_back({folder.path, "not a regular file (a folder)"});
  // This device reports no size and never ends, so a size limit checked before reading would not
  // stop it.
  cases.push_back({"/dev/zero", "not a regular file (a device)"});
#endif
  for (const auto& [file, message] : cases) {
    SCOPED_TRACE(file.string());
    const LoadResult result = LoadCaptureFile(file);
    EXPECT_FALSE(result.capture);
    EXPECT_THAT(result.error, HasSubstr(message));
  }
}

#if !defined(_WIN32)

// A FIFO with a writer that never writes: reading it would wait for ever.
TEST(CaptureFile, NeitherReadsNorWritesAFifo) {
  Folder folder("fifo");
  const fs::path fifo = folder.path / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // On Linux, opening a FIFO for both reading and writing returns at once. While this descriptor
  // is open the FIFO has a writer, so a blocking read would find neither data nor an end.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // The load runs on its own thread so that the test can stop waiting after five seconds. The
  // future's get still waits for the thread, which is why the writer is closed before it is
  // called.
  auto load = std::async(std::launch::async, [&] { return LoadCaptureFile(fifo); });
  const bool done = load.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  ::close(writer);  // lets a reader that did wait go on
  EXPECT_TRUE(done) << "LoadCaptureFile waited on the FIFO";
  EXPECT_THAT(load.get().error, HasSubstr("not a regular file (a FIFO)"));

  // Nor is a capture written into it, which would wait for a reader for ever.
  auto save = std::async(std::launch::async, [&] {
    // The writer above is closed by now, so the FIFO has no reader and a plain open for writing
    // would block.
    std::string error;
    SaveCaptureFile(Sample(), fifo, error);
    return error;
  });
  const bool saved = save.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!saved) {
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // lets a writer that waits go on
    // The reader must stay open until the save has ended, since writing to a FIFO without a reader
    // raises SIGPIPE and would end the test program.
    save.wait();
    ::close(reader);
  }
  EXPECT_TRUE(saved) << "SaveCaptureFile waited on the FIFO";
  EXPECT_THAT(save.get(), HasSubstr("not a regular file"));
  // The FIFO must survive under its name: refusing to write into it is not enough if a rename then
  // replaced it.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A machine without the memory a capture needs (here: a limit on the address space): the capture
// is refused with a reason, as any bad capture, and the program goes on to say so and end with
// status 2; an allocation that fails must not end it with an uncaught exception.
TEST(CaptureFile, RunningOutOfMemoryIsARefusalNotTheEnd) {
  if (!kAddressLimitWorks) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
  const fs::path file = fs::path(testing::TempDir()) / "tolvex-capture-out-of-memory.json";
  if (!InLimitedRun()) {
    // A sound capture of 12 MiB, one fact: reading it takes several times that. Written a piece
    // at a time, for the test's own memory to stay small.
    Capture big = NewCapture("tolvex", "1");
    big.facts.push_back({"byIdNames", 0, Fact::Value(std::string("@"))});
    const std::string text = WriteCapture(big);
    const std::size_t at = text.find('@');
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text.substr(0, at);
    const std::string piece(1 << 16, 'a');
    for (int i = 0; i < 192; ++i) out << piece;
    out << text.substr(at + 1);
  }
  for (const bool replay : {false, true}) {
    SCOPED_TRACE(replay ? "Session::Replay" : "LoadCaptureFile");
    const std::string ended = RunWithAddressSpaceLimit(replay ? "replay" : "load", 16u << 20, [&] {
      std::string error;
      if (replay) {
        if (Session::Replay(file, error)) return 3;
      } else {
        const LoadResult loaded = LoadCaptureFile(file);
        if (loaded.capture) return 3;
        error = loaded.error;
      }
      return error == kOutOfMemory ? 0 : 4;
    });
    EXPECT_EQ(ended, "exit 0") << "3: it was read after all, 4: another reason, signal 6: an uncaught exception";
  }
  EXPECT_TRUE(LoadCaptureFile(file).capture) << "the same capture where the memory is there";
  fs::remove(file);
}

constexpr uid_t kOtherUser = 65534;  // nobody

// A capture of some size: the sample with a thousand more requests.
Capture Large() {
  Capture capture = Sample();
  // The entry has to pass the length checks: 24 bytes of buffer, 24 recorded and 24 returned.
  const Call geometry = IoCall{0x7FFFFFFF0, IOCTL_DISK_GET_DRIVE_GEOMETRY, std::nullopt, 0, 24, true, Bytes(24, 0x5A), 24, 0};
  capture.calls.insert(capture.calls.end(), 1000, geometry);
  return capture;
}

// The attack: a user who owns a folder the administrator writes a capture into plants a link to
// a file of root's. The capture must replace the link, never write through it.
TEST(CaptureFileOnDisk, ALinkAnotherUserPlantedIsReplacedNotFollowed) {
  Folder folder("link");
  const fs::path planted = folder.path / "planted", victim = folder.path / "victim";
  fs::create_directory(planted);
  WriteFile(victim, "root's own file\n");
  const fs::path file = planted / "x";
  fs::create_symlink(victim, file);
  // Only root can give files to another user. Without root the test still checks that the link is
  // replaced, with a link of the user's own.
  if (::geteuid() == 0) {
    // As another user would have left it: the folder and the link theirs (the kernel's protection
    // of links in sticky folders does not apply to a folder of the link's owner).
    ASSERT_EQ(::chown(planted.c_str(), kOtherUser, kOtherUser), 0);
    // lchown changes the link itself; chown would follow it and hand over the victim file instead.
    ASSERT_EQ(::lchown(file.c_str(), kOtherUser, kOtherUser), 0);
  }
  std::string error;
  ASSERT_TRUE(SaveCaptureFile(Sample(), file, error)) << error;
  // The victim's unchanged text shows that nothing went through the link, and the next check,
  // which does not follow links, shows that a real file took its place.
  EXPECT_EQ(ReadFile(victim), "root's own file\n");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(ReadFile(file), WriteCapture(Sample()));
}

// A capture holds serial numbers: it is the writer's own and nobody else's, new or replacing a
// file someone else made first (and kept open, or readable, for themselves).
TEST(CaptureFileOnDisk, IsTheWritersOwnAndReadableByNobodyElse) {
  for (const bool planted : {false, true}) {
    SCOPED_TRACE(planted ? "a file another user made first" : "a new file");
    Folder folder("private");
    const fs::path file = folder.path / "c.json";
    if (planted) {
      WriteFile(file, "");
      // The mode is set afterwards because the umask may have narrowed it when the file was
      // created.
      ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
      }
    }
    std::string error;
    ASSERT_TRUE(SaveCaptureFile(Sample(), file, error)) << error;
    struct stat status{};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // A file rewritten in place would keep its first owner and its mode 0666. The owner check can
    // tell the difference only when the test runs as root; the mode check always does.
    EXPECT_EQ(status.st_uid, ::geteuid());
    // The mask 07777 includes the set-user, set-group and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
  }
}

// A disk that fills up halfway (here: a file size limit, which fails the write the same way) must
// leave the old capture whole and no cut file behind.
TEST(CaptureFileOnDisk, AFullDiskKeepsTheOldCaptureAndLeavesNoCutFile) {
  Folder folder("full");
  const fs::path file = folder.path / "c.json";
  WriteFile(file, "the old capture\n");
  const std::string text = WriteCapture(Large());
  // The text must be well over the 4096-byte limit set below, so that the save fails after part of
  // it has been written.
  ASSERT_GT(text.size(), 8192u);

  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
  // EFBIG, which the code under test can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit is lowered. A lowered hard limit could not be raised again without
  // privileges, and later tests would keep it.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  // The result is kept and checked after the limit and the signal are restored, so that a failing
  // check cannot leave them in force for the rest of the program.
  const bool saved = SaveCaptureFile(Large(), file, error);
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saved);
  // The slash after the folder shows that a file inside it is named, which is the temporary one
  // being written.
  EXPECT_THAT(error, HasSubstr("cannot write " + folder.path.string() + "/"));
  EXPECT_THAT(error, HasSubstr(std::strerror(EFBIG)));
  EXPECT_EQ(ReadFile(file), "the old capture\n");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"c.json"});
}

#endif

}  // namespace
}  // namespace tolvex::capture
