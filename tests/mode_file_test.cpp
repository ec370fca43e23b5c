/*
 * Tests reading and writing mode files and remote key files in temporary folders. A mode file is a
 * 60-byte identity block, starting with a little-endian version word, followed by the device
 * image. Reading judges the version and size before it changes anything, replaces only the image
 * bytes the file holds, and leaves the connected identity alone. Saves are run in a forked child
 * with a file size limit to show that a full disk leaves the old file intact. Remote key files
 * carry the 30-byte learned key table, and a short file fills only what it holds.
 */
#include "presets/mode_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "protocol/write_path.h"
#include "remote/remote_file.h"
#include "test_support.h"
#include "util/file_io.h"

namespace dsp {
namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  // mkdtemp replaces the XXXXXX in place in t's buffer and creates the folder, so each TempDir
  // gets its own empty folder. The destructor removes that folder and everything in it.
  TempDir() {
    std::string t = (fs::temp_directory_path() / "modefile.XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<uint8_t> Slurp(const std::string& path) {
  std::vector<uint8_t> bytes;
  // A true return from ReadFileBytes counts as a failure here, and 1 << 20 bytes is passed as the
  // read cap.
  EXPECT_FALSE(ReadFileBytes(path, 1 << 20, bytes)) << path;
  return bytes;
}

void Spit(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The unnamed stream closes at the end of the statement, so the bytes are on disk before the
  // next read.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void Connect(DspContext& ctx, const std::string& model, int version = 20) {
  Identity id;
  id.modelName = model;
  id.commandVersion = version;
  ctx.identity.Set(id);
}

size_t SourceByte() {
  const ImageRecordSpec* r = FindImageRecord({4, 23});
  // The last byte of the {4, 23} record. Its word is big-endian, so this byte holds a small source
  // number such as the default 11.
  return size_t{r->offset} + r->Size() - 1;
}

// A file of `size` bytes with version word 20 and image bytes that differ from the defaults.
std::vector<uint8_t> ModeFileBytes(size_t size, uint8_t fill = 0x5A, uint32_t version = 20) {
  std::vector<uint8_t> b(size, fill);
  // The version is stored little-endian, so 20 becomes 14 00 00 00. The rest of the identity block
  // is zeroed, and only the image part keeps the fill, so the image differs from the defaults.
  for (size_t n = 0; n < 4 && n < size; ++n) b[n] = static_cast<uint8_t>(version >> (8 * n));
  for (size_t n = 4; n < std::min<size_t>(size, kModeHeaderSize); ++n) b[n] = 0;
  return b;
}

TEST(ModeFile, WritesIdentityBlockThenImageWithCurrentFilterMemory) {
  TempDir dir;
  DspContext ctx;
  Connect(ctx, "QM482");
  const uint8_t band[] = {0x00, 0x96, 0x03, 0xE8, 0x05, 0x86, 0x04};
  ctx.model.WriteFilter(7, band);  // an edited band not yet in the image
  DeviceImage fromProcessor = ctx.model.Image();
  fromProcessor[1420] = 0xAB;  // a byte the console never keeps in its working copy
  ctx.model.SetImage(fromProcessor);

  // The file must carry the model's current filter memory, including the band just written at 7,
  // along with bytes such as 1420 that came only from the processor's image.
  const auto result = WriteModeFile(ctx, dir / "a.mode");
  ASSERT_TRUE(result.Ok()) << result.message;
  const auto file = Slurp(dir / "a.mode");
  // 60 identity bytes plus the image.
  ASSERT_EQ(file.size(), 3578u);
  // Version 20 as 14 00 00 00, then the model name with its terminating zero starting at byte 4.
  const std::vector<uint8_t> head = {0x14, 0, 0, 0, 'Q', 'M', '4', '8', '2', 0};
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 10), head);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[36])), "2016-10-03");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[47])), "2016-11-30");
  EXPECT_EQ(file[58], 0);
  EXPECT_EQ(file[59], 0);
  const DeviceImage image = ctx.model.Image();
  EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + 60));
  EXPECT_TRUE(std::equal(std::begin(band), std::end(band), file.begin() + 60 + 7));
  EXPECT_EQ(file[60 + 1420], 0xAB);
}

TEST(ModeFile, LongIdentityTextsKeepTheirTerminatingZero) {
  Identity id;
  id.modelName = std::string(40, 'M');
  id.mcuDate = "2016-10-03-extra";
  // The name field spans bytes 4–35 and the next text starts at 36. A 40-character name keeps 31
  // characters and a zero. The 16-character text keeps 10 characters and puts a zero at 46.
  const auto file = BuildModeFile(id, DefaultImage());
  EXPECT_EQ(file[4 + 30], 'M');
  EXPECT_EQ(file[4 + 31], 0);
  EXPECT_EQ(file[36 + 10], 0);
}

