#include "util/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <ctime>
#include <memory>

namespace dsp {

namespace {

la_ssize_t Append(struct archive*, void* data, const void* buffer, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(data);
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  out->insert(out->end(), bytes, bytes + length);
  return static_cast<la_ssize_t>(length);
}

}  // namespace

std::vector<uint8_t> BuildZipArchive(const std::vector<ArchiveEntry>& entries,
                                     std::string& reason) {
  std::vector<uint8_t> out;
  std::unique_ptr<struct archive, int (*)(struct archive*)> a(archive_write_new(),
                                                              archive_write_free);
  const auto failed = [&] {
    reason = archive_error_string(a.get()) ? archive_error_string(a.get()) : "archive error";
    return std::vector<uint8_t>{};
  };
  if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK) return failed();
  // Bytes go straight into the vector; no block padding.
  archive_write_set_bytes_in_last_block(a.get(), 1);
  if (archive_write_open(a.get(), &out, nullptr, Append, nullptr) != ARCHIVE_OK) return failed();
  const std::time_t now = std::time(nullptr);
  for (const ArchiveEntry& e : entries) {
    std::unique_ptr<struct archive_entry, void (*)(struct archive_entry*)> entry(
        archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.bytes.size()));
    archive_entry_set_mtime(entry.get(), now, 0);
    if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK) return failed();
    if (!e.bytes.empty() && archive_write_data(a.get(), e.bytes.data(), e.bytes.size()) !=
                                static_cast<la_ssize_t>(e.bytes.size()))
      return failed();
  }
  if (archive_write_close(a.get()) != ARCHIVE_OK) return failed();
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
