#include "protocol/sync.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <thread>

#include "protocol/dispatcher.h"
#include "protocol/write_path.h"
#include "util/thread_name.h"

namespace dsp {
namespace {

// One sequence's view of the link: every command waits for the previous reply (QueueMode is
// off), and "stop" is both the shutdown request and a closed link at the checkpoints. A sequence
// belongs to the link it started on: once that link is gone, even if another one has been opened
// meanwhile (a reconnect, a switch between USB and network), it sends nothing more.
class Sequence {
 public:
  Sequence(DspContext& ctx, const std::function<bool()>& stop, const std::function<void()>& step)
      : ctx_(ctx), stop_(stop), step_(step), link_(ctx.Transport()) {}

  bool Stopping() const { return stop_ && stop_(); }
  bool OwnLink() const {
    const auto current = ctx_.Transport();
    return current && current == link_.lock();
  }
  // The link checks between the steps.
  bool LinkUp() const { return !Stopping() && OwnLink() && ctx_.LinkOpen(); }

  void Command(std::initializer_list<int> bytes) {
    if (Stopping() || !OwnLink()) return;
    SendCommand(ctx_, bytes);
    Step();
  }
  void Packet(std::span<const uint8_t> bytes) {
    if (Stopping() || !OwnLink()) return;
    SendPacket(ctx_, bytes, SendMode::Acknowledged);
    Step();
  }
  // Waits for the answer to the last command, so that what it fills is there when the
  // sequence reports its end. The event is handed back: the next command may leave at once.
  void AwaitLastReply() {
    if (LinkUp() && ctx_.replyEvent.WaitFor(ctx_.timing.replyWait)) ctx_.replyEvent.Set();
  }
  bool VersionOk() const { return ctx_.identity.Get().commandVersion == kRequiredCommandVersion; }

