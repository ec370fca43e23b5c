// Reading preset and key files, and saving them crash-safe, when the path is not a plain file:
// symbolic links, folders, FIFOs, leftovers of an interrupted save.
#include "util/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

namespace dsp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Creates a fresh folder under the system temp path with mkdtemp, which fills in the XXXXXX in
// place. On destruction it removes the folder with everything in it, so each test starts and ends
// with nothing left over.
struct TempDir {
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "dsp-file-io-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path operator/(const std::string& name) const { return path / name; }
  // Sorted, because directory_iterator order is unspecified, so tests can compare whole listings.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path path;
};

// Binary streams move the bytes with no newline translation, so what is written is what is read
// back.
void Spit(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(FileIo, ReadRefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  fs::create_directory(dir / "folder.mode");
  ASSERT_EQ(::mkfifo((dir / "fifo.mode").c_str(), 0600), 0);
  // 101 and 100 bytes straddle the 100-byte limit given to ReadFileBytes; a file of exactly the
  // limit is accepted.
  Spit(dir / "big.mode", std::string(101, 'x'));
  Spit(dir / "ok.mode", std::string(100, 'x'));
  struct Case {
    const char* name;
    FileProblem problem;
    const char* reason;
  };
  const Case cases[] = {
      {"folder.mode", FileProblem::NotRegular, "is a folder"},
      {"fifo.mode", FileProblem::NotRegular, "is a FIFO, not a regular file"},
      {"big.mode", FileProblem::TooLarge, "file too large (more than 100 bytes)"},
      {"gone.mode", FileProblem::System, "No such file or directory"},
      {"ok.mode", FileProblem::None, ""},
  };
  for (const Case& c : cases) {
    const std::string path = (dir / c.name).string();
    // A read that blocks (a FIFO without a writer) is let go by opening the other end.
    auto read = std::async(std::launch::async, [&] {
      std::vector<uint8_t> bytes;
      return ReadFileBytes(path, 100, bytes);
    });
    if (read.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << c.name << ": the read blocked";
      // O_NONBLOCK keeps this open from waiting itself; closing it at once gives the waiting
      // reader end of file, so get() can return.
      const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    // get() also rethrows anything the read threw.
    const FileError e = read.get();
    EXPECT_EQ(e.problem, c.problem) << c.name;
    EXPECT_EQ(e.reason, c.reason) << c.name;
    // message is the path, a colon and the reason; on success it is not checked.
    if (c.problem != FileProblem::None) {
      EXPECT_EQ(e.message, path + ": " + c.reason) << c.name;
    }
  }
  // Reading neither replaced nor removed the FIFO.
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.mode"));
}

TEST(FileIo, SaveThroughASymbolicLinkReplacesTheFileItNames) {
  TempDir dir;
  fs::create_directory(dir / "presets");
  Spit(dir / "presets/real.mode", "old");
  // A relative link, an absolute one, a chain, and one whose file does not exist yet.
  fs::create_symlink("presets/real.mode", dir / "rel.mode");
  fs::create_symlink(dir / "presets/real.mode", dir / "abs.mode");
  fs::create_symlink("rel.mode", dir / "chain.mode");
  fs::create_symlink("presets/new.mode", dir / "dangling.mode");
  for (const char* link : {"rel.mode", "abs.mode", "chain.mode"}) {
    // WriteFileAtomic returns a FileError that tests false on success. Each save lands in
    // real.mode while the name saved to stays a link.
    ASSERT_FALSE(WriteFileAtomic((dir / link).string(), Bytes(link))) << link;
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(Slurp(dir / "presets/real.mode"), link);
  }
  // A dangling link gets its missing target created.
  ASSERT_FALSE(WriteFileAtomic((dir / "dangling.mode").string(), Bytes("new")));
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.mode"));
  EXPECT_EQ(Slurp(dir / "presets/new.mode"), "new");
  // No temporary file is left in either folder.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"abs.mode", "chain.mode", "dangling.mode",
                                                   "presets", "rel.mode"}));
  std::vector<std::string> inPresets;
  for (const auto& e : fs::directory_iterator(dir / "presets"))
    inPresets.push_back(e.path().filename().string());
  std::sort(inPresets.begin(), inPresets.end());
  EXPECT_EQ(inPresets, (std::vector<std::string>{"new.mode", "real.mode"}));
}

