#include "sim/processor.h"

#include <algorithm>

#include "protocol/context.h"
#include "protocol/wire.h"
#include "sim/replay.h"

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
  switch (code) {
    case 0x09:
    case 0x31:
    case 0x63:
    case 0x85:
    case 0x91:
      return true;
    default:
      return false;
  }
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
  learnThread_ = std::thread([this] { LearnLoop(); });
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

Packets SimProcessor::Apply(std::span<const uint8_t> c) {
  const auto arg = [&](size_t i) -> uint8_t { return i < c.size() ? c[i] : 0; };
  const uint8_t code = c[0];
  const auto slotArg = [&]() { return std::min<int>(arg(1), kSlotCount - 1); };
  switch (code) {
    case 0x03:  // select slot (first half of storing a file's setting)
      currentSlot_ = slotArg();
      return {{code, arg(1)}};
    case 0x04:
      currentSlot_ = slotArg();
      slots_[currentSlot_] = image_;
      return {{code, arg(1)}};
    case 0x05:
    case 0x06: {
      const int n = slotArg();
      if (code == 0x06) slots_[n] = factory_[n];
      currentSlot_ = n;
      image_ = slots_[n];
      return {{code, static_cast<uint8_t>(n)}};
    }
    case 0x07:
      return {{code, static_cast<uint8_t>(currentSlot_)}};
    case 0x09: {
      // 09 00 group index count values...
      if (c.size() < 5) break;
      // Every record of the image takes its values, the pitch's included: the console keeps no
      // copy of that one, but the processor plays it and reports it in the status block.
      const dsp::ImageRecordSpec* rec = dsp::FindImageRecord({arg(2), arg(3)});
      if (rec) {
        const size_t values = std::min<size_t>({arg(4), rec->count, (c.size() - 5) / 4});
        std::copy_n(c.begin() + 5, values * 4, image_.begin() + rec->WireOffset());
      }
      return {{code}};
    }
    case 0x0E:
      return {StatusReply()};
    case 0x12:  // Z-Wave bytes over USB: 12 L bytes
      zwaveLog_.emplace_back(c.begin() + std::min<size_t>(2, c.size()),
                             c.begin() + std::min<size_t>(2 + arg(1), c.size()));
      if (zwaveLog_.size() > kCommandLogSize) zwaveLog_.pop_front();
      return {};
    case 0x30: {  // 30 hi lo L: read image bytes
      if (c.size() < 4) break;
      const size_t offset = dsp::ReadBe16(c.data() + 1);
      const size_t n =
          offset < image_.size() ? std::min<size_t>(arg(3), image_.size() - offset) : 0;
      return {Compose({code, arg(1), arg(2), arg(3)},
                      std::span(image_).subspan(std::min(offset, image_.size()), n))};
    }
    case 0x31: {  // 31 hi lo L bytes: write image bytes
      if (c.size() < 4) break;
      const size_t offset = dsp::ReadBe16(c.data() + 1);
      if (offset < image_.size()) {
        const size_t n = std::min<size_t>({arg(3), c.size() - 4, image_.size() - offset});
        std::copy_n(c.begin() + 4, n, image_.begin() + offset);
      }
      return {{code}};
    }
    case 0x32:
      return {{code}};
    case 0x60:  // learn key k: the key "arrives" after the learn delay
      learnSlot_ = arg(1);
      learnAt_ = std::chrono::steady_clock::now() + learnDelay_;
      learnCv_.notify_all();
      return {};
    case 0x61:
      learnSlot_ = 0;
      return {{code}};
    case 0x62:
      return {Compose({code}, keys_)};
    case 0x63: {
      const size_t n = std::min(keys_.size(), c.size() - 1);
      std::copy_n(c.begin() + 1, n, keys_.begin());
      return {{code}};
    }
    case 0x68:
      return {{code}};
    case 0x7E:
      return {TextReply(code, identity_.dspDate)};
    case 0x7F: {
      std::span<const uint8_t> board;
      if (identity_.board) board = *identity_.board;
      return {Compose({code, static_cast<uint8_t>(identity_.version), 0x00}, board)};
    }
    case 0x80:
      return {TextReply(code, identity_.model)};
    case 0x81:
      return {TextReply(code, identity_.mcuDate)};
    case 0x85: {  // 85 hi lo L bytes: filter memory, the first part of the image
      if (c.size() < 4) break;
      const size_t offset = dsp::ReadBe16(c.data() + 1);
      if (offset < dsp::kFilterMemorySize) {
        const size_t n = std::min<size_t>({arg(3), c.size() - 4, dsp::kFilterMemorySize - offset});
        std::copy_n(c.begin() + 4, n, image_.begin() + offset);
      }
      return {{code}};
    }
    case 0x8A:
      goodbye_ = true;
      return {};
    case 0x91: {
      const size_t n = std::min(machine_.size(), c.size() - 1);
      std::copy_n(c.begin() + 1, n, machine_.begin());
      return {{code}};
    }
    case 0x92:
      return {Compose({code}, machine_)};
    default:
      return {{kErrorReply, kUnknownCommand, code, arg(1)}};
  }
  // A known command too short to act on.
  return {{kErrorReply, kUnknownCommand, code, arg(1)}};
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
