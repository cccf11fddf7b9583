#include "frontends/terminal/document_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvex::cli {

extern const char kJsonSchemaText[];  // docs/tolvex.schema.json, generated into the build

namespace {

using json = nlohmann::ordered_json;

const json& Schema() {
  static const json schema = json::parse(kJsonSchemaText);
  return schema;
}

// A schema with its "$ref" (within this file: "#/definitions/name") followed.
const json& Resolve(const json& schema) {
  const json* node = &schema;
  while (node->is_object() && node->contains("$ref")) {
    const std::string ref = (*node)["$ref"];
    const std::string prefix = "#/definitions/";
    if (ref.rfind(prefix, 0) != 0) throw std::runtime_error("schema reference not supported: " + ref);
    node = &Schema()["definitions"][ref.substr(prefix.size())];
  }
  return *node;
}

// The alternative of `schema` (itself, or one of its oneOf) that carries `key`: "properties" for
// an object, "items" for an array.
const json* Alternative(const json& schema, const char* key) {
  const json& node = Resolve(schema);
  if (!node.is_object()) return nullptr;
  if (node.contains(key)) return &node;
  if (node.contains("oneOf"))
    for (const json& option : node["oneOf"])
      if (const json* found = Alternative(option, key)) return found;
  return nullptr;
}

std::string Keys(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += (text.empty() ? "" : " ") + key;
  return text;
}

void Walk(const json& schema, const json& value, const std::string& where, std::vector<std::string>& faults) {
  if (value.is_object()) {
    const json* object = Alternative(schema, "properties");
    if (object == nullptr) return;
    const json& properties = (*object)["properties"];
    // The keys in the schema's order; one the schema does not require may be absent (a drive's
    // health, which only --health asks for), never out of its place.
    std::vector<std::string> have, want;
    for (const auto& item : value.items()) have.push_back(item.key());
    const json none = json::array();
    const json& required = object->contains("required") ? (*object)["required"] : none;
    for (const auto& item : properties.items()) {
      const bool needed = std::find(required.begin(), required.end(), item.key()) != required.end();
      if (needed || value.contains(item.key())) want.push_back(item.key());
    }
    if (have != want) faults.push_back((where.empty() ? "/" : where) + ": " + Keys(have) + ", expected " + Keys(want));
    for (const auto& item : value.items())
      if (properties.contains(item.key())) Walk(properties[item.key()], item.value(), where + "/" + item.key(), faults);
  } else if (value.is_array()) {
    const json* array = Alternative(schema, "items");
    if (array == nullptr) return;
    for (std::size_t i = 0; i < value.size(); ++i)
      Walk((*array)["items"], value[i], where + "/" + std::to_string(i), faults);
  }
}

// Kept as <test suite>.<test>.<count>.json, so that a failure of the schema check names the test.
void Keep(const std::string& text) {
  const char* folder = std::getenv("TOLVEX_JSON_DOCUMENTS");
  if (folder == nullptr || *folder == '\0') return;
  static int count = 0;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = std::filesystem::path(folder) / (name + "." + std::to_string(++count) + ".json");
  std::ofstream out(file, std::ios::binary);
  out << text;
  out.close();
  if (!out) ADD_FAILURE() << "cannot keep the JSON document in " << file.string();
}

}  // namespace

std::vector<std::string> KeyOrderFaults(const json& document) {
  std::vector<std::string> faults;
  Walk(Schema(), document, "", faults);
  return faults;
}

json CheckJsonDocument(const std::string& text) {
  Keep(text);
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& e) {
    ADD_FAILURE() << "not a JSON document: " << e.what() << "\n" << text;
    return json();
  }
  for (const std::string& fault : KeyOrderFaults(document)) ADD_FAILURE() << "key order: " << fault;
  return document;
}

}  // namespace tolvex::cli
