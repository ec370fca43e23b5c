// The processor's learned infrared keys and .remo files.
#include <iostream>

#include "commands.h"
#include "link_session.h"
#include "protocol/write_path.h"
#include "remote/remote_file.h"

namespace dspctl {

namespace {
const char kRemoteHelp[] =
    "usage: dspctl --host H[:P] remote save FILE.remo\n"
    "       dspctl --host H[:P] remote load FILE.remo\n\n"
    "save  asks the processor for its learned-key table and saves the 30 bytes. The processor\n"
    "      reports bytes 0..15; bytes 16..29 are saved as zero.\n"
    "load  reads a key file and writes the table to the processor; a shorter file changes only\n"
    "      the keys it holds.\n";
}  // namespace

static int CmdRemote(Args& args, const GlobalOptions& global) {
  if (args.size() != 2 || (args[0] != "save" && args[0] != "load"))
    Usage("remote needs: save FILE.remo | load FILE.remo");
  const std::string path = args[1];
  if (args[0] == "load") {
    // Refuse a bad file before anything reaches the processor.
    dsp::DspContext check;
    if (const dsp::RemoteFileResult r = dsp::ReadRemoteFile(check, path); !r.ok) Fail(r.message);
  }
  LinkSession session(global);
  session.Exchange({dsp::cmd::kAskLearnedKeys}, dsp::cmd::kAskLearnedKeys);
  if (args[0] == "save") {
    const dsp::RemoteFileResult r = dsp::WriteRemoteFile(session.ctx, path);
    if (!r.ok) Fail(r.message);
    return kExitOk;
  }
  // A short file changes only the keys it holds; the rest stay as the processor reported them.
  const dsp::RemoteFileResult r = dsp::ReadRemoteFile(session.ctx, path);
  if (!r.ok) Fail(r.message);
  const LinkSession::ReplyMark mark = session.Mark();
  dsp::WriteLearnedKeys(session.ctx);
  session.AwaitAnswer(mark, "learned-key write (63)");
  return kExitOk;
}

const CommandRegistration kCmdRemoteRegistration({"remote",
                                                  "--host H[:P] remote save|load FILE.remo",
                                                  CmdRemote, kRemoteHelp});

}  // namespace dspctl
