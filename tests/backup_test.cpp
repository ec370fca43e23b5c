// Whole-processor backup and restore over the real TCP link to the simulator.
#include "presets/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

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
  explicit BackupRig(dspsim::SimFaults faults = {})
      : sim(dspsim::SimIdentity{}, faults),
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
  EXPECT_EQ(rig.sim.CurrentSlot(), 1);
}

TEST(Backup, RestoreOfChosenSlotsLeavesTheOthers) {
  test::ScratchDir dir;
  BackupRig rig;
  Populate(rig);
  ASSERT_TRUE(BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {}).ok);
  for (uint8_t slot = 0; slot < 4; ++slot) rig.Command({0x06, slot});
  RestoreOptions only;
  only.modeSlots = {0, 2};
  const BulkResult r = RestoreProcessor(rig.ctx, rig.sync, dir.Path().string(), only);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(rig.sim.SlotImage(0), SlotSetting(0));
  EXPECT_EQ(rig.sim.SlotImage(2), SlotSetting(2));
  EXPECT_NE(rig.sim.SlotImage(1), SlotSetting(1));
  EXPECT_NE(rig.sim.SlotImage(3), SlotSetting(3));
}

TEST(Backup, LinkLostMidwayLeavesNoManifestAndOnlyWholeFiles) {
  test::ScratchDir dir;
  // Identity (4), mode query, the working setting's read (70): the link drops in M2's read.
  dspsim::SimFaults faults;
  faults.closeAfter = 4 + 1 + 70 + 2 + 70 + 30;
  BackupRig rig(faults);
  Populate(rig);
  // A manifest of an earlier backup: the folder must not go on claiming to be whole.
  ASSERT_FALSE(WriteFileAtomic((dir / "manifest.json").string(), {'{', '}'}));

  const BulkResult r = BackupProcessor(rig.ctx, rig.sync, dir.Path().string(), {});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.message.find("the link to the processor was lost"), std::string::npos) << r.message;
  EXPECT_FALSE(std::filesystem::exists(dir / "manifest.json"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name, "M1.mode") << "a file that is not a whole backup file: " << name;
  }
  EXPECT_EQ(FileBytes(dir / "M1.mode").size(), 3578u);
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
  EXPECT_EQ(names, (std::vector<std::string>{"M1.mode", "M2.mode", "M3.mode"}));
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
  const Case cases[] = {
      {"another model",
       [&] {
         ASSERT_FALSE(WriteFileAtomic((dir / "manifest.json").string(),
                                      {otherModel.begin(), otherModel.end()}));
       },
       false, "the backup is of a QM516, the processor is a QM482"},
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
