#include "frontends/terminal/bash_completion.h"

namespace tolvex::cli {

std::string BashCompletion(std::span<const OptionSpec> options) {
  std::string words, fileOptions, otherValueOptions;
  const auto add = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : "|") + name; };
  for (const OptionSpec& option : options) {
    const std::string dashed = "--" + std::string(option.longName);
    std::string names = dashed;
    words += (words.empty() ? "" : " ") + dashed;
    if (option.shortName) {
      const std::string shortName{'-', option.shortName};
      words += " " + shortName;
      names = shortName + "|" + dashed;
    }
    if (option.valueName == "FILE") {
      add(fileOptions, names);
    } else if (!option.valueName.empty()) {
      add(otherValueOptions, names);
    }
  }
  std::string script =
      "# bash completion for tolvex, written from its option table.\n"
      "_tolvex() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  COMPREPLY=()\n"
      "  case $prev in\n";
  if (!fileOptions.empty())
    script += "    " + fileOptions +
              ")\n"
              "      compopt -o filenames 2>/dev/null\n"
              "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
              "      return ;;\n";
  if (!otherValueOptions.empty()) script += "    " + otherValueOptions + ") return ;;\n";
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W '" + words + "' -- \"$cur\")\n"
      "  fi\n"
      "}\n"
      "complete -F _tolvex tolvex\n";
  return script;
}

}  // namespace tolvex::cli
