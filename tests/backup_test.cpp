// Whole-processor backup and restore over the real TCP link to the simulator.
#include "presets/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "backup_fixtures.h"
#include "link/net_transport.h"
#include "presets/mode_file.h"
#include "protocol/param_keys.h"
#include "sim/net_server.h"
#include "sim/processor.h"
#include "test_support.h"
#include "util/file_io.h"

namespace dsp {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using test::FileBytes;
using test::SlotSetting;

struct BackupRig {
  explicit BackupRig(dspsim::SimFaults faults = {}, dspsim::SimIdentity identity = {})
      : sim(std::move(identity), faults),
        ctx(LinkTiming{}.Scaled(0.1)),
        server(sim, {.heartbeat = 20ms, .echoTimeout = 2s}) {
    EXPECT_EQ(server.Start(), 0);
    EXPECT_EQ(NetConnect(ctx, {"127.0.0.1", server.Port()}), 1);
  }
  ~BackupRig() {
    sync.Shutdown();
    NetDisconnect(ctx, false);
    ctx.SetTransport(nullptr);
    server.Stop();
  }
  // Straight into the processor, as its front panel or another console would.
  void Command(Bytes c) { sim.HandleCommand(c); }

  dspsim::SimProcessor sim;
  DspContext ctx;
  dspsim::SimNetServer server;
  SyncRunner sync{ctx};
};

const Bytes kKeys = {0x01, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
                     0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0,    0,    0,    0,
                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
const Bytes kMachine = {0x01, 0x01, 0x01, 0x20, 0x30, 0x50, 0x60,
                        0x01, 0x93, 0x00, 0x00, 0x03, 0x11, 0x14};

// Each slot gets its own setting, the keys and settings are set, and the processor is left in
// M3 with a change it has not stored.
void Populate(BackupRig& rig) {
  for (uint8_t slot = 0; slot < 4; ++slot) {
    rig.sim.SetImage(SlotSetting(slot));
    rig.Command({0x04, slot});
  }
  Bytes keys{0x63};
  keys.insert(keys.end(), kKeys.begin(), kKeys.end());
  rig.Command(keys);
  Bytes machine{0x91};
  machine.insert(machine.end(), kMachine.begin(), kMachine.end());
  rig.Command(machine);
  rig.Command({0x05, 0x02});
  rig.sim.SetImage(SlotSetting(9));
}

TEST(Backup, BackupFactoryRecallRestoreGivesBackEverySlotKeysAndSettings) {
  test::ScratchDir dir;
  BackupRig rig;
  Populate(rig);
  const auto folder = dir / "venue";

  const BulkResult saved =
      BackupProcessor(rig.ctx, rig.sync, folder.string(), {"9.9.9", {}, nullptr});
  ASSERT_TRUE(saved.ok) << saved.message;
  for (int slot = 0; slot < 4; ++slot) {
    const char* const kNames[] = {"M1.mode", "M2.mode", "M3.mode", "M4.mode"};
    const Bytes file = FileBytes(folder / kNames[slot]);
    ASSERT_EQ(file.size(), 3578u);
    // Version word 20, then "QM482", zero-filled.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 10),
              (Bytes{0x14, 0x00, 0x00, 0x00, 0x51, 0x4D, 0x34, 0x38, 0x32, 0x00}));
    const DeviceImage want = SlotSetting(static_cast<uint8_t>(slot));
    EXPECT_TRUE(std::equal(file.begin() + 60, file.end(), want.begin())) << "M" << slot + 1;
  }
  // The setting that was playing, with its change no slot holds.
  const Bytes working = FileBytes(folder / "working.mode");
  ASSERT_EQ(working.size(), 3578u);
  const DeviceImage playing = SlotSetting(9);
  EXPECT_TRUE(std::equal(working.begin() + 60, working.end(), playing.begin()));
  EXPECT_FALSE(std::filesystem::exists(folder / ".backup-in-progress"));
  // One line: what, where, how long.
  EXPECT_NE(saved.message.find("backed up M1, M2, M3, M4, the working setting (M3), the learned "
                               "keys and the machine settings of the QM482"),
            std::string::npos)
      << saved.message;
  EXPECT_NE(saved.message.find(" into " + folder.string() + " in "), std::string::npos)
      << saved.message;
  EXPECT_EQ(saved.message.back(), 's') << saved.message;
  EXPECT_EQ(FileBytes(folder / "keys.remo"), kKeys);
  EXPECT_EQ(FileBytes(folder / "machine-settings.bin"), kMachine);
  BackupManifest manifest;
  std::string reason;
  const Bytes json = FileBytes(folder / "manifest.json");
  ASSERT_TRUE(ParseManifest({json.begin(), json.end()}, manifest, reason)) << reason;
  EXPECT_EQ(manifest.model, "QM482");
  EXPECT_EQ(manifest.mcuDate, "2016-10-03");  // the simulator's factory firmware date
  EXPECT_EQ(manifest.commandVersion, 20);
  EXPECT_EQ(manifest.activeSlot, 2);
  EXPECT_EQ(manifest.programVersion, "9.9.9");
  EXPECT_EQ(manifest.modeSlots, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_TRUE(manifest.working);
  // Back in M3, with the change it had not stored.
  EXPECT_EQ(rig.sim.CurrentSlot(), 2);
  EXPECT_EQ(rig.sim.Image(), SlotSetting(9));
  EXPECT_EQ(rig.sim.SlotImage(2), SlotSetting(2));

  // A wrong factory recall of every slot, other keys and settings.
  for (uint8_t slot = 0; slot < 4; ++slot) rig.Command({0x06, slot});
  rig.Command({0x63, 0x01, 0x99});
  rig.Command({0x91, 0x00, 0x00, 0x00, 0x00, 0x00, 0x63, 0x63});
  rig.Command({0x05, 0x01});
  ASSERT_NE(rig.sim.SlotImage(0), SlotSetting(0));

  const BulkResult restored = RestoreProcessor(rig.ctx, rig.sync, folder.string(), {});
  ASSERT_TRUE(restored.ok) << restored.message;
  for (int slot = 0; slot < 4; ++slot)
    EXPECT_EQ(rig.sim.SlotImage(slot), SlotSetting(static_cast<uint8_t>(slot))) << slot + 1;
  const auto keys = rig.sim.LearnedKeys();
  EXPECT_EQ(Bytes(keys.begin(), keys.end()), kKeys);
  const auto machine = rig.sim.MachineSettings();
  EXPECT_EQ(Bytes(machine.begin(), machine.end()), kMachine);
  // As it was when backed up: in M3, playing the change M3 does not hold.
  EXPECT_EQ(rig.sim.CurrentSlot(), 2);
  EXPECT_EQ(rig.sim.Image(), SlotSetting(9));
  EXPECT_EQ(rig.sim.SlotImage(2), SlotSetting(2));
  EXPECT_NE(restored.message.find("restored and checked M1, M2, M3, M4, the learned keys, the "
                                  "machine settings and the working setting (M3) from " +
                                  folder.string() + " in "),
            std::string::npos)
      << restored.message;
}

TEST(Backup, RestoreOfChosenSlotsLeavesTheOthers) {
  test::ScratchDir dir;
  BackupRig rig;
  Populate(rig);
  ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {}).ok);
  for (uint8_t slot = 0; slot < 4; ++slot) rig.Command({0x06, slot});
  RestoreOptions only;
  only.modeSlots = {0, 2};
  // Where the processor ends: its own mode; when that mode was restored, with the restored
  // setting (not the change it was playing), otherwise with that change.
  struct Case {
    uint8_t slot;
    DeviceImage playing;
    DeviceImage ending;
  };
  const Case cases[] = {{0, SlotSetting(7), SlotSetting(0)}, {1, SlotSetting(8), SlotSetting(8)}};
  for (const Case& c : cases) {
    rig.Command({0x05, c.slot});
    rig.sim.SetImage(c.playing);
    const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), only);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(rig.sim.SlotImage(0), SlotSetting(0));
    EXPECT_EQ(rig.sim.SlotImage(2), SlotSetting(2));
    EXPECT_NE(rig.sim.SlotImage(1), SlotSetting(1));
    EXPECT_NE(rig.sim.SlotImage(3), SlotSetting(3));
    EXPECT_EQ(rig.sim.CurrentSlot(), c.slot) << "started in M" << c.slot + 1;
    EXPECT_EQ(rig.sim.Image(), c.ending) << "started in M" << c.slot + 1;
    EXPECT_NE(r.message.find("restored and checked M1, M3, the learned keys and the machine "
                             "settings from"),
              std::string::npos)
        << r.message;
  }
}

