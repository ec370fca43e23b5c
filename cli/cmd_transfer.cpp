// Whole settings between a processor and .mode files.
#include <iostream>

#include "commands.h"
#include "link_session.h"
#include "presets/mode_file.h"
#include "presets/mode_ops.h"

namespace dspctl {

namespace {
const char kReadHelp[] =
    "usage: dspctl --host H[:P] read -o FILE.mode\n\n"
    "Reads the processor's whole setting (identity, current mode, the 3518-byte image, machine\n"
    "settings, learned keys) and saves it as a preset file. The file is replaced only once it\n"
    "has been written completely.\n";
const char kWriteHelp[] =
    "usage: dspctl --host H[:P] write FILE.mode [--slot N]\n\n"
    "Loads a preset file and writes its whole image to the processor. The processor's input\n"
    "source is kept within what its model has. With --slot N (1..4) the written setting is\n"
    "then stored in mode slot N, which becomes the current mode.\n";
}  // namespace

static int CmdRead(Args& args, const GlobalOptions& global) {
  const auto out = TakeOption(args, "--output", "-o");
  if (!out) Usage("read needs -o FILE.mode");
  if (!args.empty()) Usage("unexpected argument: " + args.front());
  LinkSession session(global);
  session.FullRead();
  const dsp::ModeFileResult saved = dsp::WriteModeFile(session.ctx, *out);
  if (!saved.Ok()) Fail(saved.message);
  return kExitOk;
}

static int CmdWrite(Args& args, const GlobalOptions& global) {
  const auto slotWord = TakeOption(args, "--slot");
  const int slot = slotWord ? ParseSlotWord(*slotWord) : -1;
  if (args.size() != 1) Usage("write needs exactly one FILE.mode");
  const std::string path = args.front();
  {
    // Refuse a bad file before anything reaches the processor.
    dsp::DspContext check;
    const dsp::ModeFileResult r = dsp::ReadModeFile(check, path);
    if (!r.Ok()) Fail(r.message);
    // The rest of the image would go out as our defaults, as if they were the preset's.
    if (r.imageBytes < dsp::kImageSize)
      Fail(path + ": truncated mode file (" + std::to_string(dsp::kModeHeaderSize + r.imageBytes) +
           " bytes, a mode file has " + std::to_string(dsp::kModeFileSize) + ")");
  }
  LinkSession session(global);
  // The connected model decides which input sources the file may select.
  session.AskIdentity();
  const dsp::ModeFileResult loaded = dsp::ReadModeFile(session.ctx, path);
  if (!loaded.Ok()) Fail(loaded.message);
  session.FullWrite();
  if (slot >= 0) {
    session.ctx.pendingStoreSlot = slot;
    const LinkSession::ReplyMark mark = session.Mark();
    dsp::FinishPendingStore(session.ctx);
    // 03 n and 04 n: both must be acknowledged.
    session.AwaitAnswer(mark, "store into slot " + std::to_string(slot + 1) + " (03, 04)", 2);
  }
  return kExitOk;
}

const CommandRegistration kCmdReadRegistration({"read", "--host H[:P] read -o FILE.mode", CmdRead,
                                                kReadHelp});
const CommandRegistration kCmdWriteRegistration({"write", "--host H[:P] write FILE.mode [--slot N]",
                                                 CmdWrite, kWriteHelp});

}  // namespace dspctl
