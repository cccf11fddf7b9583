// Runs the built terminal program ($TOLVEX) as a user would, for the checks inside the emulated
// machine. POSIX only: the guest is Linux.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "testing/program_output.h"

namespace tolvex {

namespace detail {
inline std::string ReadAll(std::FILE* file) {
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  return text;
}
}  // namespace detail

// Runs $TOLVEX with `args` in the POSIX locale, so sizes read "1019.75" without grouping whatever
// the guest has. Standard error goes through a file so it stays apart from standard output.
inline ProgramOutput RunTolvexProgram(const std::string& args) {
  const char* program = std::getenv("TOLVEX");
  if (program == nullptr) throw std::runtime_error("TOLVEX is not set");
  const std::string errFile = "/tmp/tolvex-run-" + std::to_string(getpid()) + ".err";
  const std::string command = "LC_ALL=C '" + std::string(program) + "' " + args + " 2>" + errFile;
  ProgramOutput result;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  result.out = detail::ReadAll(pipe);
  const int wait = pclose(pipe);
  result.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  if (std::FILE* err = std::fopen(errFile.c_str(), "r")) {
    result.err = detail::ReadAll(err);
    std::fclose(err);
  }
  std::remove(errFile.c_str());
  return result;
}

}  // namespace tolvex
