// The four mode slots of the processor and how presets travel between the PC and the slots.
// The console's command handlers call these after asking their questions; nothing here shows
// anything.
#pragma once

#include <string>

#include "presets/mode_file.h"
#include "protocol/context.h"
#include "protocol/sync.h"

namespace dsp {

constexpr int kModeSlotCount = 4;  // M1..M4 are slots 0..3

int ClampSlot(int slot);

// Store the processor's current setting in the slot; it becomes the current mode and counts as
// saved.
void StoreMode(DspContext& ctx, int slot);
// After a file's setting was written: make the slot current (03), wait, then store into it (04).
void StorePendingSlot(DspContext& ctx, int slot);

// Before the processor swaps its setting: zero the status the meters read, hold off level
// polling, and give the processor a moment.
void ClearLiveStatus(DspContext& ctx);

// Load a slot (05) or recall its factory setting (06). The processor answers with 05/06, which
// starts the full read; the console then waits for its end. The slot is current at once.
// False (nothing sent) without a link.
bool LoadMode(DspContext& ctx, int slot);
bool FactoryRecall(DspContext& ctx, int slot);
// Loading over unsaved changes asks the user first.
inline bool LoadModeNeedsConfirmation(const DspContext& ctx) {
  return ctx.parametersChanged;
}

// Store into the slot and give the processor time to save. False without a link.
bool SaveMode(DspContext& ctx, int slot);

// The slot a preset file's name asks for: "m1".."m4" at the start of the lower-cased name without
// its folder and last extension; -1 for any other name.
int SlotFromFileName(const std::string& path);

enum class ModeFileCommand { Done, NotConnected, FileRefused, CannotWrite };
struct ModeFileCommandResult {
  ModeFileCommand outcome = ModeFileCommand::Done;
  ModeFileResult file;  // the file operation's own result
};

// Load a preset file and write it to the processor: the pending slot follows the file's name
// (also when the file is refused), the file replaces image and model, then the full write
// starts. The console runs its progress dialog after a Done.
ModeFileCommandResult LoadModeFile(DspContext& ctx, SyncRunner& sync, const std::string& path);
// Save the processor's setting to a preset file; its current slot gets the same setting.
ModeFileCommandResult SaveModeFile(DspContext& ctx, const std::string& path);

// When a full write has ended (1002 with wParam 1) and the processor speaks our command version:
// store the written setting into the slot the file's name asked for. True when it did.
bool FinishPendingStore(DspContext& ctx);

}  // namespace dsp