 private:
  void Step() {
    if (step_) step_();
  }
  DspContext& ctx_;
  const std::function<bool()>& stop_;
  const std::function<void()>& step_;
  const std::weak_ptr<LinkTransport> link_;
};

std::array<int, 4> BlockHeader(uint8_t code, int block) {
  const int offset = kImageBlockSize * block;
  const int length = std::min(kImageBlockSize, kImageSize - offset);
  return {code, offset >> 8, offset & 0xFF, length};
}

// What a processor is asked first: model, version and dates (a second time when the version is
// not the one this console speaks), then the slot it runs. False when the link went or the
// version stayed wrong: nothing more may go to that processor.
bool Identify(Sequence& seq) {
  seq.Command({cmd::kAskModel});
  seq.Command({cmd::kAskVersion});
  if (!seq.LinkUp()) return false;
  seq.Command({cmd::kAskMcuDate});
  seq.Command({cmd::kAskDspDate});
  if (!seq.LinkUp()) return false;
  // By now the version reply is in: the date query waited for it.
  if (!seq.VersionOk()) {
    seq.Command({cmd::kAskModel});
    seq.Command({cmd::kAskVersion});
    if (!seq.LinkUp()) return false;
    seq.Command({cmd::kAskMcuDate});
    seq.Command({cmd::kAskDspDate});
    if (!seq.LinkUp() || !seq.VersionOk()) return false;
  }
  seq.Command({cmd::kAskMode});
  return seq.LinkUp();
}

FullWriteResult WriteWholeImage(DspContext& ctx, Sequence& seq) {
  FullWriteResult result;
  ctx.queueMode = false;
  // Each block waits for the previous one's answer, so the counts of acknowledgements and
  // refusals tell how the processor took the blocks sent.
  const uint64_t acksBefore = ctx.replies.CountOf(reply::kImageWritten);
  const uint64_t refusalsBefore = ctx.replies.Refusals();
  bool refusalSeen = false;
  const auto noteRefusal = [&] {
    if (!refusalSeen && ctx.replies.Refusals() != refusalsBefore) {
      refusalSeen = true;
      result.firstRefusal = ctx.replies.LastRefusal();
    }
  };
  // The image goes out as it is now: the caller has just filled it (from a file, or with the
  // console's own edits).
  const DeviceImage image = ctx.model.Image();
  for (int block = 0; block < kImageBlockCount && seq.LinkUp(); ++block) {
    const auto h = BlockHeader(cmd::kImageWrite, block);
    std::array<uint8_t, 4 + kImageBlockSize> packet{};
    for (int n = 0; n < 4; ++n) packet[n] = static_cast<uint8_t>(h[n]);
    const int offset = kImageBlockSize * block;
    std::copy_n(image.begin() + offset, h[3], packet.begin() + 4);
    if (!seq.OwnLink() || seq.Stopping()) break;
    seq.Packet(std::span(packet.data(), 4 + static_cast<size_t>(h[3])));
    ++result.sent;
    noteRefusal();
  }
  if (seq.LinkUp()) {
    const uint64_t endBefore = ctx.replies.CountOf(reply::kImageWriteEnded);
    seq.Command({cmd::kImageWriteEnd});
    seq.AwaitLastReply();
    result.endAcknowledged = ctx.replies.CountOf(reply::kImageWriteEnded) != endBefore;
  }
  noteRefusal();
  result.acknowledged = static_cast<int>(ctx.replies.CountOf(reply::kImageWritten) - acksBefore);
  result.refused = static_cast<int>(ctx.replies.Refusals() - refusalsBefore);
  ctx.queueMode = true;
  std::this_thread::sleep_for(ctx.timing.sleep50);
  return result;
}

}  // namespace

FullReadResult RunFullRead(DspContext& ctx, const std::function<bool()>& stop,
                           const std::function<void()>& step) {
  Sequence seq(ctx, stop, step);
  FullReadResult result;
  ctx.queueMode = false;
  if (!Identify(seq)) return result;
  // The replies write the blocks straight into the image; what it held before comes back
  // unless every block arrives, so a lost link or a lost reply never leaves a patchwork of the
  // processor's bytes and ours behind.
  const DeviceImage before = ctx.model.Image();
  ctx.replies.ClearImageBlocks();
  for (int block = 0; block < kImageBlockCount; ++block) {
    const auto h = BlockHeader(cmd::kImageRead, block);
    seq.Command({h[0], h[1], h[2], h[3]});
  }
  // This query waits for the last block's reply, so the image is complete afterwards.
  seq.Command({cmd::kAskMachineSettings});
  constexpr uint64_t kAllBlocks = (uint64_t{1} << kImageBlockCount) - 1;
  result.missingBlocks = kImageBlockCount - std::popcount(ctx.replies.ImageBlocks() & kAllBlocks);
  if (!seq.LinkUp()) {
    ctx.model.SetImage(before);
    return result;
  }
  if (result.missingBlocks == 0) {
    ctx.ImageToModel();
  } else {
    ctx.model.SetImage(before);
  }
  if (!seq.LinkUp()) return result;
  seq.Command({cmd::kAskLearnedKeys});
  seq.AwaitLastReply();
  if (seq.Stopping()) return result;
  if (result.missingBlocks == 0) {
    ctx.parametersChanged = false;
    ctx.unsentEdits = false;
  }
  ctx.queueMode = true;
  std::this_thread::sleep_for(ctx.timing.sleep50);
  result.ranToEnd = true;
  return result;
}

FullWriteResult RunFullWrite(DspContext& ctx, const std::function<bool()>& stop,
                             const std::function<void()>& step) {
  Sequence seq(ctx, stop, step);
  return WriteWholeImage(ctx, seq);
}

FullWriteResult RunSettingSend(DspContext& ctx, const std::function<bool()>& stop,
                               const std::function<void()>& step) {
  Sequence seq(ctx, stop, step);
  ctx.queueMode = false;
  if (!Identify(seq)) return {};
  ctx.model.FilterEditsToImage();
  const FullWriteResult result = WriteWholeImage(ctx, seq);
  if (!result.Complete() || !seq.LinkUp()) return result;
  // What a full read would have learned besides the setting.
  ctx.queueMode = false;
  seq.Command({cmd::kAskMachineSettings});
  seq.Command({cmd::kAskLearnedKeys});
  seq.AwaitLastReply();
  ctx.queueMode = true;
  return result;
}

std::string Describe(const ProcessorRefusal& r) {
  char text[64];
  std::snprintf(text, sizeof text, "error 0x%02X on command %02X %02X", r.code, r.command1,
                r.command2);
  return text;
}

std::string Describe(const FullReadResult& r) {
  if (r.missingBlocks > 0)
    return std::to_string(r.missingBlocks) + " of " + std::to_string(kImageBlockCount) +
           " image blocks did not arrive";
  if (!r.ranToEnd) return "the read stopped before its end";
  return {};
}

std::string Describe(const FullWriteResult& r) {
  const std::string of = " of " + std::to_string(kImageBlockCount) + " image blocks";
  if (r.refused > 0)
    return "the processor refused " + std::to_string(r.refused) + of + " (" +
           Describe(r.firstRefusal) + ")";
  if (r.sent < kImageBlockCount) return "only " + std::to_string(r.sent) + of + " were sent";
  if (r.acknowledged < kImageBlockCount)
    return std::to_string(kImageBlockCount - r.acknowledged) + of + " were not acknowledged";
  if (!r.endAcknowledged) return "the end of the write was not acknowledged";
  return {};
}

// ---- The runner ----

struct SyncRunner::Core {
  explicit Core(DspContext& c) : ctx(c) {}

