/*
 * Builds and runs dspctl's command tree on top of CLI11. Command files register builders through
 * static CommandRegistration objects, which are kept in a registry sorted by name; BuildCommands
 * calls each builder, and the builders add their words through CommandTree::Add, which stores each
 * command's help text and action keyed by its CLI::App pointer. After parsing, Selected walks the
 * chosen subcommands down from the root, and RunSelected calls that command's action or raises a
 * usage error for a bare group word. HelpFormatter puts the stored help text ahead of CLI11's own
 * lists of arguments, options and commands.
 */
#include <algorithm>
#include <string_view>

#include "commands.h"

namespace dspctl {

namespace {

// --help of every command: its own text (usage lines first), then its arguments, options and
// commands as CLI11 lists them.
class HelpFormatter final : public CLI::Formatter {
 public:
  explicit HelpFormatter(const CommandTree& tree) : tree_(tree) {
    label("Positionals", "Arguments");
    column_width(26);
  }
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    // Sub mode is used when CLI11 lists a command inside its parent's help. The stored help text
    // is printed only in a command's own full help.
    if (mode == CLI::AppFormatMode::Sub) return Formatter::make_help(app, name, mode);
    std::string out = tree_.HelpText(*app);
    out += make_positionals(app);
    out += make_groups(app, mode);
    out += make_subcommands(app, mode);
    if (const std::string footer = make_footer(app); !footer.empty()) out += "\n" + footer;
    // One blank line between sections, however CLI11 joined them.
    for (size_t at; (at = out.find("\n\n\n")) != std::string::npos;) out.erase(at, 1);
    return out;
  }
  // The value's name only ("--bank N"), not CLI11's type and REQUIRED marks; the description
  // says what is required.
  std::string make_option_opts(const CLI::Option* opt) const override {
    // Positionals, and options declared without an option_text (such as flags), get nothing after
    // their names.
    if (opt->get_positional() || opt->get_option_text().empty()) return "";
    return " " + opt->get_option_text();
  }

 private:
  const CommandTree& tree_;
};

struct Registered {
  const char* name;
  CommandBuilder build;
};
// Function-local static: registrations made by other files' static initialisers find the vector
// already constructed, whatever order the files initialise in.
std::vector<Registered>& Registry() {
  static std::vector<Registered> builders;
  return builders;
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, CommandBuilder build) {
  auto& r = Registry();
  // upper_bound keeps the vector sorted by name. A name equal to one already present goes after
  // it, so duplicates are kept in registration order.
  const auto at =
      std::upper_bound(r.begin(), r.end(), std::string_view(name),
                       [](std::string_view n, const Registered& b) { return n < b.name; });
  r.insert(at, {name, build});
}

void BuildCommands(CommandTree& tree) {
  for (const Registered& r : Registry()) r.build(tree);
}

CommandTree::CommandTree() : root_(std::make_unique<CLI::App>("", "dspctl")) {
  root_->formatter(std::make_shared<HelpFormatter>(*this));
  root_->set_help_flag("-h,--help", "print this help and exit");
}

CLI::App* CommandTree::Add(CLI::App* parent, const std::string& name, const std::string& summary,
                           const std::string& help, Action action) {
  if (!parent) parent = root_.get();
  CLI::App* command = parent->add_subcommand(name, summary);
  command->group("Commands");
  help_[command] = help;
  if (action) {
    actions_[command] = std::move(action);
  } else {
    // A group word: the command is one of the words below it.
    command->require_subcommand(1);
  }
  return command;
}

const std::string& CommandTree::HelpText(const CLI::App& command) const {
  static const std::string none;
  const auto it = help_.find(&command);
  return it == help_.end() ? none : it->second;
}

std::string CommandTree::Help(const CLI::App& command) const {
  return command.get_formatter()->make_help(&command, command.get_name(),
                                            CLI::AppFormatMode::Normal);
}

const CLI::App& CommandTree::Selected() const {
  const CLI::App* at = root_.get();
  // Follows the first parsed subcommand at each level. "eq import" goes root, then eq, then
  // import; a line naming no command returns the root.
  for (;;) {
    const std::vector<CLI::App*> chosen = at->get_subcommands();
    if (chosen.empty()) return *at;
    at = chosen.front();
  }
}

int CommandTree::RunSelected(const GlobalOptions& global) const {
  const CLI::App& command = Selected();
  const auto it = actions_.find(&command);
  // A group word has no action because Add gave it none.
  if (it == actions_.end()) {
    const std::string path = Path(command);
    Usage(path.empty() ? "missing command (see dspctl --help)"
                       : path + " needs a command (see dspctl " + path + " --help)");
  }
  return it->second(global);
}

std::string CommandTree::Path(const CLI::App& command) {
  std::string path;
  // The root has no parent and adds no name, so Path of the root is "" and Path of "import" under
  // "eq" is "eq import".
  for (const CLI::App* at = &command; at && at->get_parent(); at = at->get_parent())
    path = path.empty() ? at->get_name() : at->get_name() + " " + path;
  return path;
}

CLI::Option* AddFlag(CLI::App* command, const std::string& names, bool& value,
                     const std::string& description) {
  return command->add_flag(names, value, description);
}

CLI::Option* AddValue(CLI::App* command, const std::string& names,
                      std::optional<std::string>& value, const std::string& valueName,
                      const std::string& description) {
  // The callback sets the optional only when the option appears on the line, so an absent option
  // stays nullopt. The captured reference must outlive parsing.
  return command
      ->add_option_function<std::string>(
          names, [&value](const std::string& v) { value = v; }, description)
      ->option_text(valueName);
}

CLI::Option* AddArgument(CLI::App* command, const std::string& name, std::string& value,
                         const std::string& description) {
  // required() makes a missing positional a CLI11 parse error, before any action runs.
  return command->add_option(name, value, description)->required();
}

CLI::Option* AddArguments(CLI::App* command, const std::string& name,
                          std::vector<std::string>& words, const std::string& description) {
  return command->add_option(name, words, description);
}

}  // namespace dspctl
