// The sections both capture formats hold alike are read once: a file of either version that is
// wrong in one of them is refused with the same words, and one that is sound reads back the same.
#include "backends/capture/capture_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "backends/capture/capture_file.h"

namespace tolvex::capture {
namespace {

using ::testing::HasSubstr;
using json = nlohmann::ordered_json;

// The shared sections of a capture of either version.
template <typename Capture>
Capture WithSharedSections(Capture capture) {
  capture.toText.push_back({Bytes{0x41, 0x82}, u"A\u201A"});
  capture.fromText.push_back({Bytes{0x3F}, u"\u4E00"});
  capture.numbers.push_back({931.51328277587890625, u"931,51"});
  capture.facts.push_back({"trueSizeBytes", 7, Fact::Value(std::uint64_t{18446744073709551615u})});
  capture.facts.push_back({"kernelName", 7, std::nullopt});
  return capture;
}

std::string OldFormat() { return WriteCapture(WithSharedSections(NewCapture("tolvex", "1"))); }
std::string TypedFormat() { return typed::WriteCapture(WithSharedSections(typed::NewCapture("tolvex", "1"))); }

// A change to the file's text: `change` made to its JSON tree.
std::function<std::string(const std::string&)> Edit(std::function<void(json&)> change) {
  return [change](const std::string& text) {
    json j = json::parse(text);
    change(j);
    return j.dump(1);
  };
}

TEST(SharedSections, EitherVersionRefusesTheSameFaultInTheSameWords) {
  const struct {
    const char* what;
    std::function<std::string(const std::string&)> change;
    const char* message;  // empty: the file reads
  } cases[] = {
      {"sound", Edit([](json&) {}), ""},
      {"conversions as an object", Edit([](json& j) { j["ansiToText"] = json::object(); }), "ansiToText: expected an array"},
      {"a conversion as a number", Edit([](json& j) { j["ansiFromText"][0] = 1; }), "ansiFromText[0]: expected an object"},
      {"odd hexadecimal", Edit([](json& j) { j["ansiToText"][0]["bytes"] = "418"; }),
       "ansiToText[0].bytes: hexadecimal bytes of odd length"},
      {"no hexadecimal digit", Edit([](json& j) { j["ansiToText"][0]["bytes"] = "4g"; }),
       "ansiToText[0].bytes: not a hexadecimal digit at position 1"},
      {"a conversion without its text", Edit([](json& j) { j["ansiFromText"][0].erase("text"); }),
       "ansiFromText[0].text: missing"},
      {"a number as text", Edit([](json& j) { j["numbers"][0]["value"] = "931.5"; }), "numbers[0].value: expected a number"},
      {"a number's text as a number", Edit([](json& j) { j["numbers"][0]["text"] = 931; }),
       "numbers[0].text: expected a string"},
      {"no facts", Edit([](json& j) { j.erase("facts"); }), "facts: missing"},
      {"a fact without a name", Edit([](json& j) { j["facts"][1]["name"] = nullptr; }), "facts[1].name: expected a string"},
      {"a negative drive", Edit([](json& j) { j["facts"][0]["drive"] = -1; }), "facts[0].drive: expected a drive index"},
      {"a drive past an int", Edit([](json& j) { j["facts"][0]["drive"] = 2147483648u; }),
       "facts[0].drive: expected a drive index"},
      // The parser holds "-0" as a signed number: no writer puts a sign before a drive index.
      {"a drive with a sign",
       [](std::string text) {
         const std::string drive = "\"drive\": 7";
         return text.replace(text.find(drive), drive.size(), "\"drive\": -0");
       },
       "facts[0].drive: expected a drive index"},
      {"a fact as an object", Edit([](json& j) { j["facts"][0]["value"] = json::object(); }),
       "facts[0].value: expected a string, an unsigned number or null"},
      {"a negative fact", Edit([](json& j) { j["facts"][1]["value"] = -1; }),
       "facts[1].value: expected a string, an unsigned number or null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& written : {OldFormat(), TypedFormat()}) {
      const LoadResult loaded = ParseCapture(c.change(written));
      if (*c.message == '\0') {
        ASSERT_TRUE(loaded.capture || loaded.typed) << loaded.error;
        EXPECT_EQ(loaded.capture ? WriteCapture(*loaded.capture) : typed::WriteCapture(*loaded.typed), written);
      } else {
        EXPECT_FALSE(loaded.capture || loaded.typed);
        EXPECT_THAT(loaded.error, HasSubstr(c.message));
      }
    }
  }
}

}  // namespace
}  // namespace tolvex::capture
