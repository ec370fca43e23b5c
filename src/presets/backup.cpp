#include "presets/backup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "presets/mode_file.h"
#include "presets/mode_ops.h"
#include "protocol/dispatcher.h"
#include "protocol/machine_settings.h"
#include "protocol/write_path.h"
#include "remote/remote_file.h"
#include "util/file_io.h"

namespace dsp {

std::string BackupSlotFile(int slot) {
  std::string name = "M";
  name += std::to_string(ClampSlot(slot) + 1);
  name += ".mode";
  return name;
}

namespace {

constexpr const char* kManifestKind = "dsp-console processor backup";
constexpr int kManifestFormat = 1;
// How often a wait looks at the clock and reports progress.
constexpr std::chrono::milliseconds kProgressSlice{50};
// The processor reports the first 16 bytes of its key table; the rest cannot be read back.
constexpr size_t kReportedKeyBytes = 16;

// Ends the operation; caught where it began.
struct BulkFailure {
  std::string message;
  bool cancelled = false;
};
[[noreturn]] void Fail(std::string message) {
  throw BulkFailure{std::move(message)};
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string Join(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

// One operation against the processor: commands that must each be answered, whole-image
// transfers that must each come back complete, and where it stands for the progress display.
class Bulk {
 public:
  Bulk(DspContext& ctx, SyncRunner& sync, BulkProgressFn progress, int steps,
       const std::atomic<bool>* cancel = nullptr)
      : ctx_(ctx), sync_(sync), progressFn_(std::move(progress)), cancel_(cancel) {
    progress_.steps = steps;
  }

  // A cancel takes effect here, between transfers, so no transfer is left half done.
  void Step(std::string label) {
    if (cancel_ && cancel_->load()) throw BulkFailure{"cancelled", true};
    ++progress_.step;
    progress_.label = std::move(label);
    progress_.commandsDone = progress_.commandsTotal = 0;
    Report();
  }

  // Sends with `send` and waits for `answers` replies (of code `expect`, or any reply but a
  // refusal for -1). A refusal, a missing answer or a lost link ends the operation.
  template <typename Send>
  void Acknowledged(Send send, int expect, const std::string& what, int answers = 1) {
    if (!ctx_.LinkOpen()) Fail("the link to the processor was lost before the " + what);
    ctx_.queueMode = false;
    const ReplyLog& log = ctx_.replies;
    const uint64_t refusals = log.Refusals();
    const uint64_t total = log.Total();
    const uint64_t expected = expect >= 0 ? log.CountOf(static_cast<uint8_t>(expect)) : 0;
    send();
    const auto answered = [&] {
      const uint64_t got = expect >= 0 ? log.CountOf(static_cast<uint8_t>(expect)) - expected
                                       : log.Total() - total - (log.Refusals() - refusals);
      return got >= static_cast<uint64_t>(answers);
    };
    const auto deadline = std::chrono::steady_clock::now() + ctx_.timing.replyWait * answers;
    for (;;) {
      if (log.Refusals() != refusals)
        Fail("the processor refused the " + what + " (" + Describe(log.LastRefusal()) + ")");
      if (answered()) break;
      if (!ctx_.LinkOpen())
        Fail("the link to the processor was lost (no answer to the " + what + ")");
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline ||
          !ctx_.replyEvent.WaitFor(
              std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
              std::chrono::milliseconds(1))) {
        if (log.Refusals() != refusals || answered()) continue;
        Fail("the processor did not answer the " + what);
      }
    }
    ctx_.replyEvent.Set();  // the next command may leave at once
  }

  void Exchange(std::initializer_list<int> command, int expect, const std::string& what) {
    Acknowledged([&] { SendCommand(ctx_, command); }, expect, what);
  }

  void AskIdentity() {
    Exchange({cmd::kAskModel}, reply::kModelName, "model name query (80)");
    Exchange({cmd::kAskVersion}, reply::kVersion, "command version query (7F)");
    Exchange({cmd::kAskMcuDate}, reply::kMcuDate, "MCU date query (81)");
    Exchange({cmd::kAskDspDate}, reply::kDspDate, "DSP date query (7E)");
    CheckVersion();
  }

  void CheckVersion() const {
    const Identity id = ctx_.identity.Get();
    if (id.commandVersion != kRequiredCommandVersion)
      Fail(id.modelName + ": command version " + std::to_string(id.commandVersion) +
           ", this console speaks " + std::to_string(kRequiredCommandVersion));
  }

  int AskMode() {
    Exchange({cmd::kAskMode}, reply::kMode, "current mode query (07)");
    return ClampSlot(ctx_.currentMode);
  }

  // The processor's working setting, read whole.
  void ReadWhole(const std::string& what) {
    const uint64_t target = sync_.Completed() + 1;
    sync_.StartFullRead();
    AwaitTransfer(target, what, std::nullopt);
    CheckRead(what);
  }

  // Loads the slot and waits for the full read its announcement starts.
  void LoadAndRead(int slot, const std::string& what) {
    if (!ctx_.LinkOpen()) Fail("the link to the processor was lost before " + what);
    ctx_.queueMode = false;
    const uint64_t target = sync_.Completed() + 1;
    const uint64_t announced = ctx_.replies.CountOf(reply::kSlotLoaded);
    if (!LoadMode(ctx_, slot)) Fail("the link to the processor was lost before " + what);
    AwaitTransfer(target, what, announced);
    CheckRead(what);
  }

  void WriteWhole(const std::string& what) {
    const uint64_t target = sync_.Completed() + 1;
    sync_.StartFullWrite();
    AwaitTransfer(target, what, std::nullopt);
    const FullWriteResult r = sync_.LastWrite();
    if (!ctx_.LinkOpen())
      Fail("the link to the processor was lost while " + what + " (" + Describe(r) + ")");
    if (!r.Complete()) Fail("incomplete write while " + what + ": " + Describe(r));
    ctx_.queueMode = false;
  }

  // Puts the image and the model to `image`, as a file load would.
  void UseImage(const DeviceImage& image, const std::string& name) {
    const auto bytes = BuildModeFile(ctx_.identity.Get(), image);
    const ModeFileResult r = ApplyModeFile(ctx_, bytes, name);
    if (!r.Ok()) Fail(r.message);
  }

  DspContext& ctx() { return ctx_; }

 private:
  void Report() {
    if (progressFn_) progressFn_(progress_);
  }

  // announcedBefore: for a read the processor starts by its announcement, the count of 05
  // replies before the load, so a load that is never answered ends the wait early.
  void AwaitTransfer(uint64_t target, const std::string& what,
                     std::optional<uint64_t> announcedBefore) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + ctx_.timing.syncGuard;
    while (!sync_.WaitCompleted(target, kProgressSlice)) {
      const auto now = std::chrono::steady_clock::now();
      if (now > deadline) Fail(what + ": the transfer did not end in time");
      if (sync_.Idle()) {
        if (!ctx_.LinkOpen()) Fail("the link to the processor was lost while " + what);
        if (announcedBefore && now - start > ctx_.timing.replyWait &&
            ctx_.replies.CountOf(reply::kSlotLoaded) == *announcedBefore)
          Fail("the processor did not answer the mode load (05) while " + what);
      }
      const SyncProgress p = sync_.Progress();
      if (p.running && (p.done != progress_.commandsDone || p.total != progress_.commandsTotal)) {
        progress_.commandsDone = std::min(p.done, p.total);
        progress_.commandsTotal = p.total;
        Report();
      }
    }
  }

  void CheckRead(const std::string& what) {
    const FullReadResult r = sync_.LastRead();
    if (!ctx_.LinkOpen())
      Fail("the link to the processor was lost while " + what + " (" + Describe(r) + ")");
    CheckVersion();
    if (!r.Complete()) Fail("incomplete read while " + what + ": " + Describe(r));
    ctx_.queueMode = false;
  }

  DspContext& ctx_;
  SyncRunner& sync_;
  BulkProgressFn progressFn_;
  const std::atomic<bool>* cancel_;
  BulkProgress progress_;
};

// What the processor was doing when the operation began, so it can be put back.
struct FirstState {
  int slot = 0;
  DeviceImage working{};  // its working setting, which may hold changes not stored in a slot
  bool changed = false;   // ParametersChanged as the console knew it
};

// check: runs once the identity is known, before anything else is asked.
FirstState Begin(Bulk& bulk, const std::string& what, const std::function<void()>& check = {}) {
  bulk.Step(what);
  bulk.AskIdentity();
  if (check) check();
  FirstState first;
  first.slot = bulk.AskMode();
  first.changed = bulk.ctx().parametersChanged;
  bulk.ReadWhole("reading the working setting");
  first.working = bulk.ctx().model.Image();
  return first;
}

// Loads the first mode again; when its stored setting is not what the processor was working
// with, the working setting is written back, so nothing unsaved is lost.
void ReturnToFirst(Bulk& bulk, const FirstState& first) {
  std::string name = "M";
  name += std::to_string(first.slot + 1);
  bulk.LoadAndRead(first.slot, "returning to " + name);
  DspContext& ctx = bulk.ctx();
  if (ctx.model.Image() == first.working) {
    ctx.parametersChanged = first.changed;
    return;
  }
  bulk.UseImage(first.working, "the working setting");
  bulk.WriteWhole("writing the working setting back");
  ctx.currentMode = first.slot;
  // The slot still holds its stored setting: the processor has unsaved changes again.
  ctx.parametersChanged = true;
}

// After a failure: back to the first mode if the link still allows it; the operation's own
// message stays the one reported.
void TryReturnToFirst(Bulk& bulk, const std::optional<FirstState>& first, BulkResult& result) {
  if (!first || !bulk.ctx().LinkOpen()) return;
  try {
    ReturnToFirst(bulk, *first);
    result.backInFirstSlot = true;
  } catch (const BulkFailure& f) {
    result.message += "; the processor could not be put back into M" +
                      std::to_string(first->slot + 1) + " (" + f.message + ")";
  }
}

void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (const FileError e = WriteFileAtomic(path, bytes)) Fail(e.message);
}

std::vector<uint8_t> LoadExact(const std::string& path, size_t size) {
  std::vector<uint8_t> bytes;
  if (const FileError e = ReadFileBytes(path, std::max<size_t>(size, 64 * 1024), bytes))
    Fail(e.message);
  if (bytes.size() != size)
    Fail(path + ": " + std::to_string(bytes.size()) + " bytes, a whole file has " +
         std::to_string(size));
  return bytes;
}

// Restores the previous value of a switch when the operation ends, however it ends.
class QueueModeGuard {
 public:
  explicit QueueModeGuard(DspContext& ctx) : ctx_(ctx), was_(ctx.queueMode) {}
  ~QueueModeGuard() { ctx_.queueMode = was_; }
  QueueModeGuard(const QueueModeGuard&) = delete;
  QueueModeGuard& operator=(const QueueModeGuard&) = delete;

