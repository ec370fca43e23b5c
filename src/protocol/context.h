// The process-wide state of one console: the model and image, the link switches and flags, the
// processor's identity, status, settings and learned keys. The program makes one; tests make as
// many as they like.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "protocol/console_events.h"
#include "protocol/link_recorder.h"
#include "protocol/parameter_model.h"
#include "protocol/reply_event.h"
#include "protocol/send_queue.h"
#include "protocol/timing.h"
#include "protocol/transport.h"
#include "protocol/undo_history.h"

namespace dsp {

// A value guarded by its own mutex, handed out by copy.
template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T v) : value_(std::move(v)) {}
  T Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Set(T v) {
    std::lock_guard lock(mutex_);
    value_ = std::move(v);
  }
  template <typename F>
  auto Update(F&& f) {
    std::lock_guard lock(mutex_);
    return f(value_);
  }

 private:
  mutable std::mutex mutex_;  // guards value_
  T value_{};
};

constexpr int kModelNameMax = 31;
constexpr int kDateMax = 10;
constexpr int kRequiredCommandVersion = 20;

struct Identity {
  int commandVersion = 17;
  std::string modelName = "Unknown";
  std::string mcuDate = "2016-10-03";
  std::string dspDate = "2016-11-30";
  std::array<uint8_t, 6> inputBoard{};
};

constexpr int kStatusBlockSize = 30;
using StatusBlock = std::array<uint8_t, kStatusBlockSize>;
constexpr int kMachineSettingsSize = 14;
using MachineSettingsRecord = std::array<uint8_t, kMachineSettingsSize>;
// A record as it leaves the factory: no start-up volumes, nothing locked, both maximum volumes at
// 99. The console holds it until the processor reports its own, so the ribbon's volumes are not
// limited before a read.
constexpr MachineSettingsRecord kFactoryMachineSettings{0, 0, 0, 0, 0, 99, 99, 0, 0, 0, 0, 0, 0, 0};
struct MachineSettings {
  MachineSettingsRecord processor = kFactoryMachineSettings;  // as the processor last reported it
  MachineSettingsRecord edit = kFactoryMachineSettings;       // what the settings window is editing
};
constexpr int kLearnedKeyTableSize = 30;
using LearnedKeyTable = std::array<uint8_t, kLearnedKeyTableSize>;

// An error reply (0A) with a nonzero code: the processor refused a command.
struct ProcessorRefusal {
  uint8_t code = 0;
  uint8_t command1 = 0, command2 = 0;  // the first two bytes of the refused command
};

// What the processor has answered, kept by the dispatcher: how many replies of each code came
// back, the refusals among the error replies, and which image blocks a full read got. Callers
// take a count before a command and compare after its reply, so a command line can tell an
// answer from an acknowledgement of something else, and a refusal from success.
class ReplyLog {
 public:
  void Count(uint8_t code) {
    counts_[code].fetch_add(1);
    total_.fetch_add(1);
  }
  uint64_t CountOf(uint8_t code) const { return counts_[code].load(); }
  uint64_t Total() const { return total_.load(); }

  void Refused(const ProcessorRefusal& r) {
    lastRefusal_.Set(r);
    refusals_.fetch_add(1);
  }
  uint64_t Refusals() const { return refusals_.load(); }
  ProcessorRefusal LastRefusal() const { return lastRefusal_.Get(); }

  // Bit i: image block i of the running full read came back whole.
  void ClearImageBlocks() { imageBlocks_ = 0; }
  void ImageBlockArrived(int block) { imageBlocks_.fetch_or(uint64_t{1} << block); }
  uint64_t ImageBlocks() const { return imageBlocks_.load(); }

 private:
  std::array<std::atomic<uint64_t>, 256> counts_{};
  std::atomic<uint64_t> total_{0};
  std::atomic<uint64_t> refusals_{0};
  Guarded<ProcessorRefusal> lastRefusal_;
  std::atomic<uint64_t> imageBlocks_{0};
};

class DspContext {
 public:
  explicit DspContext(LinkTiming timing = {});
  ~DspContext();
  DspContext(const DspContext&) = delete;
  DspContext& operator=(const DspContext&) = delete;

  ParameterModel model;
  // The console's edits, step by step. Records nothing until a thread enables it.
  UndoHistory history{model};
  SendQueue sendQueue;
  ReplyEvent replyEvent;
  LinkTiming timing;

