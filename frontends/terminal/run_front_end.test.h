// The terminal program run in process on the caller's drives, as main runs it, with the English
// (United States) number style and the Windows-1252 ANSI code page unless another is given. Every
// JSON document it writes is checked against the published schema.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "frontends/terminal/document_check.h"
#include "frontends/terminal/front_end.h"
#include "testing/program_output.h"
#include "text/portable_text.h"

namespace tolvex::cli {

inline ProgramOutput RunFrontEndOn(Drives& storage, const std::vector<std::string>& args,
                                   const SystemNames& names = {}, const AnsiCodec* ansi = nullptr) {
  std::vector<const char*> argv{"tolvex"};
  for (const auto& a : args) argv.push_back(a.c_str());
  const Windows1252Codec windows1252;
  const StyledNumberFormat numbers(NumberStyle::EnglishUnitedStates());
  const Platform platform{storage, ansi ? *ansi : windows1252, numbers};
  std::ostringstream out, err;
  const int status = RunFrontEnd(static_cast<int>(argv.size()), argv.data(), platform, names, out, err);
  const std::string written = out.str();
  if (!written.empty() && written[0] == '{') CheckJsonDocument(written);
  return {status, written, err.str()};
}

}  // namespace tolvex::cli
