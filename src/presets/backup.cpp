#include "presets/backup.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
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
#include "protocol/reply_wait.h"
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

std::string SlotName(int slot) {
  // Appended, not "M" + ...: GCC 12 at -O3 warns inside that string insert.
  std::string name = "M";
  name += std::to_string(ClampSlot(slot) + 1);
  return name;
}

// " (detail)", or nothing when there is no detail to give.
std::string Detail(const std::string& detail) {
  return detail.empty() ? std::string() : " (" + detail + ")";
}

// "M1, M2 and the learned keys"
std::string Listing(const std::vector<std::string>& items) {
  std::string text;
  for (size_t n = 0; n < items.size(); ++n) {
    if (n > 0) text += n + 1 == items.size() ? " and " : ", ";
    text += items[n];
  }
  return text;
}

std::vector<std::string> SlotNames(const std::vector<int>& slots) {
  std::vector<std::string> names;
  for (int slot : slots) names.push_back(SlotName(slot));
  return names;
}

std::string Seconds(std::chrono::steady_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

// Whether the text can go into JSON as it is; texts from the processor may be any bytes.
bool ValidUtf8(const std::string& text) {
  size_t n = 0;
  while (n < text.size()) {
    const auto c = static_cast<unsigned char>(text[n]);
    const size_t len = c < 0x80             ? 1
                       : (c & 0xE0) == 0xC0 ? 2
                       : (c & 0xF0) == 0xE0 ? 3
                       : (c & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (len == 0 || n + len > text.size() || (len == 2 && c < 0xC2) || (len == 4 && c > 0xF4))
      return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(text[n + k]) & 0xC0) != 0x80) return false;
    if (len == 3) {
      const auto c1 = static_cast<unsigned char>(text[n + 1]);
      if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return false;
    }
    if (len == 4) {
      const auto c1 = static_cast<unsigned char>(text[n + 1]);
      if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return false;
    }
    n += len;
  }
  return true;
}

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char b : bytes) {
    text += kDigits[static_cast<unsigned char>(b) >> 4];
    text += kDigits[static_cast<unsigned char>(b) & 0x0F];
  }
  return text;
}

