// The whole processor to a folder and back: four modes, learned keys, machine settings.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <iostream>

#include "commands.h"
#include "link_session.h"
#include "presets/backup.h"

namespace dspctl {

namespace {
const char kBackupHelp[] =
    "usage: dspctl --host H[:P]|--usb backup DIR\n\n"
    "Saves the whole processor into DIR: the working setting it plays (working.mode), each\n"
    "mode slot (M1.mode .. M4.mode), the learned keys (keys.remo), the machine settings\n"
    "(machine-settings.bin) and manifest.json (identity, firmware dates, command version, date,\n"
    "the active mode, this program's version). To read the slots, each memory is loaded in\n"
    "turn: the sound changes for a few seconds. The processor then goes back to the mode it\n"
    "was in, unsaved changes included. The new backup is assembled beside the folder's files\n"
    "and put in place only when complete, so a backup DIR held survives a failed run. Any\n"
    "failure stops with exit 1, puts the processor back into its first mode as far as the link\n"
    "allows, saves the working setting into DIR all the same and says where the processor was\n"
    "left. Ctrl+C stops it the same way once the running transfer has ended (a second Ctrl+C\n"
    "ends the program at once). On success one line says what was saved, where, and how long\n"
    "it took.\n";
const char kRestoreHelp[] =
    "usage: dspctl --host H[:P]|--usb restore DIR [--slots 1,3] [--force]\n\n"
    "Writes each mode file of the backup in DIR into its slot (only the slots listed with\n"
    "--slots), then the learned keys and the machine settings, and reads all of it back and\n"
    "compares. A whole restore then puts the processor into the backup's active mode with the\n"
    "working setting it had when backed up; with --slots it returns to the mode it was in. A\n"
    "backup of another processor model is refused unless --force; a manifest naming anything\n"
    "but the backup's own files is refused before anything is written. Exit 1 on any failure\n"
    "or difference, naming every slot already written and where the processor was left.\n"
    "Ctrl+C stops between transfers and puts the working setting back (a second Ctrl+C ends\n"
    "the program at once). On success one line says what was restored, from where, and how\n"
    "long it took.\n";

// "1,3" -> slots 0 and 2.
std::vector<int> ParseSlots(const std::string& text) {
  // The loop runs while from <= size, so every comma-separated word is handed to ParseSlotWord,
  // including an empty one from "" or a trailing comma. For "1,3" it reads "1" (comma at 1), then
  // "3" (no comma, so the end at 3), and stops at from 4.
  std::vector<int> slots;
  size_t from = 0;
  while (from <= text.size()) {
    const size_t comma = std::min(text.find(',', from), text.size());
    slots.push_back(ParseSlotWord(text.substr(from, comma - from)));
    from = comma + 1;
  }
  return slots;
}

// One line redrawn in place on a terminal; nothing when stderr is a file or a pipe.
class ProgressBar {
 public:
  // The bar is drawn only on a terminal, so redirected stderr never receives carriage returns or
  // padding.
  ProgressBar() : on_(::isatty(STDERR_FILENO) != 0) {}
  ~ProgressBar() { Clear(); }
  void Draw(const dsp::BulkProgress& p) {
    if (!on_ || p.steps == 0) return;
    constexpr int kWidth = 30;
    // The running transfer fills the part of the bar that belongs to its step.
    double done = p.step - 1;
    if (p.commandsTotal > 0) done += static_cast<double>(p.commandsDone) / p.commandsTotal;
    // The clamp keeps the bar within 30 cells if step or the command counts run past their totals.
    const int filled = std::clamp(static_cast<int>(done * kWidth / p.steps), 0, kWidth);
    std::string line = "[" + std::string(static_cast<size_t>(filled), '#') +
                       std::string(static_cast<size_t>(kWidth - filled), '.') + "] " +
                       std::to_string(p.step) + "/" + std::to_string(p.steps) + " " + p.label;
    const size_t width = line.size();
    // Padding to the width drawn last erases the tail of a longer previous line; drawn_ keeps the
    // unpadded width for the next draw.
    line.resize(std::max(width, drawn_), ' ');
    std::cerr << "\r" << line << std::flush;
    drawn_ = width;
  }
  void Clear() {
    if (!on_ || drawn_ == 0) return;
    // The line is overwritten with spaces and the cursor returns to column 0, so later stderr
    // output starts clean. The destructor calls this too, so the bar also disappears when an
    // exception leaves early.
    std::cerr << "\r" << std::string(drawn_, ' ') << "\r" << std::flush;
    drawn_ = 0;
  }

