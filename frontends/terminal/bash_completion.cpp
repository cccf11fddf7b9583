#include "frontends/terminal/bash_completion.h"

namespace tolvex::cli {

namespace {

// What completes after each kind of option, and the words a dash completes to.
struct Kinds {
  std::string words, fileOptions, driveOptions, otherValueOptions;
};

Kinds KindsOf(std::span<const OptionSpec> options) {
  Kinds kinds;
  const auto add = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : "|") + name; };
  for (const OptionSpec& option : options) {
    const std::string dashed = "--" + std::string(option.longName);
    std::string names = dashed;
    kinds.words += (kinds.words.empty() ? "" : " ") + dashed;
    if (option.shortName) {
      const std::string shortName{'-', option.shortName};
      kinds.words += " " + shortName;
      names = shortName + "|" + dashed;
    }
    if (option.valueName == "FILE") {
      add(kinds.fileOptions, names);
    } else if (option.longName == "drive") {
      add(kinds.driveOptions, names);
    } else if (!option.valueName.empty()) {
      add(kinds.otherValueOptions, names);
    }
  }
  return kinds;
}

// One program's completion function.
std::string Function(const std::string& name, std::span<const OptionSpec> options) {
  const Kinds kinds = KindsOf(options);
  std::string script =
      name +
      "() {\n"
      "  local cur prev\n"
      "  _tolvex_words\n"
      "  COMPREPLY=()\n"
      "  case $prev in\n";
  if (!kinds.fileOptions.empty())
    script += "    " + kinds.fileOptions +
              ")\n"
              "      compopt -o filenames 2>/dev/null\n"
              "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
              "      return ;;\n";
  if (!kinds.driveOptions.empty())
    script += "    " + kinds.driveOptions +
              ")\n"
              "      mapfile -t COMPREPLY < <(compgen -W \"$(_tolvex_drives)\" -- \"$cur\")\n"
              "      return ;;\n";
  if (!kinds.otherValueOptions.empty()) script += "    " + kinds.otherValueOptions + ") return ;;\n";
  script +=
      "  esac\n"
      "  if [[ $cur == -* ]]; then\n"
      "    mapfile -t COMPREPLY < <(compgen -W '" + kinds.words + "' -- \"$cur\")\n"
      "  fi\n"
      "}\n";
  return script;
}

// The word being completed and the one before it. Bash splits "--drive=5" into "--drive", "=" and
// "5": the option is then the word before the "=".
constexpr const char* kWords = R"sh(_tolvex_words() {
  cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi
}
)sh";

// A word of the command line as the program would get it, as far as completion needs it: one
// pair of quotes around it taken away, or else its backslashes, and a leading ~/ made the home
// folder. Nothing in it is evaluated.
constexpr const char* kUnquoted = R"sh(_tolvex_unquoted() {
  local word=$1 plain='' i
  if [[ ${#word} -ge 2 && ( $word == \'*\' || $word == \"*\" ) ]]; then
    plain=${word:1:${#word}-2}
  else
    [[ $word == \~/* ]] && plain=$HOME/ word=${word:2}
    for ((i = 0; i < ${#word}; i++)); do
      [[ ${word:i:1} == \\ ]] && ((i++))
      plain+=${word:i:1}
    done
  fi
  printf '%s' "$plain"
}
)sh";

// The drives a --drive value may name: each list line's number and, on Linux, its device node.
// The program being completed lists them itself. Of the line's options only --replay reaches it,
// so that a replayed line offers the recorded drives and nothing else the line asks for
// (--capture) is done. Without the rights to read the drives the list is empty, and so is the offer.
constexpr const char* kDrives = R"sh(_tolvex_drives() {
  local program=${COMP_WORDS[0]} args=() i line
  local list='^\\\\\.\\PHYSICALDRIVE([0-9]+) : [^ ]+(  (/dev/[^ ]+))?$'
  [[ $program == \~/* ]] && program=$HOME/${program:2}
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --replay)
        [[ ${COMP_WORDS[i+1]} == = ]] && ((i++))
        ((i + 1 < COMP_CWORD)) && args=(--replay "$(_tolvex_unquoted "${COMP_WORDS[i+1]}")") ;;
      --replay=?*) args=(--replay "$(_tolvex_unquoted "${COMP_WORDS[i]#--replay=}")") ;;
    esac
  done
  while IFS= read -r line; do
    [[ $line =~ $list ]] || continue
    printf '%s\n' "${BASH_REMATCH[1]}"
    [ -z "${BASH_REMATCH[3]}" ] || printf '%s\n' "${BASH_REMATCH[3]}"
  done < <(LC_ALL=C timeout 5 "$program" "${args[@]}" </dev/null 2>/dev/null)
}
)sh";

}  // namespace

std::string BashCompletion(std::span<const OptionSpec> terminal, std::span<const OptionSpec> window) {
  std::string script =
      "# bash completion for tolvex, tolvex2 and tolvex2-pkexec, written from their option tables.\n";
  script += kWords;
  script += kUnquoted;
  script += kDrives;
  script += Function("_tolvex", terminal);
  script += Function("_tolvex2", window);
  script +=
      "complete -F _tolvex tolvex\n"
      "complete -F _tolvex2 tolvex2 tolvex2-pkexec\n";
  return script;
}

}  // namespace tolvex::cli
