// The dspctl command tree. Each command file registers a function that adds its command words,
// options and arguments to the tree; main parses the whole command line with it (CLI11) and then
// runs the one command it selected, so every command has the same --help and the same usage
// errors.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_util.h"

namespace dsp {
struct FittedBand;
}

namespace dspctl {

// Options that come before the command word.
struct GlobalOptions {
  std::optional<std::string> host;    // --host ADDR[:PORT]
  bool usb = false;                   // --usb
  std::optional<std::string> record;  // --record FILE: every frame of the link, one line each
  // --venue FILE: the command runs once per room of the file (--only NAME,..., --parallel N).
  std::optional<std::string> venue, only, parallel;
  bool json = false;  // --json: a venue run reports in JSON lines
};

// What a command does once the whole command line has been read.
using Action = std::function<int(const GlobalOptions& global)>;

class CommandTree {
 public:
  CommandTree();

  CLI::App& Root() { return *root_; }
  const CLI::App& Root() const { return *root_; }

  // Adds a command word below `parent` (the top level when null). summary: its line in the
  // parent's list of commands. help: what its --help prints above the options, beginning with
  // the usage line(s). A word that only groups others (eq, mode) has no action and needs one
  // of them.
  CLI::App* Add(CLI::App* parent, const std::string& name, const std::string& summary,
                const std::string& help, Action action = {});

  void SetHelp(const CLI::App& command, const std::string& help) { help_[&command] = help; }
  // The text an --help of this command prints.
  std::string Help(const CLI::App& command) const;
  const std::string& HelpText(const CLI::App& command) const;

  // The command the parsed line selected (the root when none).
  const CLI::App& Selected() const;
  // Runs the selected command's action; a usage error when the line named only a group.
  int RunSelected(const GlobalOptions& global) const;

  // "eq import" for that command, "" for the root.
  static std::string Path(const CLI::App& command);

 private:
  std::unique_ptr<CLI::App> root_;
  std::map<const CLI::App*, std::string> help_;
  std::map<const CLI::App*, Action> actions_;
};

// A flag or an option with a value, as every command declares them.
CLI::Option* AddFlag(CLI::App* command, const std::string& names, bool& value,
                     const std::string& description);
CLI::Option* AddValue(CLI::App* command, const std::string& names,
                      std::optional<std::string>& value, const std::string& valueName,
                      const std::string& description);
// A positional argument; `words` takes every remaining word when it is a vector.
CLI::Option* AddArgument(CLI::App* command, const std::string& name, std::string& value,
                         const std::string& description);
CLI::Option* AddArguments(CLI::App* command, const std::string& name,
                          std::vector<std::string>& words, const std::string& description);

// Every command file registers the top-level commands it defines under their names; the tree
// lists them in name order.
using CommandBuilder = void (*)(CommandTree& tree);
void BuildCommands(CommandTree& tree);
struct CommandRegistration {
  CommandRegistration(const char* name, CommandBuilder build);
};

// Leaves defined in their own files: "eq import", "eq fit", "mode load|store|factory".
void AddEqImport(CommandTree& tree, CLI::App* eq);
void AddEqFit(CommandTree& tree, CLI::App* eq);

// Writes bands 0.. of an equalizer bank through the band transfer, each write acknowledged by
// the processor; ends the command (exit 1) at the first lost link, missing reply or refusal,
// saying how many bands were written.
void SendBandsAcknowledged(const GlobalOptions& global, int bank,
                           const std::vector<dsp::FittedBand>& bands);
// JSON text of a string (non-ASCII bytes escaped) and of a number ("null" when not finite).
std::string JsonString(const std::string& s);
std::string Num(double v, const char* format);
void AddModeSlotCommands(CommandTree& tree, CLI::App* mode);

// The bash completion script of the tree: command words and each command's options.
std::string BashCompletion(const CLI::App& root);

}  // namespace dspctl