std::string SlotNames(const std::vector<int>& slots) {
  std::string text;
  for (size_t n = 0; n < slots.size(); ++n) {
    if (n > 0) text += n + 1 == slots.size() ? " and " : ", ";
    text += 'M';
    text += std::to_string(slots[n] + 1);
  }
  return text;
}

// The image of a mode file in `folder` whose name starts with `prefix`; nullopt when none.
std::optional<DeviceImage> SavedWorking(const std::filesystem::path& folder,
                                        const std::string& prefix) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
    const Bytes file = FileBytes(entry.path());
    if (file.size() != 3578u) return std::nullopt;
    DeviceImage image{};
    std::copy(file.begin() + 60, file.end(), image.begin());
    return image;
  }
  return std::nullopt;
}

// Where a failure left the processor, as the message says it: "left in Mn" / "back in Mn" must
// be the processor's slot, or nothing was changed.
void ExpectMessageSaysWhereTheProcessorIs(const BulkResult& r, const BackupRig& rig,
                                          const std::string& label) {
  const std::string left =
      "the processor was left in M" + std::to_string(rig.sim.CurrentSlot() + 1);
  const std::string back = "the processor is back in M" + std::to_string(rig.sim.CurrentSlot() + 1);
  EXPECT_TRUE(r.message.find(left) != std::string::npos ||
              r.message.find(back) != std::string::npos ||
              r.message.find("the processor was not changed") != std::string::npos)
      << label << ": " << r.message;
}