TEST(ModeFile, RoundTripReplacesImageAndModelButNeverIdentity) {
  TempDir dir;
  DspContext a;
  Connect(a, "QM482");
  SetParameter(a, 1, 14, 73);  // mic.master.volume
  ASSERT_TRUE(WriteModeFile(a, dir / "m.mode").Ok());

  DspContext b;
  Connect(b, "Other", 20);
  // b is connected with a different model name. Reading must take the image and rebuild the model
  // values (73 at {1, 14}), while b's identity stays as connected.
  const auto result = ReadModeFile(b, dir / "m.mode");
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_EQ(result.imageBytes, size_t{kImageSize});
  EXPECT_EQ(b.model.Image(), a.model.Image());
  EXPECT_EQ(b.model.ModelInt({1, 14}), 73);
  EXPECT_EQ(b.identity.Get().modelName, "Other");
}

TEST(ModeFile, FileNeverConnectedCarriesVersion17AndIsRefused) {
  TempDir dir;
  DspContext fresh;
  // A context that was never connected writes version 17. Reading that file is refused without
  // changing the image or the model.
  ASSERT_TRUE(WriteModeFile(fresh, dir / "x.mode").Ok());
  EXPECT_EQ(Slurp(dir / "x.mode")[0], 17);

  DspContext ctx;
  Connect(ctx, "QM482");
  SetParameter(ctx, 1, 14, 11);
  const DeviceImage before = ctx.model.Image();
  const auto result = ReadModeFile(ctx, dir / "x.mode");
  EXPECT_EQ(result.status, ModeFileStatus::WrongVersion);
  EXPECT_EQ(result.version, 17u);
  EXPECT_EQ(ctx.model.Image(), before);
  EXPECT_EQ(ctx.model.ModelInt({1, 14}), 11);
}

TEST(ModeFile, InputSourceFollowsTheConnectedModel) {
  struct Case {
    const char* model;
    uint8_t source, expect;
  };
  const Case cases[] = {
      {"QM482", 4, 0},   {"qm482", 4, 0},  {"PV482MC", 4, 4},  {"PV482MB", 4, 3},
      {"QM516", 0, 11},  {"QM516", 8, 8},  {"HB4.3MB", 3, 0},  {"KX07", 13, 13},
      {"Unknown", 9, 9}, {"QM4820", 4, 4}, {"LT680MB", 7, 11}, {"Z2470", 6, 11},
  };
  TempDir dir;
  // The source byte is rewritten according to the connected model's name. The lower-case spelling
  // maps like the upper-case one, while a name with an extra trailing digit and an unknown name
  // both keep the byte. The model reading of {4, 23} follows the rewritten byte.
  for (const Case& c : cases) {
    DeviceImage image = DefaultImage();
    image[SourceByte()] = c.source;
    Spit(dir / "s.mode", [&] {
      Identity id;
      id.commandVersion = 20;
      const auto f = BuildModeFile(id, image);
      return std::vector<uint8_t>(f.begin(), f.end());
    }());
    DspContext ctx;
    Connect(ctx, c.model);
    ASSERT_TRUE(ReadModeFile(ctx, dir / "s.mode").Ok());
    EXPECT_EQ(ctx.model.Image()[SourceByte()], c.expect) << c.model << " " << int{c.source};
    EXPECT_EQ(ctx.model.ModelInt({4, 23}), c.expect) << c.model;
  }
}

TEST(ModeFile, ShortFileReplacesOnlyWhatItHoldsAndLongFileIgnoresTheTail) {
  TempDir dir;
  {
    DspContext ctx;
    const DeviceImage before = ctx.model.Image();
    // 160 bytes leave 100 image bytes after the identity block. Those replace image bytes 0–99,
    // and the rest of the image keeps its previous values.
    Spit(dir / "short.mode", ModeFileBytes(60 + 100));
    const auto result = ReadModeFile(ctx, dir / "short.mode");
    ASSERT_TRUE(result.Ok()) << result.message;
    EXPECT_EQ(result.imageBytes, 100u);
    const DeviceImage after = ctx.model.Image();
    EXPECT_TRUE(
        std::all_of(after.begin(), after.begin() + 100, [](uint8_t b) { return b == 0x5A; }));
    EXPECT_TRUE(std::equal(after.begin() + 100, after.end(), before.begin() + 100));
  }
  {
    DspContext ctx;
    auto bytes = ModeFileBytes(kModeFileSize);
    // Bytes past kModeFileSize are ignored, so the whole image comes from the 0x5A fill.
    bytes.insert(bytes.end(), 500, 0xEE);
    Spit(dir / "long.mode", bytes);
    const auto result = ReadModeFile(ctx, dir / "long.mode");
    ASSERT_TRUE(result.Ok()) << result.message;
    const DeviceImage after = ctx.model.Image();
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t b) { return b == 0x5A; }));
  }
}

