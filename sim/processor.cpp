#include "sim/processor.h"

#include <algorithm>

#include "protocol/context.h"
#include "protocol/wire.h"
#include "protocol/write_path.h"
#include "sim/replay.h"
#include "util/thread_name.h"

namespace dspsim {
namespace {

constexpr uint8_t kErrorReply = 0x0A;
constexpr uint8_t kUnknownCommand = 0x01;  // error code for a command the processor lacks
constexpr dsp::ParamKey kMasterVolume{1, 14};
// Converter chips the processor reports in status bytes 16..22: microphone AK5358 (16), every
// output pair CS4398 (17..20), byte 21 unused, music PCM4202 (22).
constexpr std::array<uint8_t, 7> kHardwareCodes = {0x01, 0x02, 0x02, 0x02, 0x02, 0x00, 0x02};
constexpr int kStatusMeters = 6;

dsp::DeviceImage FactoryImage(int slot) {
  // Each slot's factory setting differs in the master volume so a recall is visible.
  dsp::DeviceImage image = dsp::DefaultImage();
  if (const auto* rec = dsp::FindImageRecord(kMasterVolume))
    dsp::WriteBe32(image.data() + rec->WireOffset(), dsp::EncodeHundredths(50 + 5 * slot));
  return image;
}

// A reply of a few fixed bytes followed by a body. (Built with reserve first: growing a short
// vector by insert trips a false array-bounds warning in GCC 12.)
Packet Compose(std::initializer_list<uint8_t> head, std::span<const uint8_t> body) {
  Packet p;
  p.reserve(head.size() + body.size() + 1);
  p.insert(p.end(), head.begin(), head.end());
  p.insert(p.end(), body.begin(), body.end());
  return p;
}

Packet TextReply(uint8_t code, const std::string& text) {
  Packet p = Compose({code}, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  p.push_back(0);
  return p;
}

bool IsWrite(uint8_t code) {
  using namespace dsp::cmd;
  return code == kParamWrite || code == kImageWrite || code == kWriteLearnedKeys ||
         code == kMemoryWrite || code == kWriteMachineSettings;
}

// The last byte of the pitch record: pitch + 5.
size_t PitchByte() {
  const dsp::ImageRecordSpec* rec = dsp::FindImageRecord({4, 21});
  return size_t{rec->WireOffset()} + 3;
}

// Status byte 7 with the pitch the current setting plays (high four bits, pitch + 5).
uint8_t WithPitch(uint8_t formatByte, const dsp::DeviceImage& image) {
  const int pitch = std::min<int>(image[PitchByte()], 10);
  return static_cast<uint8_t>((formatByte & 0x0F) | (pitch << 4));
}

// An image-block read (30 hi lo L) of one of the blocks the fault names.
bool DropsBlock(uint64_t blocks, std::span<const uint8_t> c) {
  if (blocks == 0 || c.size() < 4 || c[0] != 0x30) return false;
  const size_t offset = dsp::ReadBe16(c.data() + 1);
  const size_t block = offset / dsp::kImageBlockSize;
  return offset % dsp::kImageBlockSize == 0 && block < 64 && ((blocks >> block) & 1) != 0;
}

}  // namespace

SimProcessor::SimProcessor(SimIdentity identity, SimFaults faults)
    : identity_(std::move(identity)), faults_(faults) {
  for (int n = 0; n < kSlotCount; ++n) factory_[n] = slots_[n] = FactoryImage(n);
  image_ = slots_[0];
  // Fresh from the factory: the settings record as the console assumes it before a read, and a
  // status block with silent meters, no wireless receivers, stereo input at pitch 0 (the
  // pitch of the factory setting; a zero byte would report -5).
  machine_ = dsp::kFactoryMachineSettings;
  status_[7] = WithPitch(0, image_);
  std::copy(kHardwareCodes.begin(), kHardwareCodes.end(), status_.begin() + 16);
  learnThread_ = std::thread([this] {
    dsp::NameThisThread("sim-learn");
    LearnLoop();
  });
}

SimProcessor::~SimProcessor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  learnCv_.notify_all();
  learnThread_.join();
}

Packets SimProcessor::HandleCommand(std::span<const uint8_t> command) {
  if (command.empty()) return {};
  Packets replies;
  std::chrono::milliseconds latency{0};
  std::string logLine;
  {
    std::lock_guard lock(mutex_);
    ++received_;
    ++perCode_[command[0]];
    log_.emplace_back(command.begin(), command.end());
    if (log_.size() > kCommandLogSize) log_.pop_front();
    logLine = "cmd " + dsp::HexBytes(command);
    const bool silent =
        faults_.silentAfter > 0 && received_ > static_cast<uint64_t>(faults_.silentAfter);
    const bool drop =
        (faults_.dropEvery > 0 && received_ % static_cast<uint64_t>(faults_.dropEvery) == 0) ||
        DropsBlock(faults_.dropBlocks, command);
    // The processor still acts on a command whose reply is lost or withheld.
    if (replay_) {
      replies = replay_->Answer(command);
    } else if (faults_.errorReply != 0 && IsWrite(command[0])) {
      replies.push_back({kErrorReply, static_cast<uint8_t>(faults_.errorReply), command[0],
                         command.size() > 1 ? command[1] : uint8_t{0}});
    } else {
      replies = Apply(command);
    }
    if (silent || drop) {
      replies.clear();
      logLine += silent ? " (silent)" : " (dropped)";
    } else if (faults_.emptyReplies) {
      replies.assign(1, Packet{});
    }
    latency = faults_.latency;
  }
  {
    std::lock_guard lock(sinkMutex_);
    if (logSink_) logSink_(logLine);
  }
  if (latency.count() > 0 && !replies.empty()) std::this_thread::sleep_for(latency);
  return replies;
}

// A received command: its code and bounds-checked argument bytes.
struct SimProcessor::Command {
  std::span<const uint8_t> bytes;
  uint8_t Code() const { return bytes[0]; }
  uint8_t Arg(size_t i) const { return i < bytes.size() ? bytes[i] : 0; }
  size_t Size() const { return bytes.size(); }
  int Slot() const { return std::min<int>(Arg(1), kSlotCount - 1); }
  // 16-bit address at bytes 1..2 (high first), for the image and memory commands.
  size_t Address() const { return dsp::ReadBe16(bytes.data() + 1); }
};

// One handler per command code, named by what the command asks; called with mutex_ held.
struct SimProcessor::Handlers {
  // What the processor answers to a command it lacks, or to a known one too short to act on.
  static Packets Refused(const Command& c) {
    return {{kErrorReply, kUnknownCommand, c.Code(), c.Arg(1)}};
  }
  static Packets Acknowledged(const Command& c) { return {{c.Code()}}; }
  // Copies the bytes after `header` to dest[offset..), as many as there are and fit below end.
  static void StoreAt(const Command& c, size_t header, uint8_t* dest, size_t offset, size_t end) {
    if (offset >= end) return;
    const size_t n = std::min<size_t>({c.Arg(3), c.Size() - header, end - offset});
    std::copy_n(c.bytes.begin() + static_cast<std::ptrdiff_t>(header), n, dest + offset);
  }

