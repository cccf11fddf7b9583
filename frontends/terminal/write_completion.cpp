// Writes the bash completion of tolvex to standard output, at build time.
#include <iostream>

#include "frontends/terminal/bash_completion.h"

int main() {
  std::cout << tolvex::cli::BashCompletion(tolvex::cli::kOptions);
  return std::cout.flush() ? 0 : 1;
}
