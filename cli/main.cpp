// dspctl: scripting, backup and inspection of the processor's settings from the command line.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "link_session.h"
#include "venue.h"

namespace dspctl {

namespace {

// Root usage text; tree.SetHelp attaches it to the root command, and the footer set below supplies
// the exit codes.
const char kRootHelp[] =
    "usage: dspctl [--host ADDR[:PORT] | --usb] [--record FILE] COMMAND [ARGS]\n"
    "       dspctl --venue FILE [--only NAME,...] [--parallel N] [--json] COMMAND [ARGS]\n"
    "       dspctl COMMAND --help\n"
    "       dspctl --help | --version\n\n"
    "Global options stand before the command word.\n";
const char kRootFooter[] = "Exit status: 0 success, 1 device or file error, 2 bad usage.";
const char kHelpHelp[] =
    "usage: dspctl help [COMMAND ...]\n\n"
    "Prints the help of a command (\"dspctl help eq import\" as \"dspctl eq import --help\"), or\n"
    "this program's without one.\n";

// Registers the "help" command. Its callback walks from the root, matching each word against a
// subcommand's name, so "help eq import" goes root → eq → import and prints that command's help.
// With no words it prints the root help.
void AddHelp(CommandTree& tree) {
  // The vector is shared because the callback runs after AddHelp has returned, and it must see the
  // words that parsing stores through AddArguments below.
  auto words = std::make_shared<std::vector<std::string>>();
  CLI::App* help = tree.Add(
      nullptr, "help", "print the help of a command", kHelpHelp,
      [&tree, words](const GlobalOptions&) {
        const CLI::App* at = &tree.Root();
        for (const std::string& word : *words) {
          const std::vector<const CLI::App*> found =
              at->get_subcommands([&word](const CLI::App* c) { return c->get_name() == word; });
          if (found.empty()) {
            // The path reached so far goes into the message, so "help eq foo" reports "unknown
            // command: eq foo (see dspctl eq --help)".
            const std::string path = CommandTree::Path(*at);
            const std::string prefix = path.empty() ? "" : path + " ";
            Usage("unknown command: " + prefix + word + " (see dspctl " + prefix + "--help)");
          }
          at = found.front();
        }
        std::cout << tree.Help(*at);
        return kExitOk;
      });
  AddArguments(help, "COMMAND", *words, "a command word, and the word below it (eq import)");
}

// A namespace-scope object that registers AddHelp under the word "help".
const CommandRegistration kHelpRegistration("help", AddHelp);

// A decimal such as "-.5" would be taken for an option; "-0.5" is the same number.
std::string NumberWord(const std::string& word) {
  // rfind(..., 0) == 0 is a prefix test. The word is rewritten only when ParseDecimal accepts it,
  // so "-.5" becomes "-0.5" and any other "-." word passes unchanged.
  if (word.rfind("-.", 0) == 0 && ParseDecimal(word)) return "-0" + word.substr(1);
  return word;
}

bool IsGlobalOption(const CLI::App& root, const std::string& word) {
  const std::string name = word.substr(0, word.find('='));
  const std::vector<const CLI::Option*> options = root.get_options();
  return std::any_of(options.begin(), options.end(),
                     [&name](const CLI::Option* o) { return o->check_name(name); });
}

// One line in the words of this program: what was not understood, or what is missing.
std::string UsageMessage(const CommandTree& tree, const CLI::ParseError& e) {
  const CLI::App& command = tree.Selected();
  const std::string path = CommandTree::Path(command);
  // remaining(true) collects the words left over by the root and by every parsed subcommand.
  const std::vector<std::string> extra = tree.Root().remaining(true);
  // A group word (or the top level) whose command word was wrong or missing.
  const bool group = command.get_subcommands().empty() && !command.get_subcommands({}).empty();
  if (!extra.empty()) {
    const std::string& word = extra.front();
    if (word.size() > 1 && word[0] == '-') {
      // A parent exists only once a command word was given. A global option after it, as in
      // "dspctl status --host X", gets the hint about word order.
      if (command.get_parent() && IsGlobalOption(tree.Root(), word))
        return "unknown option: " + word + " (global options stand before the command word)";
      return "unknown option: " + word;
    }
    if (group)
      return "unknown command: " + (path.empty() ? "" : path + " ") + word + " (see dspctl " +
             (path.empty() ? "" : path + " ") + "--help)";
    return "unexpected argument: " + word;
  }
  // "dspctl eq" alone gives "eq needs a command (see dspctl eq --help)". At the top level there is
  // no parent, so CLI11's own message is used instead.
  if (group && e.get_name() == "RequiredError" && command.get_parent())
    return path + " needs a command (see dspctl " + path + " --help)";
  std::string message = e.what();
  // "--host: 1 required TEXT missing"
  if (e.get_name() == "ArgumentMismatch" && message.size() > 8 &&
      message.compare(message.size() - 8, 8, " missing") == 0)
    return message.substr(0, message.find(':')) + " needs a value";
  // CLI11 messages can span several lines; they are joined into the one line this function
  // promises.
  std::replace(message.begin(), message.end(), '\n', ' ');
  return message;
}

int Main(int argc, char** argv) {
  CommandTree tree;
  CLI::App& app = tree.Root();
  GlobalOptions global;
  bool completion = false;
  // Global options are declared on the root, so they must come before the command word.
  AddValue(&app, "--host", global.host, "ADDR[:PORT]",
           "the processor at this network address (port 30303 when none is given)");
  AddFlag(&app, "--usb", global.usb, "the first processor found by USB");
  AddValue(&app, "--record", global.record, "FILE", "write every frame of the link to FILE");
  AddValue(&app, "--venue", global.venue, "FILE",
           "run the command against every room of a venue file (status, backup, read, write, "
           "diff, set, mode load)");
  AddValue(&app, "--only", global.only, "NAME,...", "with --venue: only these rooms");
  AddValue(&app, "--parallel", global.parallel, "N",
           "with --venue: at most N rooms at a time (default 16)");
  AddFlag(&app, "--json", global.json, "with --venue: one JSON object per room and a summary");
  app.set_version_flag("--version", "dspctl " DSP_VERSION, "print the version and exit");
  // Prints the bash completion script; the build installs its output.
  AddFlag(&app, "--bash-completion", completion, "")->group("");
  // At most one command word and none required, so --help, --version and --bash-completion work on
  // their own.
  app.require_subcommand(0, 1);
  app.footer(kRootFooter);
  tree.SetHelp(app, kRootHelp);
  BuildCommands(tree);
  // With no arguments at all, the root help is printed and the exit status is the usage code, 2.
  if (argc < 2) {
    std::cout << tree.Help(app);
    return kExitUsage;
  }

  std::vector<std::string> words;
  // argv[0] is left out, and each word passes through NumberWord before parsing.
  for (int i = argc - 1; i > 0; --i) words.push_back(NumberWord(argv[i]));
  try {
    app.parse(words);  // CLI11 takes the words last first
  } catch (const CLI::CallForHelp&) {
    // The help of the deepest command reached, so "dspctl eq import --help" prints import's help,
    // not the root's.
    std::cout << tree.Help(tree.Selected());
    return kExitOk;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return kExitOk;
  } catch (const CLI::ParseError& e) {
    Usage(UsageMessage(tree, e));
  }
  if (completion) {
    std::cout << BashCompletion(app);
    return kExitOk;
  }
  // The venue run gets the raw argv words rather than the NumberWord copies, because it builds
  // each room's own command line from them.
  if (global.venue) return RunVenue(tree, global, {argv + 1, argv + argc});
  // These options only change venue runs, so giving them without --venue is a usage error instead
  // of being silently ignored.
  if (global.only || global.parallel || global.json)
    Usage("--only, --parallel and --json (before the command word) are for --venue runs");
  return tree.RunSelected(global);
}

}  // namespace
}  // namespace dspctl

// CliError carries the exit code; its message is printed with the "dspctl: " prefix.
int main(int argc, char** argv) {
  int rc = 0;
  try {
    rc = dspctl::Main(argc, argv);
  } catch (const dspctl::CliError& e) {
    std::cerr << "dspctl: " << e.what() << "\n";
    rc = e.code;
  }
  // A recording that lost frames is not the recording that was asked for.
  if (const std::string failure = dspctl::RecordingFailure(); !failure.empty()) {
    std::cerr << "dspctl: " << dspctl::TerminalText(failure) << "\n";
    // Only a success is turned into a failure here; an earlier nonzero code is kept.
    if (rc == dspctl::kExitOk) rc = dspctl::kExitFailure;
  }
  return rc;
}