  // Link and sequence switches.
  std::atomic<LinkKind> linkKind{LinkKind::Usb};
  std::atomic<bool> queueMode{true};
  std::atomic<bool> coalesceWrites{true};
  std::atomic<bool> awaitingReply{false};
  std::atomic<bool> linkIdle{true};

  // Mode state.
  std::atomic<bool> parametersChanged{false};
  // Edits were made while no link was open: the console holds a setting no processor has. A
  // complete full read (which replaces them) or full write (which delivers them) ends it.
  std::atomic<bool> unsentEdits{false};
  std::atomic<int> currentMode{0};
  std::atomic<int> pendingStoreSlot{-1};  // -1: no slot waits for a file's setting

  // The processor's first error reply of this run was reported; later ones are not.
  std::atomic<bool> processorErrorShown{false};
  // Replies dispatched since the context was made: a caller that sent n acknowledged commands
  // sees whether n answers came back, not only that the last one did.
  std::atomic<uint64_t> repliesDispatched{0};

  Guarded<Identity> identity;
  Guarded<StatusBlock> status;
  Guarded<MachineSettings> machineSettings;
  Guarded<LearnedKeyTable> learnedKeys;
  ReplyLog replies;

  // The active transport; null while nothing is connected.
  void SetTransport(std::shared_ptr<LinkTransport> transport);
  std::shared_ptr<LinkTransport> Transport() const;
  bool LinkOpen() const;
  // A link whose last reference goes away on one of its own threads cannot join that thread:
  // it is kept here, closed, and destroyed (its threads joined) by the next ReapTransports() on
  // another thread, at the latest when the context goes.
  void RetireTransport(std::unique_ptr<LinkTransport> transport);
  void ReapTransports();

  void SetEvents(ConsoleEvents* events);  // null restores the silent default
  ConsoleEvents& Events() const;

  // Diagnostic lines; silent unless a sink is set.
  void SetDebugSink(std::function<void(std::string_view)> sink);
  void Debug(std::string_view line) const;

  // Frame recording. Transports call RecordFrame for every frame; it costs one atomic load
  // while nobody records.
  void AddRecorder(std::shared_ptr<LinkRecorder> recorder);
  void RemoveRecorder(const LinkRecorder* recorder);
  void RecordFrame(FrameDirection direction, LinkKind kind, std::span<const uint8_t> bytes) const;
  bool Recording() const { return recording_.load(); }

  // Lets the surround room settings follow the filter memory (installed by the room code).
  void SetRoomSettingsHook(std::function<void()> hook);
  void RunRoomSettingsHook() const;

  // Replies 05/06 (the processor loaded a new setting) ask for a full read. The synchronisation
  // code installs the hook: it starts the read on its own thread and queues a second request
  // behind a running one. The dispatcher only calls it and never waits for the read.
  void SetDelayedFullReadHook(std::function<void()> hook);
  void RunDelayedFullReadHook() const;

  // Both replace the whole setting, so they also clear the edit history.
  void ImageToModel();
  void LoadDefaultImage();

  // Console-side state of the sound operations (room layout, compressor values, link flags, the
  // equalizer copy slot...): one object of each type per context, made on first use and alive as
  // long as the context. The objects guard their own contents.
  template <typename T>
  T& Attached() const;

  void ResetIdentity() { identity.Set(Identity{}); }
  void ClearStatus() { status.Set(StatusBlock{}); }

 private:
  mutable std::mutex mutex_;  // guards transport_, events_, debugSink_, roomHook_, fullReadHook_
  std::shared_ptr<LinkTransport> transport_;
  ConsoleEvents* events_ = nullptr;
  mutable NullConsoleEvents nullEvents_;
  std::function<void(std::string_view)> debugSink_;
  std::function<void()> roomHook_;
  std::function<void()> fullReadHook_;
  std::mutex retiredMutex_;  // guards retired_
  std::vector<std::unique_ptr<LinkTransport>> retired_;
  mutable std::mutex recorderMutex_;  // guards recorders_ and serialises the calls into them
  std::vector<std::shared_ptr<LinkRecorder>> recorders_;
  std::atomic<bool> recording_{false};
  mutable std::mutex attachedMutex_;  // guards attached_ (not the objects it holds)
  mutable std::unordered_map<std::type_index, std::shared_ptr<void>> attached_;
};

template <typename T>
T& DspContext::Attached() const {
  std::lock_guard lock(attachedMutex_);
  std::shared_ptr<void>& slot = attached_[std::type_index(typeid(T))];
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}

}  // namespace dsp
