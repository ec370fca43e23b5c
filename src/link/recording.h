// Recordings of a link's traffic: one text line per frame,
//   <microseconds since the recording began> <TX|RX> <USB|TCP> <hex bytes>
// written to a file as the frames move, or kept in memory for the last minutes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/link_recorder.h"

namespace dsp {

struct RecordedFrame {
  int64_t micros = 0;
  FrameDirection direction = FrameDirection::Tx;
  LinkKind kind = LinkKind::Network;
  std::vector<uint8_t> bytes;
};

std::string FormatRecordedFrame(const RecordedFrame& frame);
// Nothing for a line that is not a frame line (blank, a comment, a damaged line).
std::optional<RecordedFrame> ParseRecordedFrame(std::string_view line);

// Appends one line per frame to a file, flushed per line so a crash keeps what came before.
// Every write is checked: the first that fails (a full disk) ends the recording, and the
// recorder says why.
class FileRecorder final : public LinkRecorder {
 public:
  // Null (with the reason) when the file cannot be created or is not a regular file: a FIFO
  // would block the program until someone reads it, a device is not a recording.
  static std::shared_ptr<FileRecorder> Open(const std::string& path, std::string& reason);
  ~FileRecorder() override;
  void Record(std::chrono::steady_clock::time_point at, FrameDirection direction, LinkKind kind,
              std::span<const uint8_t> bytes) override;
  // Empty while every frame was written; else "the recording into PATH stopped: REASON".
  std::string Failure() const;
  // Called once, on the thread that recorded, when the recording stops.
  void OnFailure(std::function<void(const std::string&)> handler);

 private:
  FileRecorder(std::FILE* file, std::string path);
  mutable std::mutex mutex_;  // guards file_, failure_ and onFailure_
  std::FILE* file_;
  const std::string path_;
  std::string failure_;
  std::function<void(const std::string&)> onFailure_;
  const std::chrono::steady_clock::time_point start_;
};

// The frames of the last `window` (and never more than about `maxBytes` of memory): always on in
// the console, for the diagnostics bundle.
class RingRecorder final : public LinkRecorder {
 public:
  static constexpr std::chrono::minutes kDefaultWindow{10};
  static constexpr size_t kDefaultMaxBytes = 8u << 20;
  explicit RingRecorder(std::chrono::steady_clock::duration window = kDefaultWindow,
                        size_t maxBytes = kDefaultMaxBytes);
  void Record(std::chrono::steady_clock::time_point at, FrameDirection direction, LinkKind kind,
              std::span<const uint8_t> bytes) override;
  // The kept frames as recording lines, times counted from when the recorder was made.
  std::string Text() const;
  size_t Frames() const;

 private:
  struct Entry {
    std::chrono::steady_clock::time_point at;
    FrameDirection direction;
    LinkKind kind;
    std::vector<uint8_t> bytes;
  };
  static size_t Cost(const Entry& e);  // memory an entry holds
  mutable std::mutex mutex_;           // guards entries_ and bytes_
  std::deque<Entry> entries_;
  size_t bytes_ = 0;
  const std::chrono::steady_clock::duration window_;
  const size_t maxBytes_;
  const std::chrono::steady_clock::time_point start_;
};

// The newest lines of a text stream (the console's debug lines), at most `maxLines`.
class LineRing {
 public:
  explicit LineRing(size_t maxLines = 2000) : maxLines_(maxLines) {}
  void Add(std::string_view line);
  std::string Text() const;  // one line each, oldest first

 private:
  mutable std::mutex mutex_;  // guards lines_
  std::deque<std::string> lines_;
  const size_t maxLines_;
};

}  // namespace dsp