  static Packets SelectSlot(SimProcessor& p, const Command& c) {  // first half of storing a file
    p.currentSlot_ = c.Slot();
    return {{c.Code(), c.Arg(1)}};
  }
  static Packets StoreSlot(SimProcessor& p, const Command& c) {
    p.currentSlot_ = c.Slot();
    p.slots_[p.currentSlot_] = p.image_;
    return {{c.Code(), c.Arg(1)}};
  }
  static Packets LoadSlot(SimProcessor& p, const Command& c) {  // 05, and 06 from the factory copy
    const int n = c.Slot();
    if (c.Code() == dsp::cmd::kFactorySlot) p.slots_[n] = p.factory_[n];
    p.currentSlot_ = n;
    p.image_ = p.slots_[n];
    return {{c.Code(), static_cast<uint8_t>(n)}};
  }
  static Packets AskMode(SimProcessor& p, const Command& c) {
    return {{c.Code(), static_cast<uint8_t>(p.currentSlot_)}};
  }
  static Packets ParamWrite(SimProcessor& p, const Command& c) {  // 09 00 group index count values
    if (c.Size() < 5) return Refused(c);
    // Every record of the image takes its values, the pitch's included: the console keeps no
    // copy of that one, but the processor plays it and reports it in the status block.
    if (const dsp::ImageRecordSpec* rec = dsp::FindImageRecord({c.Arg(2), c.Arg(3)})) {
      const size_t values = std::min<size_t>({c.Arg(4), rec->count, (c.Size() - 5) / 4});
      std::copy_n(c.bytes.begin() + 5, values * 4, p.image_.begin() + rec->WireOffset());
    }
    return Acknowledged(c);
  }
  static Packets AskStatus(SimProcessor& p, const Command&) { return {p.StatusReply()}; }
  static Packets ZWave(SimProcessor& p, const Command& c) {  // Z-Wave bytes over USB: 12 L bytes
    p.zwaveLog_.emplace_back(c.bytes.begin() + std::min<size_t>(2, c.Size()),
                             c.bytes.begin() + std::min<size_t>(2 + c.Arg(1), c.Size()));
    if (p.zwaveLog_.size() > kCommandLogSize) p.zwaveLog_.pop_front();
    return {};
  }
  static Packets ImageRead(SimProcessor& p, const Command& c) {  // 30 hi lo L
    if (c.Size() < 4) return Refused(c);
    const size_t offset = c.Address();
    const size_t n =
        offset < p.image_.size() ? std::min<size_t>(c.Arg(3), p.image_.size() - offset) : 0;
    return {Compose({c.Code(), c.Arg(1), c.Arg(2), c.Arg(3)},
                    std::span(p.image_).subspan(std::min(offset, p.image_.size()), n))};
  }
  static Packets ImageWrite(SimProcessor& p, const Command& c) {  // 31 hi lo L bytes
    if (c.Size() < 4) return Refused(c);
    StoreAt(c, 4, p.image_.data(), c.Address(), p.image_.size());
    return Acknowledged(c);
  }
  static Packets MemoryWrite(SimProcessor& p, const Command& c) {  // 85 hi lo L: filter memory
    if (c.Size() < 4) return Refused(c);
    StoreAt(c, 4, p.image_.data(), c.Address(), dsp::kFilterMemorySize);
    return Acknowledged(c);
  }
  static Packets Acknowledge(SimProcessor&, const Command& c) { return Acknowledged(c); }
  static Packets LearnKey(SimProcessor& p, const Command& c) {
    // The key "arrives" after the learn delay, from the learning thread.
    p.learnSlot_ = c.Arg(1);
    p.learnAt_ = std::chrono::steady_clock::now() + p.learnDelay_;
    p.learnCv_.notify_all();
    return {};
  }
  static Packets StopLearning(SimProcessor& p, const Command& c) {
    p.learnSlot_ = 0;
    return Acknowledged(c);
  }
  static Packets AskLearnedKeys(SimProcessor& p, const Command& c) {
    return {Compose({c.Code()}, p.keys_)};
  }
  static Packets WriteLearnedKeys(SimProcessor& p, const Command& c) {
    std::copy_n(c.bytes.begin() + 1, std::min(p.keys_.size(), c.Size() - 1), p.keys_.begin());
    return Acknowledged(c);
  }
  static Packets AskDspDate(SimProcessor& p, const Command& c) {
    return {TextReply(c.Code(), p.identity_.dspDate)};
  }
  static Packets AskVersion(SimProcessor& p, const Command& c) {
    std::span<const uint8_t> board;
    if (p.identity_.board) board = *p.identity_.board;
    return {Compose({c.Code(), static_cast<uint8_t>(p.identity_.version), 0x00}, board)};
  }
  static Packets AskModel(SimProcessor& p, const Command& c) {
    return {TextReply(c.Code(), p.identity_.model)};
  }
  static Packets AskMcuDate(SimProcessor& p, const Command& c) {
    return {TextReply(c.Code(), p.identity_.mcuDate)};
  }
  static Packets Goodbye(SimProcessor& p, const Command&) {
    p.goodbye_ = true;
    return {};
  }
  static Packets WriteMachineSettings(SimProcessor& p, const Command& c) {
    std::copy_n(c.bytes.begin() + 1, std::min(p.machine_.size(), c.Size() - 1), p.machine_.begin());
    return Acknowledged(c);
  }
  static Packets AskMachineSettings(SimProcessor& p, const Command& c) {
    return {Compose({c.Code()}, p.machine_)};
  }

