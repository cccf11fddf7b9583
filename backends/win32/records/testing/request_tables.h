// Device requests for the allow-list tests of every backend: requests that must never reach a
// drive, and the reading requests that must. Each is a control code and the input the caller
// hands in, laid out for this process (the SCSI pass-through record in this process's width).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvex::request_tables {

struct NamedRequest {
  std::string name;
  std::uint32_t controlCode;
  std::vector<std::uint8_t> input;  // empty: no input buffer
  std::uint32_t outLength;          // the output the request comes with
};

// Writing, erasing, setting and vendor requests, and reading ones the program does not send; the
// refused SCSI commands of testing/command_tables.h among them, as pass-through records.
std::vector<NamedRequest> RefusedRequests();
// Every reading request the program (and its identity and health requests) sends; the admitted
// SCSI commands of testing/command_tables.h among them, as pass-through records.
std::vector<NamedRequest> AdmittedRequests();

// One request of the refused table, by name.
NamedRequest Refused(const std::string& name);

}  // namespace tolvex::request_tables
