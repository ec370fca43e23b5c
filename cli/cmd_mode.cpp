#include <iostream>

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
    "         Exit status 0 whether or not they differ; no output means the same setting.\n"
    "load     the processor loads mode slot N (1..4), then its setting is read back.\n"
    "store    the processor stores its current setting in slot N.\n"
    "factory  the processor restores slot N's factory setting, then it is read back.\n";

int ModeShow(Args& args) {
  const bool json = TakeFlag(args, "--json");
  if (args.size() != 1) Usage("mode show needs exactly one FILE.mode");
  PrintModeListing(ListModeFile(args.front()), json);
  return kExitOk;
}

int ModeDiff(Args& args) {
  if (args.size() != 2) Usage("mode diff needs two files: A.mode B.mode");
  const ModeListing a = ListModeFile(args[0]);
  const ModeListing b = ListModeFile(args[1]);
  PrintModeDiff(a, b);
  return kExitOk;
}

}  // namespace

int ModeSlotCommand(const std::string& action, Args& args, const GlobalOptions& global);

static int CmdMode(Args& args, const GlobalOptions& global) {
  if (args.empty()) Usage("mode needs a subcommand: show, diff, load, store or factory");
  const std::string sub = args.front();
  args.erase(args.begin());
  if (sub == "show") return ModeShow(args);
  if (sub == "diff") return ModeDiff(args);
  if (sub == "load" || sub == "store" || sub == "factory")
    return ModeSlotCommand(sub, args, global);
  Usage("unknown mode subcommand: " + sub);
}

const CommandRegistration kCmdModeRegistration(
    {"mode", "mode show FILE.mode [--json] | mode diff A.mode B.mode | mode load|store|factory N",
     CmdMode, kModeHelp});

}  // namespace dspctl