  struct Entry {
    uint8_t code;
    Packets (*handle)(SimProcessor&, const Command&);
  };
  static constexpr Entry kTable[] = {
      {dsp::cmd::kSelectSlot, SelectSlot},
      {dsp::cmd::kStoreSlot, StoreSlot},
      {dsp::cmd::kLoadSlot, LoadSlot},
      {dsp::cmd::kFactorySlot, LoadSlot},
      {dsp::cmd::kAskMode, AskMode},
      {dsp::cmd::kParamWrite, ParamWrite},
      {dsp::cmd::kAskStatus, AskStatus},
      {dsp::cmd::kZWave, ZWave},
      {dsp::cmd::kImageRead, ImageRead},
      {dsp::cmd::kImageWrite, ImageWrite},
      {dsp::cmd::kImageWriteEnd, Acknowledge},
      {dsp::cmd::kLearnKey, LearnKey},
      {dsp::cmd::kStopLearning, StopLearning},
      {dsp::cmd::kAskLearnedKeys, AskLearnedKeys},
      {dsp::cmd::kWriteLearnedKeys, WriteLearnedKeys},
      {dsp::cmd::kReset, Acknowledge},
      {dsp::cmd::kAskDspDate, AskDspDate},
      {dsp::cmd::kAskVersion, AskVersion},
      {dsp::cmd::kAskModel, AskModel},
      {dsp::cmd::kAskMcuDate, AskMcuDate},
      {dsp::cmd::kMemoryWrite, MemoryWrite},
      {dsp::cmd::kGoodbye, Goodbye},
      {dsp::cmd::kWriteMachineSettings, WriteMachineSettings},
      {dsp::cmd::kAskMachineSettings, AskMachineSettings},
  };
};

Packets SimProcessor::Apply(std::span<const uint8_t> bytes) {
  const Command c{bytes};
  for (const Handlers::Entry& e : Handlers::kTable)
    if (e.code == c.Code()) return e.handle(*this, c);
  return Handlers::Refused(c);
}

Packet SimProcessor::StatusReply() {
  status_[7] = WithPitch(status_[7], image_);
  // Meters sweep so a console shows movement; each poll advances them.
  ++statusTick_;
  for (int m = 0; m < kStatusMeters; ++m) {
    const uint32_t phase = (statusTick_ * 7 + static_cast<uint32_t>(m) * 23) % 128;
    status_[m] = static_cast<uint8_t>(phase < 64 ? phase * 4 : (127 - phase) * 4);
  }
  return Compose({0x0E}, status_);
}

void SimProcessor::SetReplay(std::shared_ptr<Replay> replay) {
  std::lock_guard lock(mutex_);
  replay_ = std::move(replay);
}

void SimProcessor::HandleZWave(std::span<const uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  zwaveLog_.emplace_back(bytes.begin(), bytes.end());
  if (zwaveLog_.size() > kCommandLogSize) zwaveLog_.pop_front();
}

void SimProcessor::SetNoticeSink(std::function<void(const Packet&)> sink) {
  std::lock_guard lock(sinkMutex_);
  noticeSink_ = std::move(sink);
}

void SimProcessor::SetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(sinkMutex_);
  logSink_ = std::move(sink);
}

