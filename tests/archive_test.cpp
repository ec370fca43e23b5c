// Zip archives read back by an independent reader (libarchive): names, contents, CRCs, file type,
// mode and time come out as written, through the central directory and through the local headers
// alone; what the format without Zip64 cannot hold is refused without a byte written.
#include "util/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "util/file_io.h"

namespace dsp {
namespace {

namespace fs = std::filesystem;

struct ReadBack {
  std::string name;
  std::string bytes;
  mode_t type = 0;
  mode_t perm = 0;
  std::time_t mtime = 0;
};

enum class Reader { CentralDirectory, LocalHeaders };

// Names come out converted to the thread's locale, which must be able to hold them.
struct Utf8Locale {
  Utf8Locale() : utf8(newlocale(LC_ALL_MASK, "C.UTF-8", nullptr)), previous(uselocale(utf8)) {}
  ~Utf8Locale() {
    uselocale(previous);
    freelocale(utf8);
  }
  locale_t utf8;
  locale_t previous;
};

// Every entry of the archive, or a failure naming what the reader objected to (a bad CRC, a
// truncated entry, a header that does not parse).
testing::AssertionResult ReadZip(const std::vector<uint8_t>& zip, Reader reader,
                                 std::vector<ReadBack>& out) {
  out.clear();
  const Utf8Locale locale;
  if (!locale.utf8) return testing::AssertionFailure() << "no C.UTF-8 locale";
  const std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_read_new(),
                                                                    archive_read_free);
  if (reader == Reader::CentralDirectory)
    archive_read_support_format_zip_seekable(a.get());
  else
    archive_read_support_format_zip_streamable(a.get());
  const auto fail = [&](const std::string& where) {
    const char* error = archive_error_string(a.get());
    return testing::AssertionFailure() << where << ": " << (error ? error : "no reason");
  };
  if (archive_read_open_memory(a.get(), zip.data(), zip.size()) != ARCHIVE_OK) return fail("open");
  struct archive_entry* e = nullptr;
  for (;;) {
    const int status = archive_read_next_header(a.get(), &e);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return fail("header " + std::to_string(out.size()));
    ReadBack r;
    r.name = archive_entry_pathname_utf8(e) ? archive_entry_pathname_utf8(e) : "";
    r.type = archive_entry_filetype(e);
    r.perm = archive_entry_perm(e);
    r.mtime = archive_entry_mtime(e);
    char buffer[65536];
    la_ssize_t n;
    while ((n = archive_read_data(a.get(), buffer, sizeof buffer)) > 0)
      r.bytes.append(buffer, static_cast<size_t>(n));
    if (n < 0) return fail("data of " + r.name);
    out.push_back(std::move(r));
  }
  return testing::AssertionSuccess();
}

std::vector<uint8_t> Bytes(const std::string& s) {
  return {s.begin(), s.end()};
}

std::vector<uint8_t> Incompressible(size_t n) {
  std::mt19937 random(7);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

TEST(ZipArchive, ReadsBackWhatWasWritten) {
  std::string log;
  for (int i = 0; i < 60000; ++i) log += "frame " + std::to_string(i % 97) + " sent ok\n";
  const std::vector<ArchiveEntry> entries = {
      {"setting.mode", Bytes("[mode]\nname=Hall\n")},
      {"empty.txt", {}},
      {"日志/调试 ä.txt", Bytes("第一行\n")},
      {"traffic/link.log", Bytes(log)},
      {"noise.bin", Incompressible(5000)},
  };
  const std::time_t before = std::time(nullptr);
  std::string reason;
  const std::vector<uint8_t> zip = BuildZipArchive(entries, reason);
  const std::time_t after = std::time(nullptr);
  ASSERT_FALSE(zip.empty()) << reason;
  // The log shrinks to a fraction: the compressible entry is deflated.
  EXPECT_LT(zip.size(), log.size() / 4);

  for (const Reader reader : {Reader::CentralDirectory, Reader::LocalHeaders}) {
    SCOPED_TRACE(reader == Reader::CentralDirectory ? "central directory" : "local headers");
    std::vector<ReadBack> read;
    ASSERT_TRUE(ReadZip(zip, reader, read));
    ASSERT_EQ(read.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      SCOPED_TRACE(entries[i].name);
      EXPECT_EQ(read[i].name, entries[i].name);
      EXPECT_EQ(read[i].bytes, std::string(entries[i].bytes.begin(), entries[i].bytes.end()));
      if (reader == Reader::CentralDirectory) {  // the local header carries no mode
        EXPECT_EQ(read[i].type, AE_IFREG);
        EXPECT_EQ(read[i].perm, 0644u);
      }
      // DOS times count in two-second steps.
      EXPECT_GE(read[i].mtime, before - 2);
      EXPECT_LE(read[i].mtime, after);
    }
  }
}

uint32_t LittleEndian(const std::vector<uint8_t>& zip, size_t offset, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | zip.at(offset + i);
  return v;
}

// Sizes follow from the format: a 30-byte local header and a 46-byte directory entry, each with
// the name, and the 22-byte end record. An entry deflate cannot shrink is stored as it is. Both
// headers say "version 2.0 needed" and "names in UTF-8" (the reader cannot tell: it converts
// names it takes for the local code page as they are).
TEST(ZipArchive, StoresWhatDeflateCannotShrink) {
  struct Case {
    std::vector<ArchiveEntry> entries;
    size_t size;
  };
  const Case cases[] = {
      {{}, 22},
      {{{"a", {}}}, 30 + 1 + 46 + 1 + 22},
      {{{"x", Bytes("x")}}, 30 + 1 + 1 + 46 + 1 + 22},
      {{{"noise.bin", Incompressible(4096)}}, 30 + 9 + 4096 + 46 + 9 + 22},
  };
  for (const Case& c : cases) {
    std::string reason;
    const std::vector<uint8_t> zip = BuildZipArchive(c.entries, reason);
    EXPECT_EQ(zip.size(), c.size) << reason;
    std::vector<ReadBack> read;
    EXPECT_TRUE(ReadZip(zip, Reader::LocalHeaders, read));
    ASSERT_EQ(read.size(), c.entries.size());
    for (size_t i = 0; i < read.size(); ++i)
      EXPECT_EQ(read[i].bytes, std::string(c.entries[i].bytes.begin(), c.entries[i].bytes.end()));
    if (c.entries.empty()) continue;
    const size_t directory = LittleEndian(zip, zip.size() - 22 + 16, 4);
    EXPECT_EQ(LittleEndian(zip, 4, 2), 20u);
    EXPECT_EQ(LittleEndian(zip, 6, 2), 0x0800u);
    EXPECT_EQ(LittleEndian(zip, directory + 6, 2), 20u);
    EXPECT_EQ(LittleEndian(zip, directory + 8, 2), 0x0800u);
  }
}

TEST(ZipArchive, HoldsAsManyEntriesAndAsLongANameAsTheFormatCounts) {
  std::vector<ArchiveEntry> entries(65535);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].name = std::to_string(i);
  entries.back().name = std::string(65535, 'n');
  std::string reason;
  const std::vector<uint8_t> zip = BuildZipArchive(entries, reason);
  ASSERT_FALSE(zip.empty()) << reason;
  std::vector<ReadBack> read;
  ASSERT_TRUE(ReadZip(zip, Reader::CentralDirectory, read));
  ASSERT_EQ(read.size(), 65535u);
  EXPECT_EQ(read[65533].name, "65533");
  EXPECT_EQ(read.back().name, entries.back().name);
}

TEST(ZipArchive, RefusesWhatTheFormatCannotHoldAndLeavesTheFileAlone) {
  struct Case {
    const char* what;
    std::vector<ArchiveEntry> entries;
    const char* reason;
  };
  const Case cases[] = {
      {"65536 entries", std::vector<ArchiveEntry>(65536), "at most 65535 files"},
      {"a 65536-byte name", {{"a", {}}, {std::string(65536, 'n'), {}}}, "name"},
  };
  const fs::path dir = fs::temp_directory_path() / ("dsp-zip-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "bundle.zip").string();
  std::string reason;
  const std::vector<uint8_t> good = BuildZipArchive({{"ok.txt", Bytes("ok")}}, reason);
  ASSERT_FALSE(WriteFileAtomic(path, good));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reason.clear();
    EXPECT_TRUE(BuildZipArchive(c.entries, reason).empty());
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;

    const FileError e = WriteZipArchive(path, c.entries);
    EXPECT_TRUE(e);
    EXPECT_EQ(e.message, path + ": " + e.reason);
    std::vector<uint8_t> now;
    ASSERT_FALSE(ReadFileBytes(path, 1 << 20, now));
    EXPECT_EQ(now, good);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace dsp