// The link is lost (or the processor falls silent, or drops replies) at each stage of a backup
// into a folder holding a good one: the old backup survives byte for byte, the setting that was
// playing is in the processor or in the folder, and the message says where the processor is.
TEST(Backup, ABackupFailingAnywhereKeepsThePreviousBackupAndTheWorkingSetting) {
  // Identity 4, mode query 1, the working setting's read 71, each slot 72 (load and read), keys
  // and settings 2, the way back 72 and the working setting written back 64.
  struct Case {
    const char* name;
    int closeAfter, silentAfter, dropEvery;
  };
  const Case cases[] = {
      {"identity", 3, 0, 0},
      {"working setting read", 40, 0, 0},
      {"first mode load's read", 4 + 1 + 71 + 35, 0, 0},
      {"second mode's read", 150, 0, 0},
      {"fourth mode's read", 4 + 1 + 71 + 3 * 72 + 40, 0, 0},
      {"keys", 4 + 1 + 71 + 4 * 72 + 1, 0, 0},
      {"writing the working setting back", 4 + 1 + 71 + 4 * 72 + 2 + 72 + 30, 0, 0},
      {"silent in the third mode", 0, 4 + 1 + 71 + 2 * 72 + 20, 0},
      {"every 50th reply lost", 0, 0, 50},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    BackupRig rig;
    Populate(rig);
    const auto folder = dir / "venue";
    ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, folder.string(), {}).ok) << c.name;
    std::map<std::string, Bytes> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      before[entry.path().filename().string()] = FileBytes(entry.path());
    // Another change is playing in M3 now.
    rig.sim.SetImage(SlotSetting(10));
    const auto base = static_cast<int>(rig.sim.ReceivedCount());
    dspsim::SimFaults faults;
    faults.closeAfter = c.closeAfter ? base + c.closeAfter : 0;
    faults.silentAfter = c.silentAfter ? base + c.silentAfter : 0;
    faults.dropEvery = c.dropEvery;
    rig.sim.SetFaults(faults);

    const BulkResult r = BackupProcessor(rig.ctx, rig.sync, folder.string(), {});
    EXPECT_FALSE(r.ok) << c.name;
    for (const auto& [name, bytes] : before)
      EXPECT_EQ(FileBytes(folder / name), bytes) << c.name << ": " << name << " changed";
    EXPECT_FALSE(std::filesystem::exists(folder / ".backup-in-progress")) << c.name;
    EXPECT_NE(r.message.find("the backup " + folder.string() + " held before is unchanged"),
              std::string::npos)
        << c.name << ": " << r.message;
    const bool playing = rig.sim.CurrentSlot() == 2 && rig.sim.Image() == SlotSetting(10);
    const auto saved = SavedWorking(folder, "working-failed-");
    EXPECT_TRUE(playing || saved == SlotSetting(10)) << c.name << ": the working setting is lost";
    if (saved) {
      EXPECT_EQ(*saved, SlotSetting(10)) << c.name;
      EXPECT_NE(r.message.find("the working setting it had is saved in " + folder.string() +
                               "/working-failed-"),
                std::string::npos)
          << c.name << ": " << r.message;
    }
    ExpectMessageSaysWhereTheProcessorIs(r, rig, c.name);
  }
}

