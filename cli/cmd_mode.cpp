/*
 * Registers the "mode" command tree. "show" lists one preset file as text or JSON. "diff" lists
 * two files and prints only their differences. The load, store and factory subcommands, which need
 * a link, are added by AddModeSlotCommands. Show and diff work offline on files.
 */
#include <iostream>
#include <memory>

#include "commands.h"
#include "mode_listing.h"

namespace dspctl {

namespace {
const char kModeHelp[] =
    "usage: dspctl mode show FILE.mode [--json]\n"
    "       dspctl mode diff A.mode B.mode\n"
    "       dspctl --host H[:P] mode load|store|factory N\n\n"
    "show     the file's identity block, every parameter by name with its value, every\n"
    "         equalizer band decoded and the room settings. --json prints one object with\n"
    "         \"identity\", \"parameters\" (one {key, name, kind, value} per table row),\n"
    "         \"bands\" and \"room\".\n"
    "diff     only what differs between two files, by name: SECTION<TAB>NAME<TAB>A<TAB>B.\n"
    "         Exit status as diff(1): 0 the same setting, 1 different, 2 trouble.\n"
    "load     the processor loads mode slot N (1..4), then its setting is read back.\n"
    "store    the processor stores its current setting in slot N.\n"
    "factory  the processor restores slot N's factory setting, then it is read back.\n";

const char kShowHelp[] =
    "usage: dspctl mode show FILE.mode [--json]\n\n"
    "Prints the file's identity block, every parameter by name with its value, every equalizer\n"
    "band decoded and the room settings. --json prints one object with \"identity\",\n"
    "\"parameters\" (one {key, name, kind, value} per table row), \"bands\" and \"room\".\n";
const char kDiffHelp[] =
    "usage: dspctl mode diff A.mode B.mode\n\n"
    "Prints only what differs between two preset files, by name: SECTION<TAB>NAME<TAB>A<TAB>B.\n"
    "No output means the same setting. Exit status as diff(1): 0 the same, 1 different, 2\n"
    "trouble (a file that cannot be read).\n";

struct ModeArgs {
  std::string path, other;
  bool json = false;
};

void AddMode(CommandTree& tree) {
  CLI::App* mode =
      tree.Add(nullptr, "mode", "preset files, and the processor's mode slots", kModeHelp);
  // One ModeArgs is shared: show uses path and json, while diff uses path and other.
  auto a = std::make_shared<ModeArgs>();
  CLI::App* show =
      tree.Add(mode, "show", "list a preset file", kShowHelp, [a](const GlobalOptions&) {
        PrintModeListing(ListModeFile(a->path), a->json);
        return kExitOk;
      });
  AddArgument(show, "FILE.mode", a->path, "the preset file");
  AddFlag(show, "--json", a->json, "print one JSON object");
  CLI::App* diff = tree.Add(mode, "diff", "what differs between two preset files", kDiffHelp,
                            [a](const GlobalOptions&) {
                              // The diff is run inside RunAsDiff. The help promises exit 2 when a
                              // file cannot be read. Both files are listed before anything is
                              // printed.
                              return RunAsDiff([&] {
                                const ModeListing first = ListModeFile(a->path);
                                const ModeListing second = ListModeFile(a->other);
                                // PrintModeDiff returns true when it printed at least one
                                // difference, which gives exit 1; no difference gives exit 0.
                                return PrintModeDiff(first, second) ? kExitDifferent : kExitOk;
                              });
                            });
  AddArgument(diff, "A.mode", a->path, "the first preset file");
  AddArgument(diff, "B.mode", a->other, "the second preset file");
  // The slot subcommands are hung under the same "mode" node.
  AddModeSlotCommands(tree, mode);
}

}  // namespace

const CommandRegistration kModeRegistration("mode", AddMode);

}  // namespace dspctl
