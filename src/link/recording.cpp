/*
 * Writes and reads the one-line frame format and implements the three recorders declared in the
 * header. FileRecorder formats each frame as it arrives and writes and flushes it under its mutex;
 * the first failed write is kept, ends the recording, and its handler is moved out to run after
 * the lock is released. RingRecorder stores raw entries in a deque trimmed by age and memory cost,
 * and formats them only when Text is asked. LineRing keeps the newest debug lines with their
 * trailing line ends stripped.
 */
#include "link/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace dsp {

namespace {

int64_t Micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// Skips spaces and tabs, returns the word up to the next space, tab or carriage return, and leaves
// rest just past it; a CR at the start gives an empty word, so a CRLF line end stops the byte loop
// like the end of the line does.
std::string_view NextWord(std::string_view& rest) {
  const size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  const size_t end = std::min(rest.find_first_of(" \t\r"), rest.size());
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end);
  return word;
}

}  // namespace

// Example: micros 1500, Tx, Network, bytes 55 0A gives "1500 TX TCP 55 0A"; any kind other than
// Usb prints TCP.
std::string FormatRecordedFrame(const RecordedFrame& frame) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string line = std::to_string(frame.micros);
  line += frame.direction == FrameDirection::Tx ? " TX " : " RX ";
  line += frame.kind == LinkKind::Usb ? "USB" : "TCP";
  for (uint8_t b : frame.bytes) {
    line += ' ';
    line += kDigits[b >> 4];
    line += kDigits[b & 0xF];
  }
  return line;
}

std::optional<RecordedFrame> ParseRecordedFrame(std::string_view line) {
  RecordedFrame f;
  std::string_view rest = line;
  const std::string_view time = NextWord(rest);
  if (time.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), f.micros);
  // The whole word must be decimal: "12x" fails because end stops short, and a leading minus that
  // from_chars accepts is refused by the sign check.
  if (ec != std::errc() || end != time.data() + time.size() || f.micros < 0) return std::nullopt;
  const std::string_view direction = NextWord(rest);
  if (direction == "TX")
    f.direction = FrameDirection::Tx;
  else if (direction == "RX")
    f.direction = FrameDirection::Rx;
  else
    return std::nullopt;
  const std::string_view kind = NextWord(rest);
  if (kind == "USB")
    f.kind = LinkKind::Usb;
  else if (kind == "TCP")
    f.kind = LinkKind::Network;
  else
    return std::nullopt;
  // Every remaining word must be exactly two hex digits; lowercase is accepted too, while "A",
  // "ABC" or "+A" reject the whole line.
  for (std::string_view byte = NextWord(rest); !byte.empty(); byte = NextWord(rest)) {
    unsigned v = 0;
    const auto [e, err] = std::from_chars(byte.data(), byte.data() + byte.size(), v, 16);
    if (err != std::errc() || e != byte.data() + byte.size() || byte.size() != 2)
      return std::nullopt;
    f.bytes.push_back(static_cast<uint8_t>(v));
  }
  // A line with no bytes is not taken as a frame.
  if (f.bytes.empty()) return std::nullopt;
  return f;
}

std::shared_ptr<FileRecorder> FileRecorder::Open(const std::string& path, std::string& reason) {
  const auto refuse = [&](const std::string& why) {
    reason = path + ": " + why;
    return nullptr;
  };
  struct stat st {};
  // An existing path that is not a regular file is refused before it is ever opened.
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return refuse("not a regular file; a recording goes into a file");
  // Never blocks, whatever the name turns out to be; truncated only once it is known to be a
  // regular file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return refuse(std::strerror(errno));
  // Checked again on the opened descriptor, since the path may have been replaced between the stat
  // and the open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refuse("not a regular file; a recording goes into a file");
  }
  // Clearing the status flags drops O_NONBLOCK, so later writes block as usual rather than failing
  // short.
  if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
    const int e = errno;
    ::close(fd);
    return refuse(std::strerror(e));
  }
  // On success the FILE owns the descriptor and fclose in the destructor closes it; on failure it
  // is closed here.
  std::FILE* file = ::fdopen(fd, "w");
  if (!file) {
    const int e = errno;
    ::close(fd);
    return refuse(std::strerror(e));
  }
  // Plain new, because the constructor is private and make_shared could not reach it.
  return std::shared_ptr<FileRecorder>(new FileRecorder(file, path));
}

FileRecorder::FileRecorder(std::FILE* file, std::string path)
    : file_(file), path_(std::move(path)), start_(std::chrono::steady_clock::now()) {}

FileRecorder::~FileRecorder() {
  std::fclose(file_);
}

void FileRecorder::Record(std::chrono::steady_clock::time_point at, FrameDirection direction,
                          LinkKind kind, std::span<const uint8_t> bytes) {
  const std::string line =
      FormatRecordedFrame({Micros(at - start_), direction, kind, {bytes.begin(), bytes.end()}}) +
      "\n";
  // The handler is moved out under the lock, so it runs at most once and outside the lock; a
  // handler that calls Failure or OnFailure cannot deadlock on the mutex.
  std::function<void(const std::string&)> tell;
  std::string failure;
  {
    std::lock_guard lock(mutex_);
    // After the first failure every later frame is dropped here.
    if (!failure_.empty()) return;
    if (std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0)
      return;
    failure_ = "the recording into " + path_ + " stopped: " + std::strerror(errno);
    failure = failure_;
    tell = std::move(onFailure_);
  }
  if (tell) tell(failure);
}

std::string FileRecorder::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void FileRecorder::OnFailure(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mutex_);
  onFailure_ = std::move(handler);
}

RingRecorder::RingRecorder(std::chrono::steady_clock::duration window, size_t maxBytes)
    : window_(window), maxBytes_(maxBytes), start_(std::chrono::steady_clock::now()) {}

void RingRecorder::Record(std::chrono::steady_clock::time_point at, FrameDirection direction,
                          LinkKind kind, std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  entries_.push_back({at, direction, kind, {bytes.begin(), bytes.end()}});
  bytes_ += Cost(entries_.back());
  // Drops from the front whatever is more than window older than the new frame, and while the
  // total exceeds maxBytes_; the newest entry is always kept, even when it alone is over the
  // budget.
  while (!entries_.empty() &&
         (at - entries_.front().at > window_ || (bytes_ > maxBytes_ && entries_.size() > 1))) {
    bytes_ -= Cost(entries_.front());
    entries_.pop_front();
  }
}

size_t RingRecorder::Cost(const Entry& e) {
  // Counts the vector's capacity plus the entry itself; deque overhead is left out, so the budget
  // is approximate.
  return sizeof(Entry) + e.bytes.capacity();
}

std::string RingRecorder::Text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const Entry& e : entries_)
    text += FormatRecordedFrame({Micros(e.at - start_), e.direction, e.kind, e.bytes}) + "\n";
  return text;
}

size_t RingRecorder::Frames() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void LineRing::Add(std::string_view line) {
  // Debug lines carry their own line ends, some of them stray ones.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
    line.remove_suffix(1);
  std::lock_guard lock(mutex_);
  lines_.emplace_back(line);
  // With the default 2000, adding the 2001st line drops the oldest; with zero the line just added
  // is dropped again, so nothing is kept.
  if (lines_.size() > maxLines_) lines_.pop_front();
}

std::string LineRing::Text() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const std::string& l : lines_) text += l + "\n";
  return text;
}

}  // namespace dsp