 private:
  bool on_;
  size_t drawn_ = 0;
};

// Ctrl+C during a backup or restore: the first one asks it to stop between transfers, so the
// processor goes back into its first mode with its unsaved changes; the handler then steps aside
// and a second one ends the program as usual.
std::atomic<bool> backupInterrupted{false};
// Only lock-free atomics may be touched from a signal handler, so the build stops if this one is
// not.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnBackupInterrupt(int) {
  backupInterrupted.store(true);
  std::signal(SIGINT, SIG_DFL);
}

class InterruptCancels {
 public:
  InterruptCancels() {
    // The flag is cleared first so an earlier run's Ctrl+C cannot cancel this one. The destructor
    // puts back whatever handler was installed before, and copying is deleted so that restore
    // happens once.
    backupInterrupted = false;
    previous_ = std::signal(SIGINT, OnBackupInterrupt);
  }
  ~InterruptCancels() { std::signal(SIGINT, previous_); }
  InterruptCancels(const InterruptCancels&) = delete;
  InterruptCancels& operator=(const InterruptCancels&) = delete;

 private:
  void (*previous_)(int) = SIG_DFL;
};

}  // namespace

// Declaration order matters here. The interrupt guard is built after the session and the bar, so
// it is destroyed first and the old handler is back before the session goes. The progress lambda
// holds bar by reference, which stays valid because bar outlives the BackupProcessor call.
static int RunBackup(const std::string& folder, const GlobalOptions& global) {
  LinkSession session(global);
  ProgressBar bar;
  dsp::BackupOptions options;
  options.programVersion = DSP_PROGRAM_VERSION;
  options.progress = [&bar](const dsp::BulkProgress& p) { bar.Draw(p); };
  InterruptCancels interrupt;
  options.cancel = &backupInterrupted;
  const dsp::BulkResult r = dsp::BackupProcessor(session.ctx, session.sync, folder, options);
  // The bar is cleared before any message is written, so the message does not land on the bar's
  // line.
  bar.Clear();
  // r.message is only ever printed through TerminalText: on failure via session.FailLink, on
  // success on stdout.
  if (!r.ok) session.FailLink(TerminalText(r.message));
  std::cout << TerminalText(r.message) << "\n";
  return kExitOk;
}

struct RestoreArgs {
  std::string folder;
  std::optional<std::string> slots;
  bool force = false;
};

static int RunRestore(const RestoreArgs& a, const GlobalOptions& global) {
  dsp::RestoreOptions options;
  // --slots is parsed before the LinkSession exists, so a bad slot list is a usage error before
  // any link is opened.
  if (a.slots) options.modeSlots = ParseSlots(*a.slots);
  options.force = a.force;
  LinkSession session(global);
  ProgressBar bar;
  options.progress = [&bar](const dsp::BulkProgress& p) { bar.Draw(p); };
  InterruptCancels interrupt;
  options.cancel = &backupInterrupted;
  dsp::BulkResult r = dsp::RestoreProcessor(session.ctx, session.sync, a.folder, options);
  bar.Clear();
  if (!r.ok) {
    // The message names the option as the core knows it.
    const auto at = r.message.find("(force restores it anyway)");
    // 26 is the length of "(force restores it anyway)", so exactly that phrase becomes "(--force
    // restores it anyway)"; only the first occurrence is changed.
    if (at != std::string::npos) r.message.replace(at, 26, "(--force restores it anyway)");
    session.FailLink(TerminalText(r.message));
  }
  std::cout << TerminalText(r.message) << "\n";
  return kExitOk;
}

static void AddBackup(CommandTree& tree) {
  // The folder lives in a shared_ptr so the callback and the DIR binding share one string that
  // outlives AddBackup; the parser fills it before the callback runs.
  auto folder = std::make_shared<std::string>();
  CLI::App* c = tree.Add(nullptr, "backup", "save the whole processor into a folder", kBackupHelp,
                         [folder](const GlobalOptions& g) { return RunBackup(*folder, g); });
  AddArgument(c, "DIR", *folder, "the folder of the backup");
}

static void AddRestore(CommandTree& tree) {
  auto a = std::make_shared<RestoreArgs>();
  CLI::App* c = tree.Add(nullptr, "restore", "write a backup back into the processor", kRestoreHelp,
                         [a](const GlobalOptions& g) { return RunRestore(*a, g); });
  AddArgument(c, "DIR", a->folder, "the folder of the backup");
  // --slots stays raw text until RunRestore hands it to ParseSlots.
  AddValue(c, "--slots", a->slots, "N,N", "only these mode slots (1..4), comma-separated");
  AddFlag(c, "--force", a->force, "restore the backup of another processor model too");
}

// Each registration pairs a command name with the function that adds that command to the
// CommandTree.
const CommandRegistration kBackupRegistration("backup", AddBackup);
const CommandRegistration kRestoreRegistration("restore", AddRestore);

}  // namespace dspctl