void SimProcessor::Notify(const Packet& packet) {
  if (Silent()) return;
  std::lock_guard lock(sinkMutex_);
  if (noticeSink_) noticeSink_(packet);
}

void SimProcessor::PressSlot(int slot, bool factory) {
  const uint8_t code = factory ? 0x06 : 0x05;
  const uint8_t command[] = {code, static_cast<uint8_t>(std::clamp(slot, 0, kSlotCount - 1))};
  Packets replies;
  {
    std::lock_guard lock(mutex_);
    replies = Apply(command);
  }
  for (const Packet& p : replies) Notify(p);
}

void SimProcessor::EmitZWave(std::span<const uint8_t> frame) {
  Notify(Compose({0x12, static_cast<uint8_t>(frame.size())}, frame));
}

void SimProcessor::LearnLoop() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (learnSlot_ == 0) {
      learnCv_.wait(lock);
      continue;
    }
    if (learnCv_.wait_until(lock, learnAt_) != std::cv_status::timeout) continue;
    if (learnSlot_ == 0 || std::chrono::steady_clock::now() < learnAt_) continue;
    const int slot = learnSlot_;
    learnSlot_ = 0;
    const uint8_t keyCode = SimKeyCode(slot);
    keys_[0] = kLearnedFlag;
    if (slot < static_cast<int>(keys_.size())) keys_[static_cast<size_t>(slot)] = keyCode;
    const Packet notice{0x60, kLearnedFlag, static_cast<uint8_t>(slot), keyCode};
    lock.unlock();
    Notify(notice);
    lock.lock();
  }
}