 private:
  DspContext& ctx_;
  bool was_;
};

}  // namespace

std::string ManifestJson(const BackupManifest& m) {
  nlohmann::json j;
  j["kind"] = kManifestKind;
  j["format"] = kManifestFormat;
  j["model"] = m.model;
  j["mcuDate"] = m.mcuDate;
  j["dspDate"] = m.dspDate;
  j["commandVersion"] = m.commandVersion;
  j["date"] = m.date;
  j["activeMode"] = "M" + std::to_string(ClampSlot(m.activeSlot) + 1);
  j["programVersion"] = m.programVersion;
  nlohmann::json modes = nlohmann::json::array();
  for (int s : m.modeSlots) modes.push_back(BackupSlotFile(s));
  j["modes"] = modes;
  j["keys"] = m.keys ? nlohmann::json(kBackupKeys) : nlohmann::json();
  j["machineSettings"] =
      m.machineSettings ? nlohmann::json(kBackupMachineSettings) : nlohmann::json();
  // Texts from the processor may be any bytes: they are kept as valid UTF-8.
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool ParseManifest(const std::string& text, BackupManifest& out, std::string& reason) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    reason = "not JSON";
    return false;
  }
  const auto str = [&](const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (str("kind") != kManifestKind) {
    reason = "not a processor backup";
    return false;
  }
  if (!j.contains("format") || !j["format"].is_number_integer() ||
      j["format"].get<int>() != kManifestFormat) {
    reason = "a backup format this program does not know";
    return false;
  }
  BackupManifest m;
  m.model = str("model");
  m.mcuDate = str("mcuDate");
  m.dspDate = str("dspDate");
  m.date = str("date");
  m.programVersion = str("programVersion");
  if (j.contains("commandVersion") && j["commandVersion"].is_number_integer())
    m.commandVersion = j["commandVersion"].get<int>();
  const std::string active = str("activeMode");
  m.activeSlot = active.size() == 2 && active[0] == 'M' && active[1] >= '1' && active[1] <= '4'
                     ? active[1] - '1'
                     : 0;
  if (j.contains("modes") && j["modes"].is_array()) {
    for (const auto& name : j["modes"]) {
      for (int s = 0; s < kModeSlotCount; ++s)
        if (name.is_string() && name.get<std::string>() == BackupSlotFile(s))
          m.modeSlots.push_back(s);
    }
  }
  m.keys = str("keys") == kBackupKeys;
  m.machineSettings = str("machineSettings") == kBackupMachineSettings;
  out = std::move(m);
  return true;
}

