// Whole settings between a processor and .mode files.
#include <iostream>

#include "commands.h"
#include "link_session.h"
#include "mode_listing.h"
#include "presets/mode_file.h"
#include "presets/mode_ops.h"
#include "venue.h"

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
    "then stored in mode slot N, which becomes the current mode.\n\n"
    "With --venue the same preset goes to every chosen room, only with --yes; without it the\n"
    "rooms that would be written are listed and nothing is sent (exit 2).\n";

// Both commands use this struct. read uses only out; write uses path, slot and yes. Each
// registration makes its own instance.
struct TransferArgs {
  std::optional<std::string> out, slot;
  std::string path;
  bool yes = false;
};

int RunRead(const TransferArgs& a, const GlobalOptions& global) {
  const std::optional<std::string>& out = a.out;
  // -o is declared as an optional value, so its absence is caught here as a usage error rather
  // than by CLI11.
  if (!out) Usage("read needs -o FILE.mode");
  LinkSession session(global);
  // FullRead ends the command on a lost link, a version mismatch or an incomplete read. Reaching
  // WriteModeFile therefore means the context holds the processor's whole image.
  session.FullRead();
  const dsp::ModeFileResult saved = dsp::WriteModeFile(session.ctx, *out);
  if (!saved.Ok()) Fail(saved.message);
  return kExitOk;
}

int RunWrite(const TransferArgs& a, const GlobalOptions& global) {
  // --yes is checked against --venue before the slot word or the file is looked at.
  if (a.yes) RequireVenue(global, "--yes");
  // -1 stands for no --slot. Otherwise ParseSlotWord turns "1".."4" into 0..3, so "--slot 3" gives
  // 2, and a bad word fails before any link is opened.
  const int slot = a.slot ? ParseSlotWord(*a.slot) : -1;
  const std::string& path = a.path;
  // Refuse a bad file before anything reaches the processor.
  RequireWholeModeFile(path);
  LinkSession session(global);
  // The connected model decides which input sources the file may select.
  session.AskIdentity();
  const dsp::ModeFileResult loaded = dsp::ReadModeFile(session.ctx, path);
  if (!loaded.Ok()) Fail(loaded.message);
  // FullWrite ends the command when the write is lost or incomplete, so the store below only ever
  // follows a complete write.
  session.FullWrite();
  if (slot >= 0) {
    // The slot is set on the context before the mark is taken. Only replies that come after
    // FinishPendingStore's commands count toward the two answers awaited.
    session.ctx.pendingStoreSlot = slot;
    const LinkSession::ReplyMark mark = session.Mark();
    dsp::FinishPendingStore(session.ctx);
    // 03 n and 04 n: both must be acknowledged.
    session.AwaitAnswer(mark, "store into slot " + std::to_string(slot + 1) + " (03, 04)", 2);
  }
  return kExitOk;
}

void AddRead(CommandTree& tree) {
  auto a = std::make_shared<TransferArgs>();
  CLI::App* c = tree.Add(nullptr, "read", "save the processor's whole setting as a preset",
                         kReadHelp, [a](const GlobalOptions& g) { return RunRead(*a, g); });
  // CLI11 does not enforce this option; RunRead reports its absence.
  AddValue(c, "-o,--output", a->out, "FILE.mode", "the preset file to write; required");
}

void AddWrite(CommandTree& tree) {
  auto a = std::make_shared<TransferArgs>();
  CLI::App* c = tree.Add(nullptr, "write", "write a preset to the processor", kWriteHelp,
                         [a](const GlobalOptions& g) { return RunWrite(*a, g); });
  AddArgument(c, "FILE.mode", a->path, "the preset file");
  AddValue(c, "--slot", a->slot, "N", "then store it in mode slot N (1..4)");
  AddFlag(c, "--yes", a->yes, "with --venue: write to every chosen room (else only the plan)");
}

}  // namespace

const CommandRegistration kReadRegistration("read", AddRead);
const CommandRegistration kWriteRegistration("write", AddWrite);

}  // namespace dspctl