// The same without a previous backup: the whole files read and the working setting are kept in
// the folder, never a manifest.
TEST(Backup, AFailedFirstBackupKeepsItsWholeFilesAndTheWorkingSettingInTheFolder) {
  test::ScratchDir dir;
  dspsim::SimFaults faults;
  faults.closeAfter = 4 + 1 + 71 + 35;  // the link drops in M1's read, the processor left in M1
  BackupRig rig;
  Populate(rig);
  faults.closeAfter += static_cast<int>(rig.sim.ReceivedCount());
  rig.sim.SetFaults(faults);

  const BulkResult r = BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {});
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(std::filesystem::exists(dir / "manifest.json"));
  EXPECT_EQ(SavedWorking(dir.Path(), "working.mode"), SlotSetting(9));
  EXPECT_NE(r.message.find("the processor was left in M1, not in M3 where it was"),
            std::string::npos)
      << r.message;
  EXPECT_NE(r.message.find("saved in " + (dir / "working.mode").string()), std::string::npos)
      << r.message;
  EXPECT_EQ(r.message.find("()"), std::string::npos) << r.message;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name, "working.mode") << "a file that is not a whole backup file: " << name;
  }
}

// The link is lost at each stage of a restore: the message names exactly the slots that hold
// the backup now and where the processor is, and the working setting it had is in the processor
// or beside the backup.
TEST(Backup, ARestoreFailingAnywhereNamesTheSlotsWrittenAndKeepsTheWorkingSetting) {
  // Identity 4, mode query 1, working read 71; per slot a write 64 and the store 2; keys and
  // settings 2; per slot a check 72; keys and settings queried 2; the working setting: load and
  // read 72, write 64, read back 71.
  const int written = 4 + 1 + 71, stored = written + 4 * 66 + 2, checked = stored + 4 * 72 + 2;
  struct Case {
    const char* name;
    int closeAfter, silentAfter;
  };
  const Case cases[] = {
      {"identity", 2, 0},
      {"working read", 40, 0},
      {"writing M1", written + 30, 0},
      {"writing M3", written + 2 * 66 + 30, 0},
      {"checking M2", stored + 72 + 30, 0},
      {"writing the working setting", checked + 72 + 30, 0},
      {"reading the working setting back", checked + 72 + 64 + 30, 0},
      {"silent while writing M2", 0, written + 66 + 20},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    BackupRig rig;
    Populate(rig);
    ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {}).ok) << c.name;
    for (uint8_t slot = 0; slot < 4; ++slot) rig.Command({0x06, slot});
    rig.Command({0x05, 0x01});
    rig.sim.SetImage(SlotSetting(11));
    const auto base = static_cast<int>(rig.sim.ReceivedCount());
    dspsim::SimFaults faults;
    faults.closeAfter = c.closeAfter ? base + c.closeAfter : 0;
    faults.silentAfter = c.silentAfter ? base + c.silentAfter : 0;
    rig.sim.SetFaults(faults);

    const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), {});
    EXPECT_FALSE(r.ok) << c.name;
    std::vector<int> restored;
    for (int slot = 0; slot < 4; ++slot)
      if (rig.sim.SlotImage(slot) == SlotSetting(static_cast<uint8_t>(slot)))
        restored.push_back(slot);
    const std::string slots =
        restored.empty()
            ? "no slot was written"
            : SlotNames(restored) + (restored.size() == 1 ? " was" : " were") + " already written";
    const bool begun = r.message.find("the processor was not changed") == std::string::npos;
    if (begun) {
      EXPECT_NE(r.message.find(slots), std::string::npos) << c.name << ": " << r.message;
    }
    const bool playing = rig.sim.CurrentSlot() == 1 && rig.sim.Image() == SlotSetting(11);
    const auto saved = SavedWorking(dir.Path(), "working-before-restore-");
    EXPECT_TRUE(playing || saved == SlotSetting(11)) << c.name << ": the working setting is lost";
    if (saved) {
      EXPECT_NE(r.message.find("saved in " + dir.Path().string() + "/working-before-restore-"),
                std::string::npos)
          << c.name << ": " << r.message;
    }
    ExpectMessageSaysWhereTheProcessorIs(r, rig, c.name);
    EXPECT_EQ(r.message.find("()"), std::string::npos) << c.name << ": " << r.message;
  }
}