  void Start(SyncKind kind, bool delayed);
  void Body(uint64_t ticket, SyncKind kind, std::shared_ptr<std::atomic<bool>> finished);
  void RunRead();
  void RunWrite(SyncKind k);
  void ReapFinishedLocked();

  DspContext& ctx;
  std::atomic<bool> stopping{false};
  std::atomic<bool> running{false};
  std::atomic<int> kind{0}, done{0}, total{0};

  mutable std::mutex
      mutex;  // guards threads, the tickets, waitingReads, active, completed and the last results
  std::condition_variable cv;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  std::vector<Worker> threads;
  uint64_t nextTicket = 0;  // handed to each sequence asked for
  uint64_t serving = 0;     // the ticket whose turn it is
  int waitingReads = 0;     // full reads asked for that have not begun
  int active = 0;           // sequences asked for that have not ended
  uint64_t completed = 0;
  FullReadResult lastRead;
  FullWriteResult lastWrite;
};

void SyncRunner::Core::ReapFinishedLocked() {
  for (auto it = threads.begin(); it != threads.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

void SyncRunner::Core::Start(SyncKind k, bool delayed) {
  std::lock_guard lock(mutex);
  if (stopping) return;
  if (delayed && waitingReads > 0) return;
  ReapFinishedLocked();
  const uint64_t ticket = nextTicket++;
  if (k == SyncKind::FullRead) ++waitingReads;
  ++active;
  auto finished = std::make_shared<std::atomic<bool>>(false);
  threads.push_back({std::thread(&Core::Body, this, ticket, k, finished), finished});
}

void SyncRunner::Core::Body(uint64_t ticket, SyncKind k,
                            std::shared_ptr<std::atomic<bool>> finished) {
  NameThisThread(k == SyncKind::FullRead ? "sync-read" : "sync-write");
  bool run = false;
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return serving == ticket || stopping; });
    if (k == SyncKind::FullRead) --waitingReads;
    run = !stopping;
  }
  if (run) {
    done = 0;
    total = k == SyncKind::FullRead    ? kFullReadCommands
            : k == SyncKind::FullWrite ? kFullWriteCommands
                                       : kSettingSendCommands;
    kind = static_cast<int>(k);
    running = true;
    if (k == SyncKind::FullRead)
      RunRead();
    else
      RunWrite(k);
    running = false;
  }
  {
    std::lock_guard lock(mutex);
    ++serving;
    --active;
    if (run) ++completed;
  }
  cv.notify_all();
  finished->store(true);
}

