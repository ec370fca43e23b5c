// The console's edit history: which model cells, image records and filter-memory bytes one user
// gesture changed (old and new values) and which writes it sent, so that the step can be taken
// back and done again by sending the same kind of writes. The recorder only records; sending the
// old or new values again is the replay's job (presets/edit_history.h).
#pragma once

#include <atomic>
#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/filter_memory.h"
#include "protocol/parameter_model.h"

namespace dsp {

// One write a step sent, in the order it was first sent. Replaying sends each once with the
// values the model holds after the step's bytes were put back.
struct StepWrite {
  enum class Kind { Parameter, Memory } kind = Kind::Parameter;
  ParamKey key{};  // Parameter: the key; count values of its record
  int count = 1;
  uint16_t address = 0;  // Memory: filter-memory range
  int length = 0;
  friend bool operator==(const StepWrite&, const StepWrite&) = default;
};

// A run of bytes of the image or the filter memory with its values before and after the step.
struct ByteRun {
  uint16_t offset = 0;
  std::vector<uint8_t> before, after;
};

struct CellChange {
  ParamKey key;
  ModelCell before, after;
};

// What a step changed, for its menu text.
struct StepTopic {
  enum class Kind { Parameter, Band, Bank, Room, Other } kind = Kind::Other;
  enum class BandField { Gain, Frequency, Q, Type, Several } field = BandField::Several;
  ParamKey key{};  // Parameter: the first key written
  int bank = -1;   // Band, Bank
  int band = -1;   // Band
  friend bool operator==(const StepTopic&, const StepTopic&) = default;
};

struct EditStep {
  std::vector<CellChange> cells;
  std::vector<ByteRun> image, filter;
  std::vector<StepWrite> writes;
  StepTopic topic;
  std::string mergeKey;
};

enum class HistoryEvent {
  Changed,         // a step was added, taken back or done again
  Cleared,         // the processor's setting was replaced: every step is gone
  ImplicitOpened,  // a write outside any gesture opened a step; close it when the edit is over
};

class UndoHistory final : public ModelObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Listener = std::function<void(HistoryEvent)>;

  // Wheel notches or key presses on the same item with no longer pause merge into one step.
  static constexpr std::chrono::milliseconds kMergePause{700};
  static constexpr size_t kMaxSteps = 200;

  explicit UndoHistory(ParameterModel& model);
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Recording is on for edits made on the calling thread only: replies and whole-image transfers
  // on the link's threads change the model too, and are not edits.
  void EnableForThisThread();
  void Disable();
  bool Enabled() const;
  void SetClock(Clock clock);
  // The listener may be called on any thread that edits or clears, sometimes while the model is
  // locked: it must only hand the event on (post it), never touch the model itself.
  void SetListener(Listener listener);

  // One gesture is one step: everything written between the outermost Begin and End. A gesture
  // with a merge key that begins within kMergePause of the end of the last step with the same
  // key (nothing undone in between) continues that step.
  void BeginGesture(const std::string& mergeKey = {});
  void EndGesture();
  // The merge key of the next step a write outside any gesture opens (a wheel notch or a key
  // press whose handler writes); empty for none.
  void SetNextMergeKey(const std::string& mergeKey);
  // Closes the step a write outside any gesture opened (the console does this when the event
  // that caused the write has been handled). Begin, Undo and Redo close it as well.
  void CloseImplicitStep();

  // Called by the write path before it stores and sends anything.
  void NoteParameterWrite(ParamKey key, int count);
  void NoteMemoryWrite(uint16_t address, int length);

  bool CanUndo() const;
  bool CanRedo() const;
  std::optional<StepTopic> UndoTopic() const;
  std::optional<StepTopic> RedoTopic() const;
  size_t UndoCount() const;
  size_t RedoCount() const;

  // Forgets every step (the processor's whole setting was replaced).
  void Clear();

  // For the replay: take the step to undo (or redo) off its stack and, once it has been applied,
  // hand it to the other one. While a replay runs nothing is recorded.
  std::optional<EditStep> BeginUndo();
  std::optional<EditStep> BeginRedo();
  void FinishUndo(EditStep step);
  void FinishRedo(EditStep step);

  // ModelObserver: the model reports every change before it makes it.
  void BeforeCellChange(ParamKey key, const ModelCell& old) override;
  void BeforeImageChange(size_t offset, std::span<const uint8_t> old) override;
  void BeforeFilterChange(size_t offset, std::span<const uint8_t> old) override;

 private:
  struct OpenStep {
    // Declared here and defaulted in the source file: clang cannot use the member initialisers
    // below to default-construct a nested class before the enclosing class is complete.
    OpenStep();
    std::map<ParamKey, ModelCell> cellsBefore;
    std::bitset<kImageSize> imageTouched;
    DeviceImage imageBefore{};
    std::bitset<kFilterMemorySize> filterTouched;
    FilterMemory filterBefore{};
    std::vector<StepWrite> writes;
    std::string mergeKey;
    bool implicit = false;
  };
  struct ClosedStep {
    EditStep step;
    std::chrono::steady_clock::time_point ended;
    bool mergeable = true;
  };

  bool Recording() const;
  // Opens an implicit step when nothing is open; true when it did. Caller holds mutex_.
  bool EnsureOpenLocked();
  // Continues the last step instead of the open one when the merge rule allows. Holds mutex_.
  void MergeWithLastLocked();
  void Notify(HistoryEvent e);
  void CloseOpen();
  EditStep BuildStep(const OpenStep& open) const;
  static void Reopen(OpenStep& into, const EditStep& step);

  ParameterModel& model_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<bool> replaying_{false};

  mutable std::mutex mutex_;  // guards everything below
  Clock clock_;
  Listener listener_;
  int depth_ = 0;
  std::string nextMergeKey_;
  std::optional<OpenStep> open_;
  std::deque<ClosedStep> undo_;
  std::vector<EditStep> redo_;
};

// Makes everything written in its lifetime one step (nested inside a longer gesture it adds
// nothing): the bank operations use it so a reset or a paste is one step wherever it is called.
class EditGesture {
 public:
  explicit EditGesture(UndoHistory& history, const std::string& mergeKey = {}) : history_(history) {
    history_.BeginGesture(mergeKey);
  }
  ~EditGesture() { history_.EndGesture(); }
  EditGesture(const EditGesture&) = delete;
  EditGesture& operator=(const EditGesture&) = delete;

 private:
  UndoHistory& history_;
};

}  // namespace dsp
