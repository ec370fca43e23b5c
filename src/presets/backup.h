// Whole-processor backup and restore: the four mode slots, the learned keys and the machine
// settings, with a manifest that says what the folder holds. The console and dspctl both run
// these on a thread that may block; nothing here shows anything.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/context.h"
#include "protocol/sync.h"

namespace dsp {

// The files of a backup folder. The manifest is written last: a folder without one is not a
// complete backup and is never restored.
constexpr const char* kBackupManifest = "manifest.json";
constexpr const char* kBackupKeys = "keys.remo";
constexpr const char* kBackupMachineSettings = "machine-settings.bin";
// The setting the processor was working with (it may hold changes no slot has).
constexpr const char* kBackupWorking = "working.mode";
// Where a backup is assembled; its files are moved into the folder only when all are whole, so
// a failed run never spoils the backup the folder already holds.
constexpr const char* kBackupStaging = ".backup-in-progress";
// "M1.mode" .. "M4.mode" for slots 0..3.
std::string BackupSlotFile(int slot);

// Where a long operation stands: its steps (one per slot, the keys and settings, the way back)
// and, inside a step, the commands of the running transfer.
struct BulkProgress {
  int step = 0;
  int steps = 0;
  std::string label;  // what the step does, e.g. "reading M2"
  int commandsDone = 0;
  int commandsTotal = 0;
};
using BulkProgressFn = std::function<void(const BulkProgress&)>;

struct BulkResult {
  bool ok = false;
  std::string message;             // one English line; on failure it says what went wrong
  std::vector<std::string> files;  // files written (backup) or restored
  bool cancelled = false;          // the user stopped it; nothing claims to be a whole backup
  int firstSlot = -1;              // the mode the processor was in when the operation began
  bool backInFirstSlot = false;    // the processor was put back into that mode
  // After a failure: where the processor's working setting of the start was saved, when it
  // could not be put back (empty otherwise).
  std::string workingSavedTo;
};

struct BackupManifest {
  std::string model, mcuDate, dspDate;  // the processor's bytes, exactly
  int commandVersion = 0;
  std::string date;    // UTC, "YYYY-MM-DDTHH:MM:SSZ"
  int activeSlot = 0;  // 0..3
  std::string programVersion;
  std::vector<int> modeSlots;  // slots saved, 0..3
  bool keys = false;
  bool machineSettings = false;
  bool working = false;  // working.mode: the working setting, current in activeSlot
};
std::string ManifestJson(const BackupManifest& m);
// False (with the reason) when the text is not a manifest of ours, or names anything but the
// files a backup has (every mode entry one of M1.mode .. M4.mode, at least one, none twice).
bool ParseManifest(const std::string& text, BackupManifest& out, std::string& reason);

struct BackupOptions {
  std::string programVersion;
  BulkProgressFn progress;
  // Set from another thread to stop the backup. It is looked at between transfers, never inside
  // one, and the way back into the first mode is always taken.
  const std::atomic<bool>* cancel = nullptr;
};

// Needs an open link with QueueMode off for each command (it turns it off and back on). Reads
// and saves the working setting, loads each slot in turn, reads it whole and saves it; saves the
// keys and settings; puts the processor back into the mode it was in, with its unsaved changes,
// and writes the manifest. The new backup is assembled beside the folder's files and moved in
// only when complete, so a backup the folder held survives a failed run. Any failure ends it:
// the processor is put back into its first mode as far as the link allows, and the working
// setting read at the start is saved in the folder all the same (working.mode, or
// working-failed-DATE.mode beside a previous backup); the message says where the processor was
// left and where that file is. A cancelled backup ends the same way.
BulkResult BackupProcessor(DspContext& ctx, SyncRunner& sync, const std::string& folder,
                           const BackupOptions& options = {});

struct RestoreOptions {
  std::vector<int> modeSlots;  // 0..3; empty: every slot the backup holds
  bool force = false;          // restore a backup made from another model
  BulkProgressFn progress;
  // As for a backup: looked at between transfers; the processor is put back as after a failure.
  const std::atomic<bool>* cancel = nullptr;
};

// Writes each chosen slot file into its slot, then the keys and settings when the backup has
// them, reads every slot, the keys and the settings back and compares. A whole restore of a
// backup with a working setting ends as the processor was when backed up: in the backup's
// active mode, with that working setting. Otherwise it returns to the first mode (the restored
// setting when that slot was restored, else the working setting it had). Refuses a folder without
// manifest, a file that is not whole, and a backup of another model unless forced, before
// anything is written. A failure or a cancel names every slot already written and where the
// processor was left; a working setting that could not be put back is saved in the folder.
BulkResult RestoreProcessor(DspContext& ctx, SyncRunner& sync, const std::string& folder,
                            const RestoreOptions& options = {});

}  // namespace dsp
