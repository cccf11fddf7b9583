// For tests: every JSON document a test gets from the program goes through CheckJsonDocument. Its
// keys must be the properties of docs/tolvex.schema.json (built into the test), in their order;
// and when TOLVEX_JSON_DOCUMENTS names a folder, the document is kept there for the schema check
// that runs after the tests (check_json_documents.py, with Debian's jsonschema).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tolvex::cli {

// The places where the document's keys differ from the schema's properties or their order, as
// "/drives/0/report: busType busTypeName removable, expected ...". Empty when they agree.
std::vector<std::string> KeyOrderFaults(const nlohmann::ordered_json& document);

// Parses `text` (a test failure when it is not JSON), reports each key-order fault as a test
// failure, keeps the text for the schema check, and returns the document.
nlohmann::ordered_json CheckJsonDocument(const std::string& text);

}  // namespace tolvex::cli
