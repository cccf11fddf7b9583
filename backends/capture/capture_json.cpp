#include "backends/capture/capture_json.h"

#include "text/hex.h"

namespace tolvex::capture {

namespace {

nlohmann::ordered_json ConversionsJson(const std::vector<Conversion>& conversions) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Conversion& c : conversions) list.push_back({{"bytes", HexBytes(c.bytes)}, {"text", ToUtf8(c.text)}});
  return list;
}

}  // namespace

void WriteSharedSections(nlohmann::ordered_json& root, const std::vector<Conversion>& toText,
                         const std::vector<Conversion>& fromText, const std::vector<FormattedNumber>& numbers,
                         const std::vector<Fact>& facts) {
  using json = nlohmann::ordered_json;
  root["ansiToText"] = ConversionsJson(toText);
  root["ansiFromText"] = ConversionsJson(fromText);
  json numberList = json::array();
  for (const FormattedNumber& n : numbers) numberList.push_back({{"value", n.value}, {"text", ToUtf8(n.text)}});
  root["numbers"] = std::move(numberList);
  json factList = json::array();
  for (const Fact& fact : facts) {
    json value = nullptr;
    if (fact.value) value = std::visit([](const auto& v) { return json(v); }, *fact.value);
    factList.push_back({{"name", fact.name}, {"drive", fact.drive}, {"value", std::move(value)}});
  }
  root["facts"] = std::move(factList);
}

}  // namespace tolvex::capture

namespace tolvex::capture::reading {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// U+0000 to U+00FF are one or two bytes of UTF-8 (the parser accepted only well-formed UTF-8):
// read straight into their bytes, without a copy of the whole string as text.
std::string At::NarrowString() const {
  const std::string& utf8 = String();
  std::string bytes;
  bytes.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    if (lead < 0x80) {
      bytes.push_back(static_cast<char>(lead));
    } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < utf8.size()) {
      bytes.push_back(static_cast<char>((lead & 0x1F) << 6 | (static_cast<std::uint8_t>(utf8[++i]) & 0x3F)));
    } else {
      Refuse("a narrow string holds only characters U+0000 to U+00FF");
    }
  }
  return bytes;
}

Bytes At::HexBytes(std::size_t maxBytes) const {
  if (!value_.is_string()) Refuse("expected a string of hexadecimal digits");
  const std::string& hex = value_.get_ref<const std::string&>();
  if (hex.size() % 2 != 0) Refuse("hexadecimal bytes of odd length");
  if (hex.size() / 2 > maxBytes)
    Refuse(std::to_string(hex.size() / 2) + " bytes, more than the " + std::to_string(maxBytes) + " it may hold");
  Bytes bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
    if (high < 0 || low < 0) Refuse("not a hexadecimal digit at position " + std::to_string(2 * i + (high < 0 ? 0 : 1)));
    bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return bytes;
}

namespace {

Conversion ReadConversion(const At& at) { return {at.Member("bytes").HexBytes(), at.Member("text").TextValue()}; }

FormattedNumber ReadNumber(const At& at) {
  const At value = at.Member("value");
  if (!value.value().is_number()) value.Refuse("expected a number");
  return {value.value().get<double>(), at.Member("text").TextValue()};
}

Fact ReadFact(const At& at) {
  Fact fact;
  fact.name = at.Member("name").String();
  // The writer puts a drive index as a number without a sign.
  fact.drive = static_cast<int>(at.Member("drive").Unsigned(std::numeric_limits<int>::max(), "a drive index"));
  const At value = at.Member("value");
  if (value.value().is_string()) {
    fact.value = value.value().get<std::string>();
  } else if (value.value().is_number_unsigned()) {
    fact.value = value.value().get<std::uint64_t>();
  } else if (!value.IsNull()) {
    value.Refuse("expected a string, an unsigned number or null");
  }
  return fact;
}

}  // namespace

void ReadSharedSections(const At& root, std::vector<Conversion>& toText, std::vector<Conversion>& fromText,
                        std::vector<FormattedNumber>& numbers, std::vector<Fact>& facts) {
  toText = ListAt(root, "ansiToText", ReadConversion);
  fromText = ListAt(root, "ansiFromText", ReadConversion);
  numbers = ListAt(root, "numbers", ReadNumber);
  facts = ListAt(root, "facts", ReadFact);
}

}  // namespace tolvex::capture::reading