SimFaults SimProcessor::Faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

void SimProcessor::SetFaults(const SimFaults& faults) {
  std::lock_guard lock(mutex_);
  faults_ = faults;
}

bool SimProcessor::Silent() const {
  std::lock_guard lock(mutex_);
  return faults_.silentAfter > 0 && received_ >= static_cast<uint64_t>(faults_.silentAfter);
}

bool SimProcessor::ShouldClose() const {
  std::lock_guard lock(mutex_);
  return faults_.closeAfter > 0 && received_ >= static_cast<uint64_t>(faults_.closeAfter);
}

dsp::DeviceImage SimProcessor::Image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

void SimProcessor::SetImage(const dsp::DeviceImage& image) {
  std::lock_guard lock(mutex_);
  image_ = image;
}

dsp::FilterMemory SimProcessor::Filter() const {
  std::lock_guard lock(mutex_);
  dsp::FilterMemory f{};
  std::copy_n(image_.begin(), f.size(), f.begin());
  return f;
}

dsp::DeviceImage SimProcessor::SlotImage(int slot) const {
  std::lock_guard lock(mutex_);
  return slots_[static_cast<size_t>(std::clamp(slot, 0, kSlotCount - 1))];
}

uint32_t SimProcessor::WireWord(dsp::ParamKey key, int value) const {
  const dsp::ImageRecordSpec* rec = dsp::FindImageRecord(key);
  if (!rec || value < 0 || value >= rec->count) return 0;
  std::lock_guard lock(mutex_);
  return dsp::ReadBe32(image_.data() + rec->WireOffset() + 4 * value);
}

int SimProcessor::CurrentSlot() const {
  std::lock_guard lock(mutex_);
  return currentSlot_;
}

SimIdentity SimProcessor::Identity() const {
  std::lock_guard lock(mutex_);
  return identity_;
}

std::array<uint8_t, 14> SimProcessor::MachineSettings() const {
  std::lock_guard lock(mutex_);
  return machine_;
}

std::array<uint8_t, 30> SimProcessor::LearnedKeys() const {
  std::lock_guard lock(mutex_);
  return keys_;
}

std::array<uint8_t, 30> SimProcessor::Status() const {
  std::lock_guard lock(mutex_);
  std::array<uint8_t, 30> status = status_;
  status[7] = WithPitch(status[7], image_);
  return status;
}

void SimProcessor::SetInputFormat(int format) {
  std::lock_guard lock(mutex_);
  status_[7] = static_cast<uint8_t>((status_[7] & 0xF0) | (std::clamp(format, 0, 8) & 0x0F));
}

void SimProcessor::SetPitch(int pitch) {
  std::lock_guard lock(mutex_);
  image_[PitchByte()] = static_cast<uint8_t>(std::clamp(pitch, -5, 5) + 5);
}

void SimProcessor::SetLearnDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  learnDelay_ = delay;
}

uint64_t SimProcessor::ReceivedCount() const {
  std::lock_guard lock(mutex_);
  return received_;
}

uint64_t SimProcessor::CountOf(uint8_t code) const {
  std::lock_guard lock(mutex_);
  return perCode_[code];
}

std::vector<Packet> SimProcessor::CommandLog() const {
  std::lock_guard lock(mutex_);
  return {log_.begin(), log_.end()};
}

std::vector<Packet> SimProcessor::ZWaveLog() const {
  std::lock_guard lock(mutex_);
  return {zwaveLog_.begin(), zwaveLog_.end()};
}

bool SimProcessor::GoodbyeReceived() const {
  std::lock_guard lock(mutex_);
  return goodbye_;
}

}  // namespace dspsim
