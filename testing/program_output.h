// What one run of the terminal program left behind, for the tests that run it in process and the
// guest checks that run the built program.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tolvex {

struct ProgramOutput {
  int status = -1;
  std::string out, err;
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

}  // namespace tolvex
