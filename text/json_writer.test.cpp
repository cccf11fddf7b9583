#include "text/json_writer.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "text/visible_text.h"

namespace tolvex {
namespace {

using json = nlohmann::ordered_json;

// What the program wrote before it wrote as it goes: the library's indented dump, invalid UTF-8
// replaced, then the controls a terminal obeys escaped. The writer must give the same bytes.
std::string Dumped(const json& value, int indent) {
  return EscapeJsonControls(value.dump(indent, ' ', false, json::error_handler_t::replace));
}

std::string Written(std::string_view text) {
  std::string out;
  JsonWriter(out).String(text);
  return out;
}

TEST(JsonWriter, StringsAreEscapedAsTheLibraryDumpsThem) {
  const std::string cases[] = {
      "", "plain", "quote \" and \\ backslash", "/slash/", "tab\tnew\nline\rcr\bbs\fff",
      std::string("nul\0byte", 8), "\x01\x1f\x7f", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x92\xBE",
      "C1 \xC2\x80 \xC2\x9B \xC2\x9F, not C1 \xC2\xA0",
      // not UTF-8: a lone continuation, overlong forms, a surrogate, above U+10FFFF, cut short
      "\x80", "a\xBF" "b", "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
      "\xF5\x80", "\xFF\xFE", "\xE2\x82", "\xE2\x82" "A", "\xF0\x9F\x92", "\xF0\x9F" "x\xC3", "\xC3"};
  for (const std::string& text : cases)
    EXPECT_EQ(Written(text), Dumped(json(text), -1)) << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

TEST(JsonWriter, EveryShortByteStringIsEscapedAsTheLibraryDumpsIt) {
  // Every string of up to three bytes from the bytes where UTF-8's rules change.
  const unsigned char bytes[] = {0x00, 0x09, 0x22, 0x41, 0x5C, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::string text;
  const auto check = [&] {
    ASSERT_EQ(Written(text), Dumped(json(text), -1)) << json(text).dump(-1, ' ', true, json::error_handler_t::replace);
  };
  for (unsigned char a : bytes) {
    text.assign(1, static_cast<char>(a));
    check();
    for (unsigned char b : bytes) {
      text.assign({static_cast<char>(a), static_cast<char>(b)});
      check();
      for (unsigned char c : bytes) {
        text.assign({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        check();
      }
    }
  }
}

TEST(JsonWriter, LayoutIsTheIndentedDumpOfTheSameDocument) {
  json expected = json::object();
  expected["version"] = 2;
  expected["empty object"] = json::object();
  expected["empty list"] = json::array();
  expected["numbers"] = json{-1, 0, std::uint64_t{18446744073709551615u}, std::int64_t{-9223372036854775807 - 1}};
  expected["things"] = json::array({json{{"name", "a"}, {"ok", true}, {"none", nullptr}},
                                    json{{"nested", json{{"deeper", json::array({json::array()})}}}}});
  expected["last"] = false;

  std::string out;
  JsonWriter w(out);
  w.BeginObject();
  w.Key("version").Int(2);
  w.Key("empty object").BeginObject().EndObject();
  w.Key("empty list").BeginArray().EndArray();
  w.Key("numbers").BeginArray().Int(-1).Uint(0).Uint(18446744073709551615u).Int(-9223372036854775807 - 1).EndArray();
  w.Key("things").BeginArray();
  w.BeginObject().Key("name").String("a").Key("ok").Bool(true).Key("none").Null().EndObject();
  // A value written apart, at the depth it takes in the document.
  std::string apart;
  JsonWriter(apart, w.Depth()).BeginObject().Key("nested").BeginObject().Key("deeper").BeginArray().BeginArray()
      .EndArray().EndArray().EndObject().EndObject();
  w.Raw(apart);
  w.EndArray();
  w.Key("last").Bool(false);
  w.EndObject();
  EXPECT_EQ(out, Dumped(expected, 2));
}

}  // namespace
}  // namespace tolvex
