// The bash completion script, written from the command tree so that it cannot drift from it.
#include <sstream>

#include "commands.h"

namespace dspctl {

namespace {

// One entry per command. commands holds its subcommand words, options its option spellings, and
// valued those spellings that take a value.
struct Level {
  std::string path;  // "eq import"; "" for the top level
  std::vector<std::string> commands, options, valued;
};

void Collect(const CLI::App& command, std::vector<Level>& levels) {
  Level level;
  level.path = CommandTree::Path(command);
  // An empty filter returns every declared subcommand, not only the parsed ones. Subcommands with
  // empty names are left out.
  for (const CLI::App* sub : command.get_subcommands({}))
    if (!sub->get_name().empty()) level.commands.push_back(sub->get_name());
  for (const CLI::Option* o : command.get_options()) {
    // Positionals, and options whose group is empty (hidden ones), get no completion.
    if (o->get_positional() || o->get_group().empty()) continue;
    std::vector<std::string> names;
    for (const std::string& n : o->get_snames()) names.push_back("-" + n);
    for (const std::string& n : o->get_lnames()) names.push_back("--" + n);
    for (const std::string& n : names) {
      level.options.push_back(n);
      // Flags expect no value, so for example "--slot" is listed as valued and "--yes" is not. The
      // script uses this list to skip the word after a valued option.
      if (o->get_expected_max() > 0) level.valued.push_back(n);
    }
  }
  levels.push_back(level);
  // Depth first, with each parent before its children; every command in the tree gets one Level.
  for (const CLI::App* sub : command.get_subcommands({})) Collect(*sub, levels);
}

std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// case "$1" in "PATH") echo "WORDS";; ... esac, for one of the lists.
void WriteLookup(std::ostringstream& out, const char* function, const std::vector<Level>& levels,
                 std::vector<std::string> Level::*list) {
  // The member pointer picks which list is written, so one function writes all three lookups. A
  // level whose list is empty gets no case arm, and the lookup prints nothing for it.
  out << function << "() {\n  case \"$1\" in\n";
  for (const Level& l : levels)
    if (!(l.*list).empty())
      out << "    \"" << l.path << "\") echo \"" << Join(l.*list) << "\" ;;\n";
  out << "  esac\n}\n";
}

}  // namespace

std::string BashCompletion(const CLI::App& root) {
  std::vector<Level> levels;
  Collect(root, levels);
  std::ostringstream out;
  out << "# bash completion for dspctl: command words and each command's options.\n"
         "# Written by `dspctl --bash-completion`.\n\n";
  WriteLookup(out, "_dspctl_commands", levels, &Level::commands);
  WriteLookup(out, "_dspctl_options", levels, &Level::options);
  WriteLookup(out, "_dspctl_valued", levels, &Level::valued);
  // The completion function walks the words typed so far against the lookups above. It suggests
  // options after a dash and command words otherwise, and leaves an option's value to bash's
  // default completion.
  out << R"sh(
_dspctl() {
  local cur=${COMP_WORDS[COMP_CWORD]} path="" skip="" word i
  COMPREPLY=()
  # The command words so far; options and the values they take are passed over.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -n $skip ]]; then
      skip=""
    elif [[ $word == -* ]]; then
      [[ " $(_dspctl_valued "$path") " == *" $word "* ]] && skip=1
    elif [[ " $(_dspctl_commands "$path") " == *" $word "* ]]; then
      path=${path:+$path }$word
    fi
  done
  # The value of an option: files, or whatever the shell completes by default.
  [[ -n $skip ]] && return 0
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$(_dspctl_options "$path")" -- "$cur")
  else
    mapfile -t COMPREPLY < <(compgen -W "$(_dspctl_commands "$path")" -- "$cur")
  fi
  return 0
}
complete -o default -F _dspctl dspctl
)sh";
  return out.str();
}

}  // namespace dspctl
