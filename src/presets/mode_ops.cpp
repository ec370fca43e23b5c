/*
 * Moves the processor's setting between its four slots and preset files by sending slot commands
 * through SendCommand and keeping currentMode, parametersChanged and pendingStoreSlot in the
 * shared context up to date. Loading a file first records the slot its name asks for, then reads
 * the file into image and model, then starts the full write. FinishPendingStore consumes that
 * recorded slot and stores the written setting into it.
 */
#include "presets/mode_ops.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

#include "protocol/write_path.h"

namespace dsp {

// Out-of-range slots are pinned to the nearest end: -3 becomes 0 and 9 becomes 3.
int ClampSlot(int slot) {
  return std::clamp(slot, 0, kModeSlotCount - 1);
}

void StoreMode(DspContext& ctx, int slot) {
  slot = ClampSlot(slot);
  // Storing saves the current setting, so the unsaved-changes flag is cleared before the command
  // goes out.
  ctx.parametersChanged = false;
  ctx.currentMode = slot;
  SendCommand(ctx, {cmd::kStoreSlot, slot});
}

void StorePendingSlot(DspContext& ctx, int slot) {
  slot = ClampSlot(slot);
  ctx.currentMode = slot;
  SendCommand(ctx, {cmd::kSelectSlot, slot});
  // The pause gives the processor time to switch slots; the store command then takes currentMode
  // as it stands after the pause.
  std::this_thread::sleep_for(ctx.timing.sleep20);
  SendCommand(ctx, {cmd::kStoreSlot, ctx.currentMode.load()});
}

void ClearLiveStatus(DspContext& ctx) {
  ctx.ClearStatus();
  ctx.linkIdle = false;
  std::this_thread::sleep_for(ctx.timing.sleep50);
}

namespace {

// Shared by load and factory recall: without a link nothing changes and false comes back;
// otherwise the live status is cleared before the slot becomes current and the command is sent.
bool SwapSetting(DspContext& ctx, uint8_t code, int slot) {
  if (!ctx.LinkOpen()) return false;
  slot = ClampSlot(slot);
  ClearLiveStatus(ctx);
  ctx.currentMode = slot;
  SendCommand(ctx, {code, slot});
  return true;
}

}  // namespace

bool LoadMode(DspContext& ctx, int slot) {
  return SwapSetting(ctx, cmd::kLoadSlot, slot);
}
bool FactoryRecall(DspContext& ctx, int slot) {
  return SwapSetting(ctx, cmd::kFactorySlot, slot);
}

bool SaveMode(DspContext& ctx, int slot) {
  if (!ctx.LinkOpen()) return false;
  StoreMode(ctx, slot);
  std::this_thread::sleep_for(ctx.timing.sleep500);
  return true;
}

int SlotFromFileName(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  // Only the last extension goes: "M2.mode" gives "m2", "m3.v2.mode" gives "m3.v2".
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Only the first two characters count: "m2_live" gives 1, while "m5" and "x1" give -1.
  if (name.size() >= 2 && name[0] == 'm' && name[1] >= '1' && name[1] <= '4') return name[1] - '1';
  return -1;
}

ModeFileCommandResult LoadModeFile(DspContext& ctx, SyncRunner& sync, const std::string& path) {
  ModeFileCommandResult result;
  if (!ctx.LinkOpen()) {
    result.outcome = ModeFileCommand::NotConnected;
    return result;
  }
  // Set before the file is read, so a refused file still leaves this slot pending (-1 for other
  // names).
  ctx.pendingStoreSlot = SlotFromFileName(path);
  result.file = ReadModeFile(ctx, path);
  if (!result.file.Ok()) {
    result.outcome = ModeFileCommand::FileRefused;
    return result;
  }
  ctx.Debug("Start thread:SynchronizeData\n");
  sync.StartFullWrite();
  return result;
}

ModeFileCommandResult SaveModeFile(DspContext& ctx, const std::string& path) {
  ModeFileCommandResult result;
  if (!ctx.LinkOpen()) {
    result.outcome = ModeFileCommand::NotConnected;
    return result;
  }
  // The current slot is stored first, so it holds the same setting the file receives.
  StoreMode(ctx, ctx.currentMode);
  result.file = WriteModeFile(ctx, path);
  if (!result.file.Ok()) result.outcome = ModeFileCommand::CannotWrite;
  return result;
}

bool FinishPendingStore(DspContext& ctx) {
  // Another command version returns before the exchange, so the pending slot stays as it was.
  if (ctx.identity.Get().commandVersion != kRequiredCommandVersion) return false;
  // The exchange takes the slot and clears it in one step, so two callers cannot both store it.
  const int slot = ctx.pendingStoreSlot.exchange(-1);
  if (slot == -1) return false;
  StorePendingSlot(ctx, slot);
  return true;
}

}  // namespace dsp
