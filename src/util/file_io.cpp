#include "util/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace dsp {
namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // as the kernel allows
constexpr char kTempSuffix[] = "XXXXXX";
constexpr size_t kTempSuffixLength = sizeof kTempSuffix - 1;

FileError Refusal(const std::string& path, FileProblem problem, int err, std::string reason) {
  return {err, path + ": " + reason, reason, problem};
}

FileError SystemError(const std::string& path, int err) {
  return Refusal(path, FileProblem::System, err, std::strerror(err));
}

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

// The file a path finally names, following symbolic links; the path itself when nothing
// exists there yet (a dangling link gives the path it points to).
bool FollowLinks(const std::string& path, fs::path& out, FileError& err) {
  fs::path p(path);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        out = p;
        return true;
      }
      err = SystemError(path, errno);
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      out = p;
      return true;
    }
    std::error_code ec;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) {
      err = SystemError(path, ec.value());
      return false;
    }
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  err = SystemError(path, ELOOP);
  return false;
}

// A temporary file of an earlier save of `target` whose writer is gone: the writer holds a lock
// on its temporary file until it has been renamed, and the lock dies with the process.
void RemoveStaleTemps(const fs::path& dir, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != prefix.size() + kTempSuffixLength ||
        name.compare(0, prefix.size(), prefix) != 0)
      continue;
    bool ours = true;
    for (size_t n = prefix.size(); n < name.size(); ++n)
      ours = ours && std::isalnum(static_cast<unsigned char>(name[n]));
    if (!ours) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

}  // namespace

FileError ReadFileBytes(const std::string& path, size_t maxSize, std::vector<uint8_t>& out) {
  out.clear();
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return SystemError(path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return SystemError(path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Refusal(path, FileProblem::NotRegular, S_ISDIR(st.st_mode) ? EISDIR : 0,
                   KindOf(st.st_mode));
  }
  const auto tooLarge = [&] {
    return Refusal(path, FileProblem::TooLarge, 0,
                   "file too large (more than " + std::to_string(maxSize) + " bytes)");
  };
  if (static_cast<uint64_t>(st.st_size) > maxSize) {
    ::close(fd);
    return tooLarge();
  }
  uint8_t buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      out.clear();
      return SystemError(path, err);
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    if (out.size() > maxSize) {  // the file grew while being read
      ::close(fd);
      out.clear();
      return tooLarge();
    }
  }
  ::close(fd);
  return {};
}

std::string TempFileTemplate(const std::string& path) {
  const fs::path target(path);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // Appended piece by piece: `"." + std::string&&` trips GCC 12's -Wrestrict at -O3.
  std::string name = ".";
  name += target.filename().string();
  name += '.';
  name += kTempSuffix;
  return (dir / name).string();
}

mode_t NewFileMode() {
  // Read where the kernel shows it: setting the umask to learn it would race with every other
  // thread that creates a file meanwhile.
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(0666 & ~mask);
  }
  static std::mutex umaskLock;
  std::lock_guard lock(umaskLock);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return 0666 & ~mask;
}

FileError WriteFileAtomic(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::path target;
  FileError err;
  if (!FollowLinks(path, target, err)) return err;
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // Renaming over a device node or a FIFO would put a plain file in its place.
  if (exists && !S_ISREG(existing.st_mode))
    return Refusal(path, FileProblem::NotRegular, S_ISDIR(existing.st_mode) ? EISDIR : 0,
                   KindOf(existing.st_mode) + "; nothing was saved");
  std::string tmpl = TempFileTemplate(target.string());
  const fs::path dir = fs::path(tmpl).parent_path();
  RemoveStaleTemps(dir, fs::path(tmpl).filename().string().substr(
                            0, fs::path(tmpl).filename().string().size() - kTempSuffixLength));
  const int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return SystemError(path, errno);
  // Held until the file is renamed or removed: tells a later save this one is still alive.
  ::flock(fd, LOCK_EX | LOCK_NB);
  const auto abandon = [&](int e) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    return SystemError(path, e);
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return abandon(errno);
    }
    done += static_cast<size_t>(n);
  }
  // Keep the permissions of the file being replaced; a new file follows the user's umask, as
  // any program's new file would (mkstemp alone makes it private).
  const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return abandon(errno);
  if (::rename(tmpl.c_str(), target.c_str()) != 0) return abandon(errno);
  if (::close(fd) != 0) return SystemError(path, errno);
  return {};
}

}  // namespace dsp
