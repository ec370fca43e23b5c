#include "util/archive.h"

#include <zlib.h>

#include <ctime>
#include <string>
#include <utility>

namespace dsp {

namespace {

// 0xFFFFFFFF and 0xFFFF in these fields tell a reader to look for Zip64 records, which this
// writer never makes, so the largest value written is one below.
constexpr uint64_t kMaxSize = 0xFFFFFFFEu;
constexpr size_t kMaxEntries = 0xFFFF;
constexpr size_t kMaxName = 0xFFFF;

constexpr uint16_t kVersionNeeded = 20;  // 2.0: deflate
// Made on Unix (high byte 3), so that readers take the mode from the external attributes.
constexpr uint16_t kVersionMadeBy = (3u << 8) | kVersionNeeded;
constexpr uint16_t kUtf8Names = 1u << 11;
constexpr uint16_t kStored = 0;
constexpr uint16_t kDeflated = 8;
constexpr uint32_t kRegularFile0644 = 0100644u << 16;

struct Written {
  uint16_t method = kStored;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  uint32_t offset = 0;  // of the local header
};

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}

// The fields the local header and the central directory share, from "version needed" to the
// extra field's length (none).
void PutEntryFields(std::vector<uint8_t>& out, const Written& w, uint16_t time, uint16_t date,
                    const std::string& name) {
  Put16(out, kVersionNeeded);
  Put16(out, kUtf8Names);
  Put16(out, w.method);
  Put16(out, time);
  Put16(out, date);
  Put32(out, w.crc);
  Put32(out, w.compressedSize);
  Put32(out, w.size);
  Put16(out, static_cast<uint32_t>(name.size()));
  Put16(out, 0);  // no extra field
}

// MS-DOS time and date in local time, two-second resolution, years 1980 to 2107.
void DosTime(std::time_t t, uint16_t& time, uint16_t& date) {
  std::tm tm{};
  if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
    time = 0;
    date = (1u << 5) | 1u;  // 1980-01-01
    return;
  }
  const int year = tm.tm_year > 80 + 127 ? 127 : tm.tm_year - 80;
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  date = static_cast<uint16_t>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// Raw deflate of `in` into `out` when that comes out smaller: the output room is one byte short
// of the input, so a deflate that does not finish in it means the entry is better stored.
// A failure inside zlib also leaves the entry stored, which is always possible.
bool DeflateSmaller(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
  out.clear();
  if (in.size() < 2) return false;
  z_stream z{};
  constexpr int kMemLevel = 8;  // zlib's default
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out.resize(in.size() - 1);
  z.next_in = const_cast<Bytef*>(in.data());  // zlib reads the input only
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const bool finished = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(finished ? z.total_out : 0);
  deflateEnd(&z);
  return finished;
}

}  // namespace

std::vector<uint8_t> BuildZipArchive(const std::vector<ArchiveEntry>& entries,
                                     std::string& reason) {
  const auto refuse = [&](std::string why) {
    reason = std::move(why);
    return std::vector<uint8_t>{};
  };
  if (entries.size() > kMaxEntries)
    return refuse("a zip archive holds at most 65535 files, not " + std::to_string(entries.size()));
  uint16_t time = 0;
  uint16_t date = 0;
  DosTime(std::time(nullptr), time, date);

  std::vector<uint8_t> out;
  std::vector<Written> written;
  written.reserve(entries.size());
  std::vector<uint8_t> deflated;
  for (const ArchiveEntry& e : entries) {
    if (e.name.size() > kMaxName) return refuse("a file name in a zip archive is too long");
    if (e.bytes.size() > kMaxSize) return refuse(e.name + " is too large for a zip archive");
    Written w;
    w.size = static_cast<uint32_t>(e.bytes.size());
    w.crc = static_cast<uint32_t>(crc32(0, e.bytes.data(), w.size));
    const bool smaller = DeflateSmaller(e.bytes, deflated);
    const std::vector<uint8_t>& data = smaller ? deflated : e.bytes;
    w.method = smaller ? kDeflated : kStored;
    w.compressedSize = static_cast<uint32_t>(data.size());
    if (out.size() > kMaxSize) return refuse("the zip archive would exceed 4 GiB");
    w.offset = static_cast<uint32_t>(out.size());

    Put32(out, 0x04034b50);
    PutEntryFields(out, w, time, date, e.name);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), data.begin(), data.end());
    written.push_back(w);
  }

  if (out.size() > kMaxSize) return refuse("the zip archive would exceed 4 GiB");
  const auto directory = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const Written& w = written[i];
    const std::string& name = entries[i].name;
    Put32(out, 0x02014b50);
    Put16(out, kVersionMadeBy);
    PutEntryFields(out, w, time, date, name);
    Put16(out, 0);  // no comment
    Put16(out, 0);  // first disk
    Put16(out, 0);  // internal attributes: binary
    Put32(out, kRegularFile0644);
    Put32(out, w.offset);
    out.insert(out.end(), name.begin(), name.end());
  }
  if (out.size() > kMaxSize) return refuse("the zip archive would exceed 4 GiB");
  const auto directorySize = static_cast<uint32_t>(out.size() - directory);

  Put32(out, 0x06054b50);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // the disk the directory starts on
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put16(out, static_cast<uint32_t>(entries.size()));
  Put32(out, directorySize);
  Put32(out, directory);
  Put16(out, 0);  // no comment
  return out;
}

FileError WriteZipArchive(const std::string& path, const std::vector<ArchiveEntry>& entries) {
  std::string reason;
  const std::vector<uint8_t> bytes = BuildZipArchive(entries, reason);
  if (bytes.empty()) {
    FileError e;
    e.problem = FileProblem::System;
    e.reason = reason;
    e.message = path + ": " + reason;
    return e;
  }
  return WriteFileAtomic(path, bytes);
}

}  // namespace dsp