void SyncRunner::Core::RunRead() {
  ctx.ClearStatus();
  ctx.linkIdle = false;
  std::this_thread::sleep_for(ctx.timing.sleep100);
  const FullReadResult r = RunFullRead(
      ctx, [this] { return stopping.load(); }, [this] { ++done; });
  {
    std::lock_guard lock(mutex);
    lastRead = r;
  }
  ctx.Events().Post(ConsoleMessage::TransferEnded, 0);
  ctx.ClearStatus();
  ctx.linkIdle = true;
  ctx.Debug("End thread: Delay Read SynchronizeData\n");
}

void SyncRunner::Core::RunWrite(SyncKind k) {
  ctx.ClearStatus();
  ctx.linkIdle = false;
  std::this_thread::sleep_for(ctx.timing.sleep100);
  const auto run = k == SyncKind::SettingSend ? RunSettingSend : RunFullWrite;
  const FullWriteResult r = run(
      ctx, [this] { return stopping.load(); }, [this] { ++done; });
  {
    std::lock_guard lock(mutex);
    lastWrite = r;
  }
  ctx.parametersChanged = false;
  if (r.Complete()) ctx.unsentEdits = false;
  ctx.Events().Post(ConsoleMessage::TransferEnded, 1);
  ctx.ClearStatus();
  ctx.linkIdle = true;
  ctx.Debug("End thread: SynchronizeWriteThreadProc\n");
}

SyncRunner::SyncRunner(DspContext& ctx) : core_(std::make_shared<Core>(ctx)) {
  // The dispatcher's reader thread may still hold the hook while the runner goes away: it only
  // reaches the core through a weak reference, and a stopped core starts nothing.
  ctx.SetDelayedFullReadHook([weak = std::weak_ptr<Core>(core_)] {
    if (auto core = weak.lock()) core->Start(SyncKind::FullRead, true);
  });
}

SyncRunner::~SyncRunner() {
  core_->ctx.SetDelayedFullReadHook({});
  Shutdown();
}

void SyncRunner::StartFullRead() {
  core_->Start(SyncKind::FullRead, false);
}
void SyncRunner::StartFullWrite() {
  core_->Start(SyncKind::FullWrite, false);
}
void SyncRunner::StartSettingSend() {
  core_->Start(SyncKind::SettingSend, false);
}
void SyncRunner::StartDelayedFullRead() {
  core_->Start(SyncKind::FullRead, true);
}

bool SyncRunner::WaitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mutex);
  return core_->cv.wait_for(lock, timeout, [&] { return core_->active == 0; });
}

bool SyncRunner::Idle() const {
  std::lock_guard lock(core_->mutex);
  return core_->active == 0;
}

uint64_t SyncRunner::Completed() const {
  std::lock_guard lock(core_->mutex);
  return core_->completed;
}

bool SyncRunner::WaitCompleted(uint64_t n, std::chrono::milliseconds timeout) {
  std::unique_lock lock(core_->mutex);
  return core_->cv.wait_for(lock, timeout, [&] { return core_->completed >= n; });
}

SyncProgress SyncRunner::Progress() const {
  return {core_->running.load(), static_cast<SyncKind>(core_->kind.load()), core_->done.load(),
          core_->total.load()};
}

FullReadResult SyncRunner::LastRead() const {
  std::lock_guard lock(core_->mutex);
  return core_->lastRead;
}

FullWriteResult SyncRunner::LastWrite() const {
  std::lock_guard lock(core_->mutex);
  return core_->lastWrite;
}

void SyncRunner::Shutdown() {
  std::vector<Core::Worker> workers;
  {
    std::lock_guard lock(core_->mutex);
    core_->stopping = true;
    workers.swap(core_->threads);
  }
  core_->cv.notify_all();
  // A sequence waiting for a reply that will not come leaves at once.
  core_->ctx.replyEvent.Set();
  for (auto& w : workers) w.thread.join();
}

}  // namespace dsp