TEST(ModeFile, BadFilesAreRefusedWithTheImageUnchanged) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    ModeFileStatus expect;
  };
  // Version 21 with only the identity block gives WrongVersion rather than Truncated, so the
  // version is judged before the length. Words 0, 256 and a big-endian 20 give NotModeFile, while
  // 17, 21 and 255 give WrongVersion.
  const Case cases[] = {
      {"empty", {}, ModeFileStatus::NotModeFile},
      {"three bytes", {20, 0, 0}, ModeFileStatus::Truncated},  // zero-filled: reads as 20
      {"one byte", {17}, ModeFileStatus::NotModeFile},         // no identity block to speak of
      {"version word only", ModeFileBytes(4), ModeFileStatus::Truncated},
      {"identity block only", ModeFileBytes(60), ModeFileStatus::Truncated},
      {"version 17", ModeFileBytes(kModeFileSize, 0x5A, 17), ModeFileStatus::WrongVersion},
      {"version 21, identity block only", ModeFileBytes(60, 0x00, 21),
       ModeFileStatus::WrongVersion},
      {"version 255", ModeFileBytes(kModeFileSize, 0x5A, 0xFF), ModeFileStatus::WrongVersion},
      {"version 256", ModeFileBytes(kModeFileSize, 0x5A, 0x100), ModeFileStatus::NotModeFile},
      {"version 0", ModeFileBytes(kModeFileSize, 0x5A, 0), ModeFileStatus::NotModeFile},
      {"big-endian 20", ModeFileBytes(kModeFileSize, 0x5A, 0x14000000),
       ModeFileStatus::NotModeFile},
      // A picture: 89 50 4E 47 0D 0A 1A 0A ...
      {"PNG",
       {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D},
       ModeFileStatus::NotModeFile},
      {"huge", ModeFileBytes(kModeFileMaxSize + 1), ModeFileStatus::TooLarge},
  };
  // Each case first sets {1, 14} to 42, so a partial read would show both in the image and in that
  // model value.
  for (const Case& c : cases) {
    DspContext ctx;
    Connect(ctx, "QM482");
    SetParameter(ctx, 1, 14, 42);
    const DeviceImage before = ctx.model.Image();
    Spit(dir / "bad.mode", c.bytes);
    const auto result = ReadModeFile(ctx, dir / "bad.mode");
    EXPECT_EQ(result.status, c.expect) << c.name;
    EXPECT_FALSE(result.message.empty()) << c.name;
    EXPECT_EQ(ctx.model.Image(), before) << c.name;
    EXPECT_EQ(ctx.model.ModelInt({1, 14}), 42) << c.name;
  }
  DspContext ctx;
  const DeviceImage before = ctx.model.Image();
  // A missing file and a folder must both fail to open, with errno set and the path named in the
  // message.
  for (const std::string& path : {dir / "missing.mode", dir.path().string()}) {
    const auto result = ReadModeFile(ctx, path);
    EXPECT_EQ(result.status, ModeFileStatus::CannotOpen) << path;
    EXPECT_NE(result.errnoValue, 0) << path;
    EXPECT_NE(result.message.find(path), std::string::npos);
  }
  EXPECT_EQ(ctx.model.Image(), before);
}

