// The processor's four mode slots, over a link.
#include <iostream>

#include "commands.h"
#include "link_session.h"
#include "presets/mode_ops.h"
#include "protocol/write_path.h"

namespace dspctl {

int ModeSlotCommand(const std::string& action, Args& args, const GlobalOptions& global) {
  if (args.size() != 1) Usage("mode " + action + " needs one slot number, 1..4");
  const int slot = ParseSlotWord(args.front());
  LinkSession session(global);
  session.AskIdentity();
  if (action == "store") {
    const LinkSession::ReplyMark mark = session.Mark();
    dsp::StoreMode(session.ctx, slot);
    session.AwaitAnswer(mark, "store command (04)");
  } else {
    // The processor announces the new setting, which starts the full read.
    const bool sent =
        action == "load" ? dsp::LoadMode(session.ctx, slot) : dsp::FactoryRecall(session.ctx, slot);
    if (!sent) Fail("the link to the processor was lost");
    session.AwaitAnnouncedRead();
  }
  std::cout << "current mode: M" << session.ctx.currentMode + 1 << "\n";
  return kExitOk;
}

}  // namespace dspctl