TEST(Backup, CancelledRestoreNamesTheSlotsWrittenAndPutsTheWorkingSettingBack) {
  test::ScratchDir dir;
  BackupRig rig;
  Populate(rig);
  ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {}).ok);
  for (uint8_t slot = 0; slot < 4; ++slot) rig.Command({0x06, slot});
  rig.Command({0x05, 0x01});
  rig.sim.SetImage(SlotSetting(11));
  std::atomic<bool> cancel{false};
  RestoreOptions options;
  // Ctrl+C while M2 is being written: M2 is finished, M3 is never started.
  options.progress = [&cancel](const BulkProgress& p) {
    if (p.label == "writing M2") cancel = true;
  };
  options.cancel = &cancel;
  const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), options);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.cancelled);
  EXPECT_NE(r.message.find("restore cancelled; M1 and M2 were already written"), std::string::npos)
      << r.message;
  EXPECT_NE(r.message.find("the processor is back in M2 with its working setting"),
            std::string::npos)
      << r.message;
  EXPECT_EQ(rig.sim.SlotImage(1), SlotSetting(1));
  EXPECT_NE(rig.sim.SlotImage(2), SlotSetting(2));
  EXPECT_EQ(rig.sim.CurrentSlot(), 1);
  EXPECT_EQ(rig.sim.Image(), SlotSetting(11));
}

// A model name that is not UTF-8 is kept exactly, so the same processor takes its backup back.
TEST(Backup, AModelNameThatIsNotUtf8ComparesExactly) {
  test::ScratchDir dir;
  dspsim::SimIdentity odd;
  odd.model =
      "QM\xff\x80"
      "482";
  BackupRig rig({}, odd);
  Populate(rig);
  ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {}).ok);
  const Bytes json = FileBytes(dir / "manifest.json");
  BackupManifest manifest;
  std::string reason;
  ASSERT_TRUE(ParseManifest({json.begin(), json.end()}, manifest, reason)) << reason;
  EXPECT_EQ(manifest.model, odd.model);
  const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), {});
  EXPECT_TRUE(r.ok) << r.message;
}

TEST(Backup, CancelStopsBetweenTransfersWritesNoManifestAndReturnsToTheFirstMode) {
  test::ScratchDir dir;
  BackupRig rig;
  Populate(rig);
  std::atomic<bool> cancel{false};
  BackupOptions options;
  // The user presses Cancel while M3 is being read: M3 is finished, M4 is never started.
  options.progress = [&cancel](const BulkProgress& p) {
    if (p.label == "reading M3") cancel = true;
  };
  options.cancel = &cancel;

  const BulkResult r = BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), options);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.cancelled);
  EXPECT_TRUE(r.backInFirstSlot) << r.message;
  EXPECT_FALSE(std::filesystem::exists(dir / "manifest.json"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"M1.mode", "M2.mode", "M3.mode", "working.mode"}));
  EXPECT_EQ(FileBytes(dir / "M3.mode").size(), 3578u);
  // Back in M3 with the change it had not stored.
  EXPECT_EQ(rig.sim.CurrentSlot(), 2);
  EXPECT_EQ(rig.sim.Image(), SlotSetting(9));
}

