#include "protocol/sync.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "protocol/write_path.h"

namespace dsp {
namespace {

// One sequence's view of the link: every command waits for the previous reply (QueueMode is
// off), and "stop" is both the shutdown request and a closed link at the checkpoints.
class Sequence {
 public:
  Sequence(DspContext& ctx, const std::function<bool()>& stop, const std::function<void()>& step)
      : ctx_(ctx), stop_(stop), step_(step) {}

  bool Stopping() const { return stop_ && stop_(); }
  // The link checks between the steps.
  bool LinkUp() const { return !Stopping() && ctx_.LinkOpen(); }

  void Command(std::initializer_list<int> bytes) {
    if (Stopping()) return;
    SendCommand(ctx_, bytes);
    Step();
  }
  void Packet(std::span<const uint8_t> bytes) {
    if (Stopping()) return;
    SendPacket(ctx_, bytes, SendMode::Acknowledged);
    Step();
  }
  // Waits for the answer to the last command, so that what it fills is there when the
  // sequence reports its end. The event is handed back: the next command may leave at once.
  void AwaitLastReply() {
    if (LinkUp() && ctx_.replyEvent.WaitFor(ctx_.timing.replyWait)) ctx_.replyEvent.Set();
  }
  bool VersionOk() const {
    return ctx_.identity.Get().commandVersion == kRequiredCommandVersion;
  }

 private:
  void Step() {
    if (step_) step_();
  }
  DspContext& ctx_;
  const std::function<bool()>& stop_;
  const std::function<void()>& step_;
};

std::array<int, 4> BlockHeader(uint8_t code, int block) {
  const int offset = kImageBlockSize * block;
  const int length = std::min(kImageBlockSize, kImageSize - offset);
  return {code, offset >> 8, offset & 0xFF, length};
}

}  // namespace

bool RunFullRead(DspContext& ctx, const std::function<bool()>& stop,
                 const std::function<void()>& step) {
  Sequence seq(ctx, stop, step);
  ctx.queueMode = false;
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
  if (!seq.LinkUp()) return false;
  for (int block = 0; block < kImageBlockCount; ++block) {
    const auto h = BlockHeader(cmd::kImageRead, block);
    seq.Command({h[0], h[1], h[2], h[3]});
  }
  // This query waits for the last block's reply, so the image is complete afterwards.
  seq.Command({cmd::kAskMachineSettings});
  if (!seq.LinkUp()) return false;
  ctx.ImageToModel();
  if (!seq.LinkUp()) return false;
  seq.Command({cmd::kAskLearnedKeys});
  seq.AwaitLastReply();
  if (seq.Stopping()) return false;
  ctx.parametersChanged = false;
  ctx.queueMode = true;
  std::this_thread::sleep_for(ctx.timing.sleep50);
  return true;
}

void RunFullWrite(DspContext& ctx, const std::function<bool()>& stop,
                  const std::function<void()>& step) {
  Sequence seq(ctx, stop, step);
  ctx.queueMode = false;
  // The image goes out as it is now; the caller has just filled it from a file.
  const DeviceImage image = ctx.model.Image();
  for (int block = 0; block < kImageBlockCount && seq.LinkUp(); ++block) {
    const auto h = BlockHeader(cmd::kImageWrite, block);
    std::array<uint8_t, 4 + kImageBlockSize> packet{};
    for (int n = 0; n < 4; ++n) packet[n] = static_cast<uint8_t>(h[n]);
    const int offset = kImageBlockSize * block;
    std::copy_n(image.begin() + offset, h[3], packet.begin() + 4);
    seq.Packet(std::span(packet.data(), 4 + static_cast<size_t>(h[3])));
  }
  if (seq.LinkUp()) {
    seq.Command({cmd::kImageWriteEnd});
    seq.AwaitLastReply();
  }
  ctx.queueMode = true;
  std::this_thread::sleep_for(ctx.timing.sleep50);
}

// ---- The runner ----

struct SyncRunner::Core {
  explicit Core(DspContext& c) : ctx(c) {}

  void Start(SyncKind kind, bool delayed);
  void Body(uint64_t ticket, SyncKind kind, std::shared_ptr<std::atomic<bool>> finished);
  void RunRead();
  void RunWrite();
  void ReapFinishedLocked();

  DspContext& ctx;
  std::atomic<bool> stopping{false};
  std::atomic<bool> running{false};
  std::atomic<int> kind{0}, done{0}, total{0};

  mutable std::mutex mutex;  // guards threads, the tickets, waitingReads, active and completed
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
  bool run = false;
  {
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return serving == ticket || stopping; });
    if (k == SyncKind::FullRead) --waitingReads;
    run = !stopping;
  }
  if (run) {
    done = 0;
    total = k == SyncKind::FullRead ? kFullReadCommands : kFullWriteCommands;
    kind = static_cast<int>(k);
    running = true;
    if (k == SyncKind::FullRead) RunRead();
    else RunWrite();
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
  RunFullRead(ctx, [this] { return stopping.load(); }, [this] { ++done; });
  ctx.Events().Post(ConsoleMessage::TransferEnded, 0);
  ctx.ClearStatus();
  ctx.linkIdle = true;
  ctx.Debug("End thread: Delay Read SynchronizeData\n");
}

void SyncRunner::Core::RunWrite() {
  ctx.ClearStatus();
  ctx.linkIdle = false;
  std::this_thread::sleep_for(ctx.timing.sleep100);
  RunFullWrite(ctx, [this] { return stopping.load(); }, [this] { ++done; });
  ctx.parametersChanged = false;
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

void SyncRunner::StartFullRead() { core_->Start(SyncKind::FullRead, false); }
void SyncRunner::StartFullWrite() { core_->Start(SyncKind::FullWrite, false); }
void SyncRunner::StartDelayedFullRead() { core_->Start(SyncKind::FullRead, true); }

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