BulkResult BackupProcessor(DspContext& ctx, SyncRunner& sync, const std::string& folder,
                           const BackupOptions& options) {
  BulkResult result;
  QueueModeGuard queueMode(ctx);
  // working setting, four slots, keys and settings, the way back, the manifest
  Bulk bulk(ctx, sync, options.progress, 1 + kModeSlotCount + 1 + 1 + 1, options.cancel);
  std::optional<FirstState> first;
  try {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
      Fail(folder + ": cannot make the backup folder" + (ec ? " (" + ec.message() + ")" : ""));
    // Until the new manifest is written the folder does not claim to hold a whole backup.
    const std::string manifestPath = Join(folder, kBackupManifest);
    if (std::filesystem::exists(manifestPath) && !std::filesystem::remove(manifestPath, ec))
      Fail(manifestPath + ": cannot replace (" + ec.message() + ")");

    first = Begin(bulk, "reading the working setting");
    result.firstSlot = first->slot;
    const Identity id = ctx.identity.Get();

    BackupManifest manifest;
    for (int slot = 0; slot < kModeSlotCount; ++slot) {
      const std::string name = "M" + std::to_string(slot + 1);
      bulk.Step("reading " + name);
      bulk.LoadAndRead(slot, "reading " + name);
      const std::string path = Join(folder, BackupSlotFile(slot));
      if (const ModeFileResult r = WriteModeFile(ctx, path); !r.Ok()) Fail(r.message);
      result.files.push_back(path);
      manifest.modeSlots.push_back(slot);
    }

    bulk.Step("reading the learned keys and machine settings");
    bulk.Exchange({cmd::kAskLearnedKeys}, reply::kLearnedKeys, "learned-key query (62)");
    bulk.Exchange({cmd::kAskMachineSettings}, reply::kMachineSettings,
                  "machine settings query (92)");
    const LearnedKeyTable keys = ctx.learnedKeys.Get();
    SaveFile(Join(folder, kBackupKeys), {keys.begin(), keys.end()});
    result.files.push_back(Join(folder, kBackupKeys));
    const MachineSettingsRecord machine = ctx.machineSettings.Get().processor;
    SaveFile(Join(folder, kBackupMachineSettings), {machine.begin(), machine.end()});
    result.files.push_back(Join(folder, kBackupMachineSettings));
    manifest.keys = manifest.machineSettings = true;

    bulk.Step("returning to M" + std::to_string(first->slot + 1));
    ReturnToFirst(bulk, *first);
    result.backInFirstSlot = true;

    bulk.Step("writing the manifest");
    manifest.model = id.modelName;
    manifest.mcuDate = id.mcuDate;
    manifest.dspDate = id.dspDate;
    manifest.commandVersion = id.commandVersion;
    manifest.date = UtcNow();
    manifest.activeSlot = first->slot;
    manifest.programVersion = options.programVersion;
    const std::string json = ManifestJson(manifest);
    SaveFile(manifestPath, {json.begin(), json.end()});
    result.files.push_back(manifestPath);
    result.ok = true;
    result.message = "backed up " + std::to_string(kModeSlotCount) + " modes, keys and settings";
  } catch (const BulkFailure& f) {
    result.ok = false;
    result.cancelled = f.cancelled;
    result.message = f.cancelled ? "backup cancelled" : "backup failed: " + f.message;
    if (!result.backInFirstSlot) TryReturnToFirst(bulk, first, result);
  }
  return result;
}