TEST(Backup, RestoreRefusesWhatItCannotRestoreWhole) {
  test::ScratchDir dir;
  BackupRig rig;
  Populate(rig);
  ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {}).ok);
  const Bytes json = FileBytes(dir / "manifest.json");
  std::string text(json.begin(), json.end());
  const Bytes m2 = FileBytes(dir / "M2.mode");

  struct Case {
    const char* name;
    std::function<void()> spoil;
    bool force;
    const char* message;
  };
  const std::string otherModel = [&] {
    std::string t = text;
    t.replace(t.find("QM482"), 5, "QM516");
    return t;
  }();
  const auto manifestWith = [&](const char* key, const nlohmann::json& value) {
    return [&json, &dir, key, value] {
      nlohmann::json j = nlohmann::json::parse(json.begin(), json.end());
      j[key] = value;
      const std::string t = j.dump();
      ASSERT_FALSE(WriteFileAtomic((dir / "manifest.json").string(), {t.begin(), t.end()}));
    };
  };
  const Case cases[] = {
      {"no modes", manifestWith("modes", nlohmann::json::array()), false, "\"modes\" entry"},
      {"modes not a list", manifestWith("modes", "M1.mode"), false, "\"modes\" entry"},
      {"a mode outside the folder", manifestWith("modes", {"M1.mode", "/etc/passwd"}), false,
       "\"/etc/passwd\" is not one of M1.mode .. M4.mode"},
      {"a mode twice", manifestWith("modes", {"M1.mode", "M1.mode"}), false, "each at most once"},
      {"keys elsewhere", manifestWith("keys", "../keys.remo"), false, "\"keys\" entry"},
      {"another working file", manifestWith("working", "/etc/passwd"), false, "\"working\" entry"},
      {"another model",
       [&] {
         ASSERT_FALSE(WriteFileAtomic((dir / "manifest.json").string(),
                                      {otherModel.begin(), otherModel.end()}));
       },
       false, "the backup is of a QM516, the processor is a QM482"},
      {"no model", manifestWith("model", ""), false,
       "the backup does not name its processor model, the processor is a QM482"},
      {"short mode file",
       [&] {
         ASSERT_FALSE(WriteFileAtomic((dir / "manifest.json").string(), json));
         ASSERT_FALSE(WriteFileAtomic((dir / "M2.mode").string(), Bytes(m2.begin(), m2.end() - 1)));
       },
       false, "M2.mode: 3577 bytes, a whole file has 3578"},
      {"no manifest",
       [&] {
         ASSERT_FALSE(WriteFileAtomic((dir / "M2.mode").string(), m2));
         std::filesystem::remove(dir / "manifest.json");
       },
       false, "not a complete backup"},
  };
  for (const Case& c : cases) {
    c.spoil();
    const uint64_t writesBefore = rig.sim.CountOf(0x31) + rig.sim.CountOf(0x63);
    RestoreOptions options;
    options.force = c.force;
    const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), options);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
    EXPECT_EQ(rig.sim.CountOf(0x31) + rig.sim.CountOf(0x63), writesBefore) << c.name;
  }

  // Forced, another model's backup goes in.
  ASSERT_FALSE(
      WriteFileAtomic((dir / "manifest.json").string(), {otherModel.begin(), otherModel.end()}));
  for (uint8_t slot = 0; slot < 4; ++slot) rig.Command({0x06, slot});
  RestoreOptions forced;
  forced.force = true;
  const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), forced);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(rig.sim.SlotImage(3), SlotSetting(3));
}

TEST(Backup, RefusedWritesEndTheRestoreInTheFirstMode) {
  test::ScratchDir dir;
  BackupRig rig;
  Populate(rig);
  ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {}).ok);
  rig.Command({0x05, 0x03});
  dspsim::SimFaults refusing;
  refusing.errorReply = 0x21;
  rig.sim.SetFaults(refusing);
  const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), {});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("error 0x21 on command 31 00"), std::string::npos) << r.message;
  EXPECT_TRUE(r.backInFirstSlot);
  EXPECT_EQ(r.firstSlot, 3);
  EXPECT_EQ(rig.sim.CurrentSlot(), 3);
}

}  // namespace
}  // namespace dsp
