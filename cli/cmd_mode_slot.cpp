// The processor's four mode slots, over a link.
#include <iostream>

#include "commands.h"
#include "link_session.h"
#include "presets/mode_ops.h"
#include "protocol/write_path.h"

namespace dspctl {

namespace {

const char kLoadHelp[] =
    "usage: dspctl --host H[:P]|--usb mode load N\n\n"
    "The processor loads mode slot N (1..4), then its setting is read back. Prints the current\n"
    "mode.\n";
const char kStoreHelp[] =
    "usage: dspctl --host H[:P]|--usb mode store N\n\n"
    "The processor stores its current setting in mode slot N (1..4). Prints the current mode.\n";
const char kFactoryHelp[] =
    "usage: dspctl --host H[:P]|--usb mode factory N\n\n"
    "The processor restores slot N's (1..4) factory setting, then it is read back. Prints the\n"
    "current mode.\n";

// The slot word is parsed before the link is opened. Store waits for a direct answer, while load
// and factory wait for the read that the processor starts after announcing its new setting.
int ModeSlotCommand(const std::string& action, const std::string& slotWord,
                    const GlobalOptions& global) {
  const int slot = ParseSlotWord(slotWord);
  LinkSession session(global);
  session.AskIdentity();
  if (action == "store") {
    // The mark is taken before the command is sent, so an answer that arrives immediately is still
    // counted.
    const LinkSession::ReplyMark mark = session.Mark();
    dsp::StoreMode(session.ctx, slot);
    session.AwaitAnswer(mark, "store command (04)");
  } else {
    // The processor announces the new setting, which starts the full read.
    const bool sent =
        action == "load" ? dsp::LoadMode(session.ctx, slot) : dsp::FactoryRecall(session.ctx, slot);
    // A false return means the command could not be sent, so there is nothing to wait for.
    if (!sent) session.FailLink("the link to the processor was lost");
    session.AwaitAnnouncedRead();
  }
  // currentMode counts from zero: index 2 prints as "M3".
  std::cout << "current mode: M" << session.ctx.currentMode + 1 << "\n";
  return kExitOk;
}

}  // namespace

void AddModeSlotCommands(CommandTree& tree, CLI::App* mode) {
  struct Form {
    const char *name, *summary, *help;
  };
  for (const Form& f : {Form{"load", "load a mode slot and read it", kLoadHelp},
                        Form{"store", "store the current setting in a mode slot", kStoreHelp},
                        Form{"factory", "restore a mode slot's factory setting", kFactoryHelp}}) {
    // Each subcommand gets its own slot string. The name is copied into a std::string because the
    // Form list exists only for the loop.
    auto slot = std::make_shared<std::string>();
    const std::string action = f.name;
    CLI::App* c = tree.Add(mode, f.name, f.summary, f.help, [action, slot](const GlobalOptions& g) {
      return ModeSlotCommand(action, *slot, g);
    });
    AddArgument(c, "N", *slot, "the mode slot, 1..4");
  }
}

}  // namespace dspctl
