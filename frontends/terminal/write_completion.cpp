// Writes the bash completion of tolvex, tolvex2 and tolvex2-pkexec to standard output, at build time.
#include <iostream>
#include <vector>

#include "frontends/startup/window_options.h"
#include "frontends/terminal/bash_completion.h"

int main() {
  std::vector<tolvex::cli::OptionSpec> window;
  for (const tolvex::startup::WindowOption& option : tolvex::startup::kWindowOptions)
    window.push_back({'\0', option.longName, option.valueName, "", ""});
  std::cout << tolvex::cli::BashCompletion(tolvex::cli::kOptions, window);
  return std::cout.flush() ? 0 : 1;
}