TEST(FileIo, SaveRefusesATargetThatIsNotARegularFile) {
  TempDir dir;
  fs::create_directory(dir / "folder.mode");
  ASSERT_EQ(::mkfifo((dir / "fifo.mode").c_str(), 0600), 0);
  // A link to a FIFO is judged by what it points to, so it gets the FIFO reason.
  fs::create_symlink("fifo.mode", dir / "to-fifo.mode");
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"folder.mode", "is a folder; nothing was saved"},
      {"fifo.mode", "is a FIFO, not a regular file; nothing was saved"},
      {"to-fifo.mode", "is a FIFO, not a regular file; nothing was saved"},
  };
  for (const Case& c : cases) {
    const FileError e = WriteFileAtomic((dir / c.name).string(), Bytes("data"));
    EXPECT_EQ(e.problem, FileProblem::NotRegular) << c.name;
    EXPECT_EQ(e.reason, c.reason) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "folder.mode"));
  EXPECT_TRUE(fs::is_fifo(dir / "fifo.mode"));
  EXPECT_TRUE(fs::is_symlink(dir / "to-fifo.mode"));
  // Nothing was created, replaced or removed, not even a temporary file.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"fifo.mode", "folder.mode", "to-fifo.mode"}));
}

TEST(FileIo, SaveRemovesTheLeftoversOfAnInterruptedSaveOfTheSameFile) {
  TempDir dir;
  // Leftovers of our own pattern for x.mode go; a save of x.mode still running (it holds the
  // lock on its temporary file) and anything that merely looks similar stay.
  for (const char* name : {".x.mode.a1B2c3", ".x.mode.ZZZZZZ", ".x.mode.abc12", ".x.mode.abc1234",
                           ".y.mode.a1B2c3", ".x.mode.ab-123", "x.mode.a1B2c3", ".x.mode.live00"})
    Spit(dir / name, "partial");
  // flock works on a read-only descriptor; the lock lasts until close, so it spans the whole save.
  const int live = ::open((dir / ".x.mode.live00").c_str(), O_RDONLY);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  ASSERT_FALSE(WriteFileAtomic((dir / "x.mode").string(), Bytes("saved")));
  ::close(live);
  EXPECT_EQ(Slurp(dir / "x.mode"), "saved");
  // Only .x.mode.a1B2c3 and .x.mode.ZZZZZZ go: a dot, the target name, a dot and six letters or
  // digits. Five or seven characters, a hyphen, another target or a missing leading dot keep a
  // file, as does the lock.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{".x.mode.ab-123", ".x.mode.abc12",
                                                   ".x.mode.abc1234", ".x.mode.live00",
                                                   ".y.mode.a1B2c3", "x.mode", "x.mode.a1B2c3"}));
}

// A new file follows the umask the user set, as any program's would; a replaced file keeps the
// permissions it had.
TEST(FileIo, SaveGivesANewFileTheUmasksPermissionsAndKeepsAReplacedFilesOwn) {
  TempDir dir;
  struct Case {
    mode_t umask, expected;
  };
  // A new file gets 0666 with the umask's bits cleared, for example 0666 & ~027 = 0640.
  const Case cases[] = {{077, 0600}, {002, 0664}, {022, 0644}, {027, 0640}};
  // umask returns the previous mask, kept here to restore at the end.
  const mode_t saved = ::umask(022);
  for (const Case& c : cases) {
    ::umask(c.umask);
    const fs::path file = dir / ("new-" + std::to_string(c.umask));
    ASSERT_FALSE(WriteFileAtomic(file.string(), Bytes("x")));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expected) << "umask " << std::oct << c.umask;
  }
  ::umask(077);
  const fs::path kept = dir / "kept";
  Spit(kept, "old");
  ASSERT_EQ(::chmod(kept.c_str(), 0664), 0);
  ASSERT_FALSE(WriteFileAtomic(kept.string(), Bytes("new")));
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  ::umask(saved);
}

}  // namespace
}  // namespace dsp
