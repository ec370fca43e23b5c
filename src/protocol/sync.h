// The whole-image sequences: the full read after every connection and after the processor
// announced a new setting, and the full write after a preset file was loaded. Each runs on a
// thread of its own; they never overlap: a sequence asked for while another runs starts when
// that one has ended, in the order they were asked for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/context.h"

namespace dsp {

// A setting send is a full write to a processor just connected (it ends as a full write does).
enum class SyncKind { FullRead = 0, FullWrite = 1, SettingSend = 2 };

// Commands sent so far by the running sequence, against its usual total.
struct SyncProgress {
  bool running = false;
  SyncKind kind = SyncKind::FullRead;
  int done = 0;
  int total = 0;
};

// 80 7F 81 7E, 07, the block reads, 92, 62 (the identity queries are asked twice at most).
constexpr int kFullReadCommands = 4 + 1 + kImageBlockCount + 2;
constexpr int kFullWriteCommands = kImageBlockCount + 1;
// 80 7F 81 7E, 07, the full write, 92, 62.
constexpr int kSettingSendCommands = 4 + 1 + kFullWriteCommands + 2;

// How a full read ended. Image blocks that did not come back are counted; a read with any
// missing, or one that stopped early, leaves the image and the model as they were before it:
// a half-read image is never shown or saved as the processor's setting.
struct FullReadResult {
  bool ranToEnd = false;                 // every step was taken (link up, version right)
  int missingBlocks = kImageBlockCount;  // image blocks that never came back
  bool Complete() const { return ranToEnd && missingBlocks == 0; }
  explicit operator bool() const { return Complete(); }
};

// How a full write ended: blocks sent, acknowledged (31) and refused (error reply 0A), and
// whether the end mark (32) was acknowledged.
struct FullWriteResult {
  int sent = 0;
  int acknowledged = 0;
  int refused = 0;
  bool endAcknowledged = false;
  ProcessorRefusal firstRefusal;  // valid when refused > 0
  bool Complete() const {
    return sent == kImageBlockCount && acknowledged == kImageBlockCount && refused == 0 &&
           endAcknowledged;
  }
};

// One line for a failed result, e.g. "2 of 63 image blocks did not arrive".
std::string Describe(const FullReadResult& r);
std::string Describe(const FullWriteResult& r);
std::string Describe(const ProcessorRefusal& r);

// The sequences themselves, run on the calling thread. `stop` ends them early between two
// commands (shutdown). A read that stops early (link lost, wrong command version) leaves
// QueueMode off.
FullReadResult RunFullRead(DspContext& ctx, const std::function<bool()>& stop = {},
                           const std::function<void()>& step = {});
FullWriteResult RunFullWrite(DspContext& ctx, const std::function<bool()>& stop = {},
                             const std::function<void()>& step = {});
// The console's own setting (its edits included) to a processor just connected, in place of the
// full read: the read's identity queries first (a processor speaking another command version
// gets nothing), then the full write, then the machine settings and learned keys.
FullWriteResult RunSettingSend(DspContext& ctx, const std::function<bool()>& stop = {},
                               const std::function<void()>& step = {});

// Owns the sequence threads of one context and answers the dispatcher's request for a full read
// (replies 05/06). One per context; its destructor ends and joins every thread it started.
class SyncRunner {
 public:
  explicit SyncRunner(DspContext& ctx);
  ~SyncRunner();
  SyncRunner(const SyncRunner&) = delete;
  SyncRunner& operator=(const SyncRunner&) = delete;

  void StartFullRead();
  void StartFullWrite();
  void StartSettingSend();
  // The processor loaded a new setting (replies 05/06): one full read after whatever runs now.
  // While a full read is already waiting its turn, a second request adds nothing.
  void StartDelayedFullRead();

  // True when no sequence runs or waits, within the time-out.
  bool WaitIdle(std::chrono::milliseconds timeout);
  bool Idle() const;
  // Sequences that have ended (1002 posted) since the runner was made.
  uint64_t Completed() const;
  // True once at least n sequences have ended, within the time-out.
  bool WaitCompleted(uint64_t n, std::chrono::milliseconds timeout);
  SyncProgress Progress() const;
  // The outcome of the last full read and full write that ran (1002 posted).
  FullReadResult LastRead() const;
  FullWriteResult LastWrite() const;

  // Ends the running sequence at its next command, drops the waiting ones and joins every
  // thread. Later starts are ignored. The destructor calls it.
  void Shutdown();

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace dsp
