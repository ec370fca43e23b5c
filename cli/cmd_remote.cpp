// The processor's learned infrared keys and .remo files.
#include <iostream>
#include <memory>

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
const char kSaveHelp[] =
    "usage: dspctl --host H[:P]|--usb remote save FILE.remo\n\n"
    "Asks the processor for its learned-key table and saves the 30 bytes. The processor reports\n"
    "bytes 0..15; bytes 16..29 are saved as zero.\n";
const char kLoadHelp[] =
    "usage: dspctl --host H[:P]|--usb remote load FILE.remo\n\n"
    "Reads a key file and writes the table to the processor; a shorter file changes only the\n"
    "keys it holds.\n";

// "load" first checks the file in a throwaway context, before any link is opened. Both actions
// then ask for the learned-key table. "save" writes the file from the reported table. "load" lays
// the file over the reported table, writes it and waits for the answer.
int RunRemote(const std::string& action, const std::string& path, const GlobalOptions& global) {
  if (action == "load") {
    // Refuse a bad file before anything reaches the processor.
    dsp::DspContext check;
    if (const dsp::RemoteFileResult r = dsp::ReadRemoteFile(check, path); !r.ok) Fail(r.message);
  }
  LinkSession session(global);
  // The table is asked for in both cases: save needs it to write the file, and load needs it as
  // the base that a short file only partly overwrites.
  session.Exchange({dsp::cmd::kAskLearnedKeys}, dsp::cmd::kAskLearnedKeys);
  if (action == "save") {
    const dsp::RemoteFileResult r = dsp::WriteRemoteFile(session.ctx, path);
    if (!r.ok) Fail(r.message);
    return kExitOk;
  }
  // A short file changes only the keys it holds; the rest stay as the processor reported them.
  const dsp::RemoteFileResult r = dsp::ReadRemoteFile(session.ctx, path);
  if (!r.ok) Fail(r.message);
  // The mark is taken before the write so the answer cannot be missed.
  const LinkSession::ReplyMark mark = session.Mark();
  dsp::WriteLearnedKeys(session.ctx);
  session.AwaitAnswer(mark, "learned-key write (63)");
  return kExitOk;
}

void AddRemote(CommandTree& tree) {
  CLI::App* remote =
      tree.Add(nullptr, "remote", "the processor's learned remote-control keys", kRemoteHelp);
  // Builds both subcommands in one loop, each with its own path. The action word is copied into
  // the callback.
  for (const char* action : {"save", "load"}) {
    auto path = std::make_shared<std::string>();
    const std::string word = action;
    CLI::App* c = tree.Add(
        remote, action,
        word == "save" ? "save the learned keys into a file" : "write a key file to the processor",
        word == "save" ? kSaveHelp : kLoadHelp,
        [word, path](const GlobalOptions& g) { return RunRemote(word, *path, g); });
    AddArgument(c, "FILE.remo", *path, "the key file");
  }
}

}  // namespace

const CommandRegistration kRemoteRegistration("remote", AddRemote);

}  // namespace dspctl