BulkResult RestoreProcessor(DspContext& ctx, SyncRunner& sync, const std::string& folder,
                            const RestoreOptions& options) {
  BulkResult result;
  QueueModeGuard queueMode(ctx);
  std::optional<FirstState> first;
  std::optional<Bulk> bulk;
  try {
    // Everything is checked before anything reaches the processor.
    std::vector<uint8_t> manifestBytes;
    const std::string manifestPath = Join(folder, kBackupManifest);
    if (const FileError e = ReadFileBytes(manifestPath, 64 * 1024, manifestBytes))
      Fail(e.message + " (not a complete backup)");
    BackupManifest manifest;
    std::string reason;
    if (!ParseManifest({manifestBytes.begin(), manifestBytes.end()}, manifest, reason))
      Fail(manifestPath + ": " + reason);
    std::vector<int> slots = options.modeSlots.empty() ? manifest.modeSlots : options.modeSlots;
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    struct SlotFile {
      int slot;
      std::vector<uint8_t> bytes;
    };
    std::vector<SlotFile> files;
    for (int slot : slots) {
      if (slot < 0 || slot >= kModeSlotCount ||
          std::find(manifest.modeSlots.begin(), manifest.modeSlots.end(), slot) ==
              manifest.modeSlots.end())
        Fail("the backup has no M" + std::to_string(slot + 1));
      const std::string path = Join(folder, BackupSlotFile(slot));
      std::vector<uint8_t> bytes = LoadExact(path, kModeFileSize);
      ModeFileContents contents;
      if (ParseModeFile(bytes, DefaultImage(), contents) != ModeFileStatus::Ok)
        Fail(path + ": not a mode file of command version 20");
      files.push_back({slot, std::move(bytes)});
    }
    std::optional<std::vector<uint8_t>> keys, machine;
    if (manifest.keys) keys = LoadExact(Join(folder, kBackupKeys), kLearnedKeyTableSize);
    if (manifest.machineSettings)
      machine = LoadExact(Join(folder, kBackupMachineSettings), kMachineSettingsSize);

    // identity and working setting, a write and a read-back per slot, keys and settings, back
    const int steps = 1 + 2 * static_cast<int>(files.size()) + 1 + 1;
    bulk.emplace(ctx, sync, options.progress, steps);
    first = Begin(*bulk, "checking the processor", [&] {
      const Identity id = ctx.identity.Get();
      if (Lower(id.modelName) != Lower(manifest.model) && !options.force)
        Fail("the backup is of a " + manifest.model + ", the processor is a " + id.modelName +
             " (force restores it anyway)");
    });
    result.firstSlot = first->slot;

    std::vector<std::pair<int, DeviceImage>> written;
    for (const SlotFile& f : files) {
      const std::string name = "M" + std::to_string(f.slot + 1);
      bulk->Step("writing " + name);
      const ModeFileResult r = ApplyModeFile(ctx, f.bytes, BackupSlotFile(f.slot));
      if (!r.Ok()) Fail(r.message);
      // The image as it goes out, after the connected model's input-source check.
      written.emplace_back(f.slot, ctx.model.Image());
      bulk->WriteWhole("writing " + name);
      bulk->Acknowledged([&] { StorePendingSlot(ctx, f.slot); }, -1,
                         "store into " + name + " (03, 04)", 2);
      result.files.push_back(Join(folder, BackupSlotFile(f.slot)));
    }

    bulk->Step("writing the learned keys and machine settings");
    if (keys) {
      LearnedKeyTable table{};
      std::copy(keys->begin(), keys->end(), table.begin());
      ctx.learnedKeys.Set(table);
      bulk->Acknowledged([&] { WriteLearnedKeys(ctx); }, -1, "learned-key write (63)");
      result.files.push_back(Join(folder, kBackupKeys));
    }
    if (machine) {
      MachineSettingsRecord record{};
      std::copy(machine->begin(), machine->end(), record.begin());
      ctx.machineSettings.Set({record, record});
      bulk->Acknowledged([&] { WriteMachineSettings(ctx); }, -1, "machine settings write (91)");
      result.files.push_back(Join(folder, kBackupMachineSettings));
    }

    // Read everything back: what the processor holds now must be what the backup holds.
    for (const auto& [slot, image] : written) {
      const std::string name = "M" + std::to_string(slot + 1);
      bulk->Step("checking " + name);
      bulk->LoadAndRead(slot, "checking " + name);
      const DeviceImage back = ctx.model.Image();
      if (back != image) {
        const auto at = std::mismatch(back.begin(), back.end(), image.begin()).first - back.begin();
        Fail(name + " reads back different from the backup (first at image byte " +
             std::to_string(at) + ")");
      }
    }
    if (keys) {
      bulk->Exchange({cmd::kAskLearnedKeys}, reply::kLearnedKeys, "learned-key query (62)");
      const LearnedKeyTable back = ctx.learnedKeys.Get();
      if (!std::equal(back.begin(), back.begin() + kReportedKeyBytes, keys->begin()))
        Fail("the learned keys read back different from the backup");
    }
    if (machine) {
      bulk->Exchange({cmd::kAskMachineSettings}, reply::kMachineSettings,
                     "machine settings query (92)");
      const MachineSettingsRecord back = ctx.machineSettings.Get().processor;
      if (!std::equal(back.begin(), back.end(), machine->begin()))
        Fail("the machine settings read back different from the backup");
    }

    bulk->Step("returning to M" + std::to_string(first->slot + 1));
    // A restored first mode is the processor's setting now; otherwise its unsaved changes
    // come back as they were.
    const bool firstRestored = std::any_of(written.begin(), written.end(),
                                           [&](const auto& w) { return w.first == first->slot; });
    if (firstRestored) {
      bulk->LoadAndRead(first->slot, "returning to M" + std::to_string(first->slot + 1));
      ctx.parametersChanged = false;
    } else {
      ReturnToFirst(*bulk, *first);
    }
    result.backInFirstSlot = true;
    result.ok = true;
    result.message = "restored and checked " + std::to_string(written.size()) + " modes" +
                     (keys ? ", keys" : "") + (machine ? ", settings" : "");
  } catch (const BulkFailure& f) {
    result.ok = false;
    result.message = "restore failed: " + f.message;
    if (bulk && !result.backInFirstSlot) TryReturnToFirst(*bulk, first, result);
  }
  return result;
}

}  // namespace dsp