// Runs a save in a child whose file size limit stops every write after `limit` bytes, as a full
// disk would. Returns the child's result status.
int SaveWithFileSizeLimit(const std::function<bool()>& save, rlim_t limit) {
  // In the child, a write past RLIMIT_FSIZE fails with EFBIG, and _exit ends the child without
  // running atexit handlers or static destructors. The parent reads the child's exit code, and 100
  // stands for a child ended by a signal.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of killing the child
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    ::_exit(save() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ModeFile, FailedSaveLeavesThePreviousFileByteIdentical) {
  TempDir dir;
  const std::vector<uint8_t> old = ModeFileBytes(kModeFileSize, 0x33);
  Spit(dir / "keep.mode", old);

  DspContext ctx;
  Connect(ctx, "QM482");
  // Disk full in the middle of the file.
  EXPECT_EQ(SaveWithFileSizeLimit(
                [&] {
                  // The lambda returns false only for the expected outcome, CannotWrite with errno
                  // set. So exit code 1 proves that outcome, and 0 stands for any other.
                  const auto r = WriteModeFile(ctx, dir / "keep.mode");
                  return r.Ok() || r.status != ModeFileStatus::CannotWrite || r.errnoValue == 0;
                },
                1000),
            1);
  // The previous file is still there byte for byte, so the failed save never wrote into the target
  // itself.
  EXPECT_EQ(Slurp(dir / "keep.mode"), old);
  // The half-written temporary file is gone as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);

  // A folder that does not exist, and a target that is a folder.
  EXPECT_EQ(WriteModeFile(ctx, dir / "gone/x.mode").status, ModeFileStatus::CannotWrite);
  // A folder named like a mode file must make the save fail and must still exist afterwards.
  fs::create_directory(dir / "folder.mode");
  const auto r = WriteModeFile(ctx, dir / "folder.mode");
  EXPECT_EQ(r.status, ModeFileStatus::CannotWrite);
  EXPECT_TRUE(fs::is_directory(dir / "folder.mode"));
  // The notice text embeds the given errno value and the given path, not the path of the failed
  // save.
  EXPECT_EQ(CannotWriteNotice(r.errnoValue, "/p/x.mode").text,
            "Errcode=" + std::to_string(r.errnoValue) +
                ",Can't write to file:\n/p/x.mode\nProbaby it is write protected.");
}

TEST(RemoteFile, ThirtyBytesOutShortFilesFillWhatTheyHold) {
  TempDir dir;
  DspContext ctx;
  LearnedKeyTable keys{};
  // 0xA0 + n gives each of the 30 bytes its own value, so a misplaced byte shows up.
  for (int n = 0; n < kLearnedKeyTableSize; ++n) keys[n] = static_cast<uint8_t>(0xA0 + n);
  ctx.learnedKeys.Set(keys);
  ASSERT_TRUE(WriteRemoteFile(ctx, dir / "k.remo").ok);
  EXPECT_EQ(Slurp(dir / "k.remo"), std::vector<uint8_t>(keys.begin(), keys.end()));

  struct Case {
    std::vector<uint8_t> bytes;
    size_t used;
  };
  // Three bytes fill three entries, an empty file fills none, and a 40-byte file fills only the 30
  // the table holds. The remaining entries keep their earlier values.
  const Case cases[] = {{{1, 2, 3}, 3}, {{}, 0}, {std::vector<uint8_t>(40, 7), 30}};
  for (const Case& c : cases) {
    DspContext other;
    other.learnedKeys.Set(keys);
    Spit(dir / "in.remo", c.bytes);
    const auto result = ReadRemoteFile(other, dir / "in.remo");
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.bytes, c.used);
    LearnedKeyTable expect = keys;
    std::copy_n(c.bytes.begin(), c.used, expect.begin());
    EXPECT_EQ(other.learnedKeys.Get(), expect);
  }

  DspContext other;
  other.learnedKeys.Set(keys);
  Spit(dir / "huge.remo", std::vector<uint8_t>(kRemoteFileMaxSize + 1, 9));
  // A missing file and one larger than kRemoteFileMaxSize both fail and leave the table as it was.
  for (const std::string& path : {dir / "missing.remo", dir / "huge.remo"}) {
    EXPECT_FALSE(ReadRemoteFile(other, path).ok) << path;
    EXPECT_EQ(other.learnedKeys.Get(), keys);
  }

  const std::vector<uint8_t> old(30, 0x44);
  Spit(dir / "keep.remo", old);
  // A 10-byte limit makes the 30-byte save fail partway through, and the old file must come
  // through unchanged.
  EXPECT_EQ(SaveWithFileSizeLimit([&] { return WriteRemoteFile(ctx, dir / "keep.remo").ok; }, 10),
            1);
  EXPECT_EQ(Slurp(dir / "keep.remo"), old);
}

TEST(RemoteFile, ChosenNameTakesTheRemoExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"keys.txt", "keys.remo"},       {"keys", "keys.remo"},
      {"/a.b/keys", "/a.b/keys.remo"}, {"dir/keys.remo", "dir/keys.remo"},
      {"k.tar.gz", "k.tar.remo"},
  };
  // Only the last extension of the final path part is replaced: "k.tar.gz" becomes "k.tar.remo".
  // The dot in "/a.b" is left alone because it sits in a folder name.
  for (auto [in, out] : cases) EXPECT_EQ(RemoteFileName(in), out) << in;
}

TEST(RemoteFile, WriteLearnedKeysSendsCommand63WithTheTable) {
  DspContext ctx;
  auto link = std::make_shared<test::RecordingTransport>(LinkKind::Usb);
  ctx.SetTransport(link);
  LearnedKeyTable keys{};
  keys[0] = 0x12;
  keys[29] = 0xFE;
  ctx.learnedKeys.Set(keys);
  WriteLearnedKeys(ctx);
  ASSERT_EQ(link->Sent().size(), 1u);
  // One message: the command byte shown as 63, then all 30 table bytes in hex (0x12 first, 28
  // zeros, 0xFE last).
  std::string expect = "63 12";
  for (int n = 0; n < 28; ++n) expect += " 00";
  EXPECT_EQ(link->Sent()[0], expect + " FE");
}

}  // namespace
}  // namespace dsp
