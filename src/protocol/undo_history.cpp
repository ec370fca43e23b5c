/*
 * Records edit steps from the model's before-change reports: the open step keeps the first old
 * value of every cell, image byte and filter byte it touches, and closing it compares those with
 * the model's current values to build the changed cells, byte runs and a menu topic. A step opens
 * with an explicit gesture (depth_ counts nesting) or implicitly on the first recorded write
 * outside one. Closing pushes it on the undo stack and clears redo. Replay takes a step off one
 * stack with BeginUndo or BeginRedo, which turns recording off, and the matching Finish call puts
 * it on the other stack and turns recording back on. mutex_ guards the shared state, and the
 * listener is always called with it released.
 */
#include "protocol/undo_history.h"

#include <algorithm>
#include <set>

#include "eq/eq_band.h"
#include "eq/eq_banks.h"

namespace dsp {
namespace {

// Builds maximal runs of bytes that were both touched and changed; an untouched or unchanged byte
// ends a run. Example: touched {2,3,4}, with bytes 2 and 4 changed and 3 equal, gives two one-byte
// runs at offsets 2 and 4.
template <size_t N, typename Bytes>
std::vector<ByteRun> ChangedRuns(const std::bitset<N>& touched, const Bytes& before,
                                 const Bytes& after) {
  std::vector<ByteRun> runs;
  for (size_t n = 0; n < N;) {
    if (!touched[n] || before[n] == after[n]) {
      ++n;
      continue;
    }
    ByteRun run;
    run.offset = static_cast<uint16_t>(n);
    for (; n < N && touched[n] && before[n] != after[n]; ++n) {
      run.before.push_back(before[n]);
      run.after.push_back(after[n]);
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

// Bank and band of a band record offset; {-1, -1} outside the band records.
std::pair<int, int> BandAt(int offset) {
  // Scans the banks in order. The band is the distance into the bank divided by the record size,
  // so start + 2 * kBandRecordSize + 1 gives band 2.
  for (int bank = 0; bank < kBankCount; ++bank) {
    const int start = kBankStart[bank];
    if (offset >= start && offset < start + kBandRecordSize * kBankRecords[bank])
      return {bank, (offset - start) / kBandRecordSize};
  }
  return {-1, -1};
}

// Compares the four decoded fields. Exactly one difference names that field; none or more than one
// gives Several.
StepTopic::BandField ChangedField(const uint8_t* before, const uint8_t* after) {
  const BandRecord a = LoadBandRecord(before), b = LoadBandRecord(after);
  const int changes =
      (a.gainCode != b.gainCode) + (a.freq != b.freq) + (a.q1000 != b.q1000) + (a.type != b.type);
  if (changes != 1) return StepTopic::BandField::Several;
  if (a.gainCode != b.gainCode) return StepTopic::BandField::Gain;
  if (a.freq != b.freq) return StepTopic::BandField::Frequency;
  if (a.q1000 != b.q1000) return StepTopic::BandField::Q;
  return StepTopic::BandField::Type;
}

}  // namespace

UndoHistory::OpenStep::OpenStep() = default;

// The clock defaults to steady_clock and can be replaced through SetClock. The destructor removes
// the observer again, so the model stops reporting to this object.
UndoHistory::UndoHistory(ParameterModel& model) : model_(model) {
  clock_ = [] { return std::chrono::steady_clock::now(); };
  model_.SetObserver(this);
}

UndoHistory::~UndoHistory() {
  model_.SetObserver(nullptr);
}

// Recording() compares owner_ with the current thread. The default id set by Disable matches no
// running thread.
void UndoHistory::EnableForThisThread() {
  owner_ = std::this_thread::get_id();
}

void UndoHistory::Disable() {
  owner_ = std::thread::id{};
}

bool UndoHistory::Enabled() const {
  return owner_.load() != std::thread::id{};
}

void UndoHistory::SetClock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

void UndoHistory::SetListener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

// Off during a replay, so the writes that put a step back do not record a new step.
bool UndoHistory::Recording() const {
  return !replaying_.load() && owner_.load() == std::this_thread::get_id();
}

// The listener is copied under the lock and called after it is released, so a listener that calls
// CanUndo or similar does not deadlock on the non-recursive mutex.
void UndoHistory::Notify(HistoryEvent e) {
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
  }
  if (listener) listener(e);
}

// Only a step opened outside any gesture is implicit: it takes nextMergeKey_ and may merge. The
// true result tells the caller to post ImplicitOpened after unlocking.
bool UndoHistory::EnsureOpenLocked() {
  if (open_) return false;
  open_.emplace();
  open_->implicit = depth_ == 0;
  if (open_->implicit) {
    open_->mergeKey = nextMergeKey_;
    MergeWithLastLocked();
  }
  return open_->implicit;
}

// Only the outermost Begin opens a step; nested calls just raise depth_. Any implicit step is
// closed first, so its writes stay out of the gesture.
void UndoHistory::BeginGesture(const std::string& mergeKey) {
  {
    std::lock_guard lock(mutex_);
    if (depth_++ > 0) return;
  }
  CloseOpen();  // an implicit step still open ends here
  std::lock_guard lock(mutex_);
  open_.emplace();
  open_->mergeKey = mergeKey;
  MergeWithLastLocked();
}

// Merging needs a non-empty equal key, an empty redo stack, a mergeable last step, and a pause of
// at most kMergePause. Example: a last step ending at 1000 ms merges a gesture at 1500 ms (500 ms)
// but not one at 1800 ms (800 ms).
void UndoHistory::MergeWithLastLocked() {
  const std::string& key = open_->mergeKey;
  if (key.empty() || undo_.empty() || !redo_.empty()) return;
  const ClosedStep& last = undo_.back();
  if (!last.mergeable || last.step.mergeKey != key || clock_() - last.ended > kMergePause) return;
  Reopen(*open_, last.step);
  undo_.pop_back();
}

void UndoHistory::SetNextMergeKey(const std::string& mergeKey) {
  std::lock_guard lock(mutex_);
  nextMergeKey_ = mergeKey;
}

// An End without a matching Begin is ignored. Only the End that brings depth_ back to zero closes
// the step.
void UndoHistory::EndGesture() {
  {
    std::lock_guard lock(mutex_);
    if (depth_ == 0 || --depth_ > 0) return;
  }
  CloseOpen();
}

// Only an implicit step is closed here; a gesture's step stays open until its End.
void UndoHistory::CloseImplicitStep() {
  {
    std::lock_guard lock(mutex_);
    if (!open_ || !open_->implicit) return;
  }
  CloseOpen();
}

// The open step is taken out under the lock and built without it, because BuildStep reads the
// model.
void UndoHistory::CloseOpen() {
  std::optional<OpenStep> open;
  {
    std::lock_guard lock(mutex_);
    open.swap(open_);
  }
  if (!open) return;
  EditStep step = BuildStep(*open);
  if (step.writes.empty() || (step.cells.empty() && step.image.empty() && step.filter.empty()))
    return;  // nothing reached the processor, or nothing changed: no step to take back
  {
    std::lock_guard lock(mutex_);
    // A new step makes the undone steps unreachable, so redo is dropped. The oldest steps fall off
    // beyond kMaxSteps.
    redo_.clear();
    undo_.push_back({std::move(step), clock_(), true});
    while (undo_.size() > kMaxSteps) undo_.pop_front();
  }
  Notify(HistoryEvent::Changed);
}

// Cells are compared by value, and image and filter bytes through ChangedRuns against the model's
// current contents.
EditStep UndoHistory::BuildStep(const OpenStep& open) const {
  EditStep step;
  step.writes = open.writes;
  step.mergeKey = open.mergeKey;
  for (const auto& [key, before] : open.cellsBefore) {
    const ModelCell after = model_.ModelValue(key);
    if (after != before) step.cells.push_back({key, before, after});
  }
  const DeviceImage image = model_.Image();
  const FilterMemory filter = model_.Filter();
  step.image = ChangedRuns(open.imageTouched, open.imageBefore, image);
  step.filter = ChangedRuns(open.filterTouched, open.filterBefore, filter);

  // The menu names the band when one band changed, the bank when several of one bank did, the
  // room when its layout or levels did, and otherwise the first parameter written.
  std::set<std::pair<int, int>> bands;
  // Collects each (bank, band) whose record contains a changed filter byte.
  for (const ByteRun& run : step.filter)
    for (size_t n = 0; n < run.after.size(); ++n)
      if (auto b = BandAt(run.offset + static_cast<int>(n)); b.first >= 0) bands.insert(b);
  // The first parameter write whose key FindParam knows; writes with unknown keys cannot name the
  // step.
  const auto firstParam = std::find_if(
      step.writes.begin(), step.writes.end(),
      [](const StepWrite& w) { return w.kind == StepWrite::Kind::Parameter && FindParam(w.key); });
  // Linked outputs follow the gesture made on the first: name that one.
  if (!bands.empty())
    std::erase_if(bands, [first = bands.begin()->first](auto b) { return b.first != first; });
  // A crossover band carries its sections along: the step is on the crossover band.
  if (bands.size() > 1 && IsChannelBank(bands.begin()->first) &&
      bands.begin()->second == kCrossoverBand &&
      bands.rbegin()->second <= kCrossoverBand + kCrossoverSections)
    std::erase_if(bands, [](auto b) { return b.second != kCrossoverBand; });
  // A run [offset, end) counts as a room change when it overlaps the span from kRoomLevelsOffset
  // to the end of the room settings, or when it covers kLocateOffset.
  const bool room = std::any_of(step.filter.begin(), step.filter.end(), [](const ByteRun& run) {
    const int end = run.offset + static_cast<int>(run.after.size());
    return (run.offset < kRoomSettingsOffset + kRoomSettingsSize && end > kRoomLevelsOffset) ||
           (run.offset <= kLocateOffset && end > kLocateOffset);
  });
  // Precedence: room only when no band changed; one band gives Band; several bands give Bank of
  // the first; otherwise the first known parameter; failing all of these the topic stays Other.
  if (bands.empty() && room) {
    step.topic.kind = StepTopic::Kind::Room;
  } else if (bands.size() == 1) {
    const auto [bank, band] = *bands.begin();
    // The same record offset indexes both the filter memory saved before the step and the current
    // one, to find the field that changed.
    const int at = BandRecordOffset(bank, band);
    step.topic = {
        StepTopic::Kind::Band, ChangedField(&open.filterBefore[at], &filter[at]), {}, bank, band};
  } else if (!bands.empty()) {
    step.topic.kind = StepTopic::Kind::Bank;
    step.topic.bank = bands.begin()->first;
  } else if (firstParam != step.writes.end()) {
    step.topic.kind = StepTopic::Kind::Parameter;
    step.topic.key = firstParam->key;
  }
  return step;
}

// Marks the merged step's bytes as touched with its before-values, so later changes keep the
// oldest value. Its write list replaces that of the fresh open step.
void UndoHistory::Reopen(OpenStep& into, const EditStep& step) {
  for (const CellChange& c : step.cells) into.cellsBefore.emplace(c.key, c.before);
  for (const ByteRun& run : step.image)
    for (size_t n = 0; n < run.before.size(); ++n) {
      into.imageTouched.set(run.offset + n);
      into.imageBefore[run.offset + n] = run.before[n];
    }
  for (const ByteRun& run : step.filter)
    for (size_t n = 0; n < run.before.size(); ++n) {
      into.filterTouched.set(run.offset + n);
      into.filterBefore[run.offset + n] = run.before[n];
    }
  into.writes = step.writes;
}

// One entry per key. A repeated write keeps the largest count, so the replay covers the widest
// record written.
void UndoHistory::NoteParameterWrite(ParamKey key, int count) {
  if (!Recording()) return;
  bool opened;
  {
    std::lock_guard lock(mutex_);
    opened = EnsureOpenLocked();
    auto& writes = open_->writes;
    auto it = std::find_if(writes.begin(), writes.end(), [&](const StepWrite& w) {
      return w.kind == StepWrite::Kind::Parameter && w.key == key;
    });
    if (it != writes.end())
      it->count = std::max(it->count, count);
    else
      writes.push_back({StepWrite::Kind::Parameter, key, count, 0, 0});
  }
  if (opened) Notify(HistoryEvent::ImplicitOpened);
}

// A memory write is dropped as a duplicate only when both address and length match an existing
// entry.
void UndoHistory::NoteMemoryWrite(uint16_t address, int length) {
  if (!Recording()) return;
  bool opened;
  {
    std::lock_guard lock(mutex_);
    opened = EnsureOpenLocked();
    const StepWrite w{StepWrite::Kind::Memory, {}, 0, address, length};
    auto& writes = open_->writes;
    if (std::find(writes.begin(), writes.end(), w) == writes.end()) writes.push_back(w);
  }
  if (opened) Notify(HistoryEvent::ImplicitOpened);
}

// emplace leaves an existing entry alone, so a cell changed twice keeps its value from before the
// step.
void UndoHistory::BeforeCellChange(ParamKey key, const ModelCell& old) {
  if (!Recording()) return;
  bool opened;
  {
    std::lock_guard lock(mutex_);
    opened = EnsureOpenLocked();
    open_->cellsBefore.emplace(key, old);  // the first value of the step wins
  }
  if (opened) Notify(HistoryEvent::ImplicitOpened);
}

// Bytes past kImageSize are ignored. Only the first change to each byte records its old value.
void UndoHistory::BeforeImageChange(size_t offset, std::span<const uint8_t> old) {
  if (!Recording()) return;
  bool opened;
  {
    std::lock_guard lock(mutex_);
    opened = EnsureOpenLocked();
    for (size_t n = 0; n < old.size() && offset + n < kImageSize; ++n)
      if (!open_->imageTouched.test(offset + n)) {
        open_->imageTouched.set(offset + n);
        open_->imageBefore[offset + n] = old[n];
      }
  }
  if (opened) Notify(HistoryEvent::ImplicitOpened);
}

void UndoHistory::BeforeFilterChange(size_t offset, std::span<const uint8_t> old) {
  if (!Recording()) return;
  bool opened;
  {
    std::lock_guard lock(mutex_);
    opened = EnsureOpenLocked();
    for (size_t n = 0; n < old.size() && offset + n < kFilterMemorySize; ++n)
      if (!open_->filterTouched.test(offset + n)) {
        open_->filterTouched.set(offset + n);
        open_->filterBefore[offset + n] = old[n];
      }
  }
  if (opened) Notify(HistoryEvent::ImplicitOpened);
}

bool UndoHistory::CanUndo() const {
  std::lock_guard lock(mutex_);
  return !undo_.empty();
}

bool UndoHistory::CanRedo() const {
  std::lock_guard lock(mutex_);
  return !redo_.empty();
}

std::optional<StepTopic> UndoHistory::UndoTopic() const {
  std::lock_guard lock(mutex_);
  if (undo_.empty()) return std::nullopt;
  return undo_.back().step.topic;
}

std::optional<StepTopic> UndoHistory::RedoTopic() const {
  std::lock_guard lock(mutex_);
  if (redo_.empty()) return std::nullopt;
  return redo_.back().topic;
}

size_t UndoHistory::UndoCount() const {
  std::lock_guard lock(mutex_);
  return undo_.size();
}

size_t UndoHistory::RedoCount() const {
  std::lock_guard lock(mutex_);
  return redo_.size();
}

// A gesture still running gets a fresh open step, so its later writes record against the replaced
// setting. Cleared is posted only when steps existed.
void UndoHistory::Clear() {
  bool had;
  {
    std::lock_guard lock(mutex_);
    had = !undo_.empty() || !redo_.empty();
    undo_.clear();
    redo_.clear();
    open_.reset();
    if (depth_ > 0) open_.emplace();  // the gesture goes on, from the new setting
  }
  if (had) Notify(HistoryEvent::Cleared);
}

// Refused during a gesture. Any implicit step is closed first, so it is the step undone.
// FinishUndo must follow, because recording stays off until it does.
std::optional<EditStep> UndoHistory::BeginUndo() {
  {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) return std::nullopt;  // not in the middle of a gesture
  }
  CloseOpen();
  std::lock_guard lock(mutex_);
  if (undo_.empty()) return std::nullopt;
  EditStep step = std::move(undo_.back().step);
  undo_.pop_back();
  replaying_ = true;
  return step;
}

std::optional<EditStep> UndoHistory::BeginRedo() {
  {
    std::lock_guard lock(mutex_);
    if (depth_ > 0) return std::nullopt;  // not in the middle of a gesture
  }
  CloseOpen();
  std::lock_guard lock(mutex_);
  if (redo_.empty()) return std::nullopt;
  EditStep step = std::move(redo_.back());
  redo_.pop_back();
  replaying_ = true;
  return step;
}

void UndoHistory::FinishUndo(EditStep step) {
  {
    std::lock_guard lock(mutex_);
    redo_.push_back(std::move(step));
    replaying_ = false;
  }
  Notify(HistoryEvent::Changed);
}

// The step gets no end time and cannot merge, so the next gesture always starts a new step.
void UndoHistory::FinishRedo(EditStep step) {
  {
    std::lock_guard lock(mutex_);
    // A step done again never merges with the next gesture.
    undo_.push_back({std::move(step), {}, false});
    replaying_ = false;
  }
  Notify(HistoryEvent::Changed);
}

}  // namespace dsp