std::optional<std::string> FromHex(const std::string& text) {
  const auto digit = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t n = 0; n < text.size(); n += 2) {
    const int hi = digit(text[n]), lo = digit(text[n + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return bytes;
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
    const ReplyMark mark = MarkReplies(ctx_, expect);
    send();
    switch (AwaitAnswers(ctx_, mark, answers)) {
      case AnswerOutcome::Answered:
        return;
      case AnswerOutcome::Refused:
        Fail("the processor refused the " + what + " (" + Describe(ctx_.replies.LastRefusal()) +
             ")");
      case AnswerOutcome::LinkLost:
        Fail("the link to the processor was lost (no answer to the " + what + ")");
      case AnswerOutcome::NoAnswer:
        Fail("the processor did not answer the " + what);
    }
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
    if (!ctx_.LinkOpen() && id.commandVersion != kRequiredCommandVersion)
      Fail("the link to the processor was lost before it answered the command version query");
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
      Fail("the link to the processor was lost while " + what + Detail(Describe(r)));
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
      Fail("the link to the processor was lost while " + what + Detail(Describe(r)));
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

// Loads the slot; when its stored setting is not `working`, writes `working` over it, so the
// processor works in that slot with that setting. Returns the setting as it went out (after the
// connected model's input-source check).
DeviceImage EndIn(Bulk& bulk, int slot, const DeviceImage& working, bool changedWhenStored,
                  const std::string& what) {
  bulk.LoadAndRead(slot, what);
  DspContext& ctx = bulk.ctx();
  if (ctx.model.Image() == working) {
    ctx.parametersChanged = changedWhenStored;
    return working;
  }
  bulk.UseImage(working, "the working setting");
  const DeviceImage sent = ctx.model.Image();
  bulk.WriteWhole("writing the working setting");
  ctx.currentMode = slot;
  // The slot still holds its stored setting: the processor has unsaved changes again.
  ctx.parametersChanged = true;
  return sent;
}

// Loads the first mode again; when its stored setting is not what the processor was working
// with, the working setting is written back, so nothing unsaved is lost.
void ReturnToFirst(Bulk& bulk, const FirstState& first) {
  EndIn(bulk, first.slot, first.working, first.changed, "returning to " + SlotName(first.slot));
}

std::string FileStamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

// After a failure: back to the first mode if the link still allows it, and the end of the
// message saying where the processor is. `rescue` saves the working setting of the start and
// returns where (or throws with the reason); it runs when the processor could not be put back
// with it, or always when `alwaysRescue`.
void EndAfterFailure(Bulk& bulk, const std::optional<FirstState>& first, BulkResult& result,
                     const std::function<std::string(const FirstState&)>& rescue,
                     bool alwaysRescue) {
  if (!first) {
    result.message += "; the processor was not changed";
    return;
  }
  DspContext& ctx = bulk.ctx();
  std::string returnFailure;
  if (!result.backInFirstSlot && ctx.LinkOpen()) {
    try {
      ReturnToFirst(bulk, *first);
      result.backInFirstSlot = true;
    } catch (const BulkFailure& f) {
      returnFailure = f.message;
    }
  }
  const std::string firstName = SlotName(first->slot);
  if (result.backInFirstSlot) {
    result.message += "; the processor is back in " + firstName + " with its working setting";
  } else {
    const int left = ClampSlot(ctx.currentMode);
    result.message += "; the processor was left in " + SlotName(left);
    if (left != first->slot) result.message += ", not in " + firstName + " where it was";
    result.message += ", and its working setting is not the one it had";
    result.message +=
        Detail(returnFailure.empty() ? std::string() : "putting it back failed: " + returnFailure);
  }
  if (!result.backInFirstSlot || alwaysRescue) {
    try {
      result.workingSavedTo = rescue(*first);
      result.message += "; the working setting it had is saved in " + result.workingSavedTo;
    } catch (const BulkFailure& f) {
      result.message += "; the working setting it had could not be saved (" + f.message + ")";
    }
  }
}

void SaveFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (const FileError e = WriteFileAtomic(path, bytes)) Fail(e.message);
}

void SaveModeImage(const DspContext& ctx, const std::string& path, const DeviceImage& image) {
  const auto bytes = BuildModeFile(ctx.identity.Get(), image);
  SaveFile(path, {bytes.begin(), bytes.end()});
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

// A whole mode file of the backup, as its image.
DeviceImage LoadModeImage(const std::string& path) {
  const std::vector<uint8_t> bytes = LoadExact(path, kModeFileSize);
  ModeFileContents contents;
  if (ParseModeFile(bytes, DefaultImage(), contents) != ModeFileStatus::Ok)
    Fail(path + ": not a mode file of command version 20");
  return contents.image;
}

void MoveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(from, to, ec);
  if (ec) Fail(to + ": cannot put in place (" + ec.message() + ")");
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

// A processor text goes into JSON as text; bytes that are not UTF-8 are kept exactly beside it.
void PutText(nlohmann::json& j, const char* key, const std::string& text) {
  if (ValidUtf8(text)) {
    j[key] = text;
    return;
  }
  // Readable with replacement characters; the bytes themselves are what compares.
  j[key] = nlohmann::json::parse(
      nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  j[std::string(key) + "Bytes"] = Hex(text);
}

// The file a manifest entry names: null or absent for none, else exactly `name`.
bool OptionalEntry(const nlohmann::json& j, const char* key, const char* name, bool& present,
                   std::string& reason) {
  present = false;
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (it->is_string() && it->get<std::string>() == name) {
    present = true;
    return true;
  }
  reason = std::string("its \"") + key + "\" entry is not " + name;
  return false;
}

}  // namespace

std::string ManifestJson(const BackupManifest& m) {
  nlohmann::json j;
  j["kind"] = kManifestKind;
  j["format"] = kManifestFormat;
  PutText(j, "model", m.model);
  PutText(j, "mcuDate", m.mcuDate);
  PutText(j, "dspDate", m.dspDate);
  j["commandVersion"] = m.commandVersion;
  j["date"] = m.date;
  j["activeMode"] = SlotName(m.activeSlot);
  j["programVersion"] = m.programVersion;
  nlohmann::json modes = nlohmann::json::array();
  for (int s : m.modeSlots) modes.push_back(BackupSlotFile(s));
  j["modes"] = modes;
  j["working"] = m.working ? nlohmann::json(kBackupWorking) : nlohmann::json();
  j["keys"] = m.keys ? nlohmann::json(kBackupKeys) : nlohmann::json();
  j["machineSettings"] =
      m.machineSettings ? nlohmann::json(kBackupMachineSettings) : nlohmann::json();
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
  // The exact bytes when the text had to be kept beside them.
  const auto exact = [&](const char* key) {
    const auto it = j.find(std::string(key) + "Bytes");
    if (it != j.end() && it->is_string())
      if (const auto bytes = FromHex(it->get<std::string>())) return *bytes;
    return str(key);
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
  m.model = exact("model");
  m.mcuDate = exact("mcuDate");
  m.dspDate = exact("dspDate");
  m.date = str("date");
  m.programVersion = str("programVersion");
  if (j.contains("commandVersion") && j["commandVersion"].is_number_integer())
    m.commandVersion = j["commandVersion"].get<int>();
  const std::string active = str("activeMode");
  m.activeSlot = active.size() == 2 && active[0] == 'M' && active[1] >= '1' && active[1] <= '4'
                     ? active[1] - '1'
                     : 0;
  const auto modes = j.find("modes");
  if (modes == j.end() || !modes->is_array() || modes->empty()) {
    reason = "its \"modes\" entry is not a list of mode files";
    return false;
  }
  for (const auto& name : *modes) {
    int slot = -1;
    for (int s = 0; s < kModeSlotCount; ++s)
      if (name.is_string() && name.get<std::string>() == BackupSlotFile(s)) slot = s;
    if (slot < 0 || std::find(m.modeSlots.begin(), m.modeSlots.end(), slot) != m.modeSlots.end()) {
      reason = "its \"modes\" entry " +
               name.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
               " is not one of M1.mode .. M4.mode, each at most once";
      return false;
    }
    m.modeSlots.push_back(slot);
  }
  if (!OptionalEntry(j, "keys", kBackupKeys, m.keys, reason) ||
      !OptionalEntry(j, "machineSettings", kBackupMachineSettings, m.machineSettings, reason) ||
      !OptionalEntry(j, "working", kBackupWorking, m.working, reason))
    return false;
  out = std::move(m);
  return true;
}

BulkResult BackupProcessor(DspContext& ctx, SyncRunner& sync, const std::string& folder,
                           const BackupOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  BulkResult result;
  QueueModeGuard queueMode(ctx);
  // working setting, four slots, keys and settings, the way back, the manifest
  Bulk bulk(ctx, sync, options.progress, 1 + kModeSlotCount + 1 + 1 + 1, options.cancel);
  std::optional<FirstState> first;
  const std::string staging = Join(folder, kBackupStaging);
  const std::string manifestPath = Join(folder, kBackupManifest);
  bool hadBackup = false;
  std::vector<std::string> staged;  // names of the whole files in the staging folder
  try {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
      Fail(folder + ": cannot make the backup folder" + Detail(ec ? ec.message() : ""));
    hadBackup = std::filesystem::exists(manifestPath);
    // What an interrupted run left is not a backup.
    std::filesystem::remove_all(staging, ec);
    if (!std::filesystem::create_directory(staging, ec))
      Fail(staging + ": cannot make the folder the backup is assembled in" +
           Detail(ec ? ec.message() : ""));

    first = Begin(bulk, "reading the working setting");
    result.firstSlot = first->slot;
    const Identity id = ctx.identity.Get();
    SaveModeImage(ctx, Join(staging, kBackupWorking), first->working);
    staged.push_back(kBackupWorking);

    BackupManifest manifest;
    manifest.working = true;
    for (int slot = 0; slot < kModeSlotCount; ++slot) {
      bulk.Step("reading " + SlotName(slot));
      bulk.LoadAndRead(slot, "reading " + SlotName(slot));
      if (const ModeFileResult r = WriteModeFile(ctx, Join(staging, BackupSlotFile(slot))); !r.Ok())
        Fail(r.message);
      staged.push_back(BackupSlotFile(slot));
      manifest.modeSlots.push_back(slot);
    }

    bulk.Step("reading the learned keys and machine settings");
    bulk.Exchange({cmd::kAskLearnedKeys}, reply::kLearnedKeys, "learned-key query (62)");
    bulk.Exchange({cmd::kAskMachineSettings}, reply::kMachineSettings,
                  "machine settings query (92)");
    const LearnedKeyTable keys = ctx.learnedKeys.Get();
    SaveFile(Join(staging, kBackupKeys), {keys.begin(), keys.end()});
    staged.push_back(kBackupKeys);
    const MachineSettingsRecord machine = ctx.machineSettings.Get().processor;
    SaveFile(Join(staging, kBackupMachineSettings), {machine.begin(), machine.end()});
    staged.push_back(kBackupMachineSettings);
    manifest.keys = manifest.machineSettings = true;

    bulk.Step("returning to " + SlotName(first->slot));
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
    // Everything is whole: the old manifest goes first, so the folder never claims a mixture of
    // two backups, then the files, then the new manifest.
    if (hadBackup && !std::filesystem::remove(manifestPath, ec))
      Fail(manifestPath + ": cannot replace" + Detail(ec ? ec.message() : ""));
    hadBackup = false;
    for (const std::string& name : staged) {
      MoveFile(Join(staging, name), Join(folder, name));
      result.files.push_back(Join(folder, name));
    }
    staged.clear();
    SaveFile(manifestPath, {json.begin(), json.end()});
    result.files.push_back(manifestPath);
    std::filesystem::remove_all(staging, ec);
    result.ok = true;
    std::vector<std::string> items = SlotNames(manifest.modeSlots);
    items.insert(items.end(), {"the working setting (" + SlotName(first->slot) + ")",
                               "the learned keys", "the machine settings"});
    result.message = "backed up " + Listing(items) + " of the " + id.modelName + " into " + folder +
                     " in " + Seconds(std::chrono::steady_clock::now() - started);
  } catch (const BulkFailure& f) {
    result.ok = false;
    result.cancelled = f.cancelled;
    result.message = f.cancelled ? "backup cancelled" : "backup failed: " + f.message;
    if (hadBackup) result.message += "; the backup " + folder + " held before is unchanged";
    const std::string stamp = FileStamp();
    EndAfterFailure(
        bulk, first, result,
        [&](const FirstState&) {
          const auto has = [&](const char* name) {
            return std::find(staged.begin(), staged.end(), name) != staged.end();
          };
          if (!has(kBackupWorking)) Fail("it was not read whole");
          // Beside a previous backup only the working setting is kept, under its own name; in
          // a folder without one, every whole file read is kept.
          if (hadBackup) {
            const std::string to = Join(folder, "working-failed-" + stamp + ".mode");
            MoveFile(Join(staging, kBackupWorking), to);
            return to;
          }
          for (const std::string& name : staged) MoveFile(Join(staging, name), Join(folder, name));
          return Join(folder, kBackupWorking);
        },
        true);
    std::error_code ec;
    std::filesystem::remove_all(staging, ec);
  }
  return result;
}

namespace {

// What a restore writes, read whole and checked from the folder before anything is sent.
struct RestorePlan {
  struct SlotFile {
    int slot;
    std::vector<uint8_t> bytes;
  };
  BackupManifest manifest;
  std::vector<SlotFile> files;
  std::optional<std::vector<uint8_t>> keys, machine;
  // The working setting comes back with the whole backup only: with some slots chosen, the
  // processor keeps its own.
  std::optional<DeviceImage> working;
};

RestorePlan ReadRestoreFolder(const std::string& folder, const RestoreOptions& options) {
  RestorePlan plan;
  std::vector<uint8_t> manifestBytes;
  const std::string manifestPath = Join(folder, kBackupManifest);
  if (const FileError e = ReadFileBytes(manifestPath, 64 * 1024, manifestBytes))
    Fail(e.message + " (not a complete backup)");
  BackupManifest& manifest = plan.manifest;
  std::string reason;
  if (!ParseManifest({manifestBytes.begin(), manifestBytes.end()}, manifest, reason))
    Fail(manifestPath + ": " + reason);
  std::vector<int> slots = options.modeSlots.empty() ? manifest.modeSlots : options.modeSlots;
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  for (int slot : slots) {
    if (slot < 0 || slot >= kModeSlotCount ||
        std::find(manifest.modeSlots.begin(), manifest.modeSlots.end(), slot) ==
            manifest.modeSlots.end())
      Fail("the backup has no " + SlotName(slot));
    const std::string path = Join(folder, BackupSlotFile(slot));
    LoadModeImage(path);
    plan.files.push_back({slot, LoadExact(path, kModeFileSize)});
  }
  if (manifest.keys) plan.keys = LoadExact(Join(folder, kBackupKeys), kLearnedKeyTableSize);
  if (manifest.machineSettings)
    plan.machine = LoadExact(Join(folder, kBackupMachineSettings), kMachineSettingsSize);
  if (manifest.working && options.modeSlots.empty())
    plan.working = LoadModeImage(Join(folder, kBackupWorking));
  return plan;
}

// What the processor holds now must be what the backup holds.
void CheckRestored(DspContext& ctx, Bulk& bulk, const RestorePlan& plan,
                   const std::vector<std::pair<int, DeviceImage>>& written) {
  for (const auto& [slot, image] : written) {
    const std::string name = SlotName(slot);
    bulk.Step("checking " + name);
    bulk.LoadAndRead(slot, "checking " + name);
    const DeviceImage back = ctx.model.Image();
    if (back != image) {
      const auto at = std::mismatch(back.begin(), back.end(), image.begin()).first - back.begin();
      Fail(name + " reads back different from the backup (first at image byte " +
           std::to_string(at) + ")");
    }
  }
  if (plan.keys) {
    bulk.Exchange({cmd::kAskLearnedKeys}, reply::kLearnedKeys, "learned-key query (62)");
    const LearnedKeyTable back = ctx.learnedKeys.Get();
    if (!std::equal(back.begin(), back.begin() + kReportedKeyBytes, plan.keys->begin()))
      Fail("the learned keys read back different from the backup");
  }
  if (plan.machine) {
    bulk.Exchange({cmd::kAskMachineSettings}, reply::kMachineSettings,
                  "machine settings query (92)");
    const MachineSettingsRecord back = ctx.machineSettings.Get().processor;
    if (!std::equal(back.begin(), back.end(), plan.machine->begin()))
      Fail("the machine settings read back different from the backup");
  }
}

// The restore's last step: the backup's working setting in its active mode, or, for chosen
// slots, back where the processor was. Returns the report's ending, saying where it is.
std::string EndRestore(DspContext& ctx, Bulk& bulk, const RestorePlan& plan,
                       const FirstState& first, const std::vector<int>& stored,
                       std::vector<std::string>& alsoWritten) {
  if (plan.working) {
    const std::string name = SlotName(plan.manifest.activeSlot);
    bulk.Step("writing the working setting into " + name);
    const DeviceImage sent =
        EndIn(bulk, plan.manifest.activeSlot, *plan.working, false, "returning to " + name);
    bulk.ReadWhole("checking the working setting");
    if (ctx.model.Image() != sent) Fail("the working setting reads back different from the backup");
    alsoWritten.push_back("the working setting (" + name + ")");
    return "; the processor is in " + name + " with the backup's working setting";
  }
  const std::string name = SlotName(first.slot);
  bulk.Step("returning to " + name);
  // A restored first mode is the processor's setting now; otherwise its unsaved changes come
  // back as they were.
  if (std::find(stored.begin(), stored.end(), first.slot) != stored.end()) {
    bulk.LoadAndRead(first.slot, "returning to " + name);
    ctx.parametersChanged = false;
    return "; the processor is back in " + name + ", which now holds the backup's setting";
  }
  ReturnToFirst(bulk, first);
  return "; the processor is back in " + name + " with its working setting";
}

}  // namespace

BulkResult RestoreProcessor(DspContext& ctx, SyncRunner& sync, const std::string& folder,
                            const RestoreOptions& options) {
  const auto started = std::chrono::steady_clock::now();
  BulkResult result;
  QueueModeGuard queueMode(ctx);
  std::optional<FirstState> first;
  std::optional<Bulk> bulk;
  std::vector<int> stored;               // slots that already hold the backup's setting
  std::vector<std::string> alsoWritten;  // keys, settings and working setting written
  try {
    // Everything is checked before anything reaches the processor.
    const RestorePlan plan = ReadRestoreFolder(folder, options);
    const BackupManifest& manifest = plan.manifest;

    // identity and working setting, a write and a read-back per slot, keys and settings, back
    const int steps = 1 + 2 * static_cast<int>(plan.files.size()) + 1 + 1;
    bulk.emplace(ctx, sync, options.progress, steps, options.cancel);
    first = Begin(*bulk, "checking the processor", [&] {
      const Identity id = ctx.identity.Get();
      if (Lower(id.modelName) != Lower(manifest.model) && !options.force)
        Fail((manifest.model.empty() ? std::string("the backup does not name its processor model")
                                     : "the backup is of a " + manifest.model) +
             ", the processor is a " + id.modelName + " (force restores it anyway)");
    });
    result.firstSlot = first->slot;

    std::vector<std::pair<int, DeviceImage>> written;
    for (const RestorePlan::SlotFile& f : plan.files) {
      const std::string name = SlotName(f.slot);
      bulk->Step("writing " + name);
      const ModeFileResult r = ApplyModeFile(ctx, f.bytes, BackupSlotFile(f.slot));
      if (!r.Ok()) Fail(r.message);
      // The image as it goes out, after the connected model's input-source check.
      written.emplace_back(f.slot, ctx.model.Image());
      bulk->WriteWhole("writing " + name);
      bulk->Acknowledged([&] { StorePendingSlot(ctx, f.slot); }, -1,
                         "store into " + name + " (03, 04)", 2);
      stored.push_back(f.slot);
      result.files.push_back(Join(folder, BackupSlotFile(f.slot)));
    }

    bulk->Step("writing the learned keys and machine settings");
    if (plan.keys) {
      LearnedKeyTable table{};
      std::copy(plan.keys->begin(), plan.keys->end(), table.begin());
      ctx.learnedKeys.Set(table);
      bulk->Acknowledged([&] { WriteLearnedKeys(ctx); }, -1, "learned-key write (63)");
      alsoWritten.emplace_back("the learned keys");
      result.files.push_back(Join(folder, kBackupKeys));
    }
    if (plan.machine) {
      MachineSettingsRecord record{};
      std::copy(plan.machine->begin(), plan.machine->end(), record.begin());
      ctx.machineSettings.Set({record, record});
      bulk->Acknowledged([&] { WriteMachineSettings(ctx); }, -1, "machine settings write (91)");
      alsoWritten.emplace_back("the machine settings");
      result.files.push_back(Join(folder, kBackupMachineSettings));
    }

    CheckRestored(ctx, *bulk, plan, written);
    const std::string ending = EndRestore(ctx, *bulk, plan, *first, stored, alsoWritten);
    result.backInFirstSlot = true;
    result.ok = true;
    std::vector<std::string> items = SlotNames(stored);
    items.insert(items.end(), alsoWritten.begin(), alsoWritten.end());
    result.message = "restored and checked " + Listing(items) + " from " + folder + " in " +
                     Seconds(std::chrono::steady_clock::now() - started) + ending;
  } catch (const BulkFailure& f) {
    result.ok = false;
    result.cancelled = f.cancelled;
    result.message = f.cancelled ? "restore cancelled" : "restore failed: " + f.message;
    if (first) {
      result.message += stored.empty() ? "; no slot was written"
                                       : "; " + Listing(SlotNames(stored)) +
                                             (stored.size() == 1 ? " was" : " were") +
                                             " already written with the backup's setting";
      if (!alsoWritten.empty()) result.message += ", and also " + Listing(alsoWritten);
    }
    if (!bulk) result.message += "; the processor was not changed";
    if (bulk) {
      const std::string stamp = FileStamp();
      EndAfterFailure(
          *bulk, first, result,
          [&](const FirstState& s) {
            const std::string to = Join(folder, "working-before-restore-" + stamp + ".mode");
            SaveModeImage(ctx, to, s.working);
            return to;
          },
          false);
    }
  }
  return result;
}

}  // namespace dsp
