// A processor in software: it keeps its own setting and answers every command the console sends
// with the replies the console expects. Transport-neutral: commands come in without a transport
// prefix (code first) and replies go out as code + arguments; the network server and the virtual
// USB device wrap them. Thread-safe: transports, timers and tests call it from any thread.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "protocol/filter_memory.h"
#include "protocol/param_table.h"

namespace dspsim {

using Packet = std::vector<uint8_t>;
using Packets = std::vector<Packet>;
class Replay;

struct SimIdentity {
  std::string model = "QM482";
  int version = 20;
  std::string mcuDate = "2016-10-03";
  std::string dspDate = "2016-11-30";
  // With a board description the processor answers 7F in its long form.
  std::optional<std::array<uint8_t, 6>> board;
};

// Misbehaviour on demand; zero switches a fault off. Counts are of received commands.
struct SimFaults {
  std::chrono::milliseconds latency{0};  // every reply waits this long
  int dropEvery = 0;                     // every Nth command goes unanswered
  int silentAfter = 0;                   // after N commands: no replies, no notices, no heartbeats
  int closeAfter = 0;         // the transport closes the connection after the Nth command
  int corruptEvery = 0;       // the transport spoils every Nth frame it sends (network check byte)
  int errorReply = 0;         // nonzero: every write command is refused with error reply 0A CODE
  uint64_t dropBlocks = 0;    // bit i: the read of image block i (56 x i) goes unanswered
  bool emptyReplies = false;  // every command is answered with an empty packet (no code)
};

constexpr size_t kCommandLogSize = 4096;  // the log keeps the newest commands only
constexpr int kSlotCount = 4;
constexpr uint8_t kLearnedFlag = 0x01;  // byte 0 of the key table once a key was learned

class SimProcessor {
 public:
  explicit SimProcessor(SimIdentity identity = {}, SimFaults faults = {});
  ~SimProcessor();
  SimProcessor(const SimProcessor&) = delete;
  SimProcessor& operator=(const SimProcessor&) = delete;

  // One command, code first. Returns the reply packets (code + arguments), possibly none.
  Packets HandleCommand(std::span<const uint8_t> command);
  // Raw Z-Wave serial bytes from the console (network packets with the 0x80 prefix).
  void HandleZWave(std::span<const uint8_t> bytes);

  // From now on every command is answered from the recording instead of the processor's own
  // setting (faults still apply). Null returns to normal answers.
  void SetReplay(std::shared_ptr<Replay> replay);

  // Packets the processor sends on its own (learned keys, announcements, Z-Wave frames).
  void SetNoticeSink(std::function<void(const Packet&)> sink);
  // One line per command for a verbose log.
  void SetLogSink(std::function<void(const std::string&)> sink);

  // Front-panel actions: load slot n (or recall its factory setting) and announce it.
  void PressSlot(int slot, bool factory);
  // The Z-Wave controller module reports a frame; it is relayed as reply 12.
  void EmitZWave(std::span<const uint8_t> frame);

  // Fault state for transports.
  SimFaults Faults() const;
  void SetFaults(const SimFaults& faults);
  bool Silent() const;       // the silentAfter budget is used up
  bool ShouldClose() const;  // the closeAfter budget is used up

  // Inspection for tests and tools.
  dsp::DeviceImage Image() const;
  void SetImage(const dsp::DeviceImage& image);
  dsp::FilterMemory Filter() const;  // the first bytes of the image
  dsp::DeviceImage SlotImage(int slot) const;
  uint32_t WireWord(dsp::ParamKey key, int value = 0) const;
  int CurrentSlot() const;
  SimIdentity Identity() const;
  std::array<uint8_t, 14> MachineSettings() const;
  std::array<uint8_t, 30> LearnedKeys() const;
  std::array<uint8_t, 30> Status() const;
  void SetInputFormat(int format);  // 0..8
  void SetPitch(int pitch);         // -5..+5
  void SetLearnDelay(std::chrono::milliseconds delay);

  uint64_t ReceivedCount() const;
  uint64_t CountOf(uint8_t code) const;
  std::vector<Packet> CommandLog() const;  // newest last, at most kCommandLogSize
  std::vector<Packet> ZWaveLog() const;
  bool GoodbyeReceived() const;  // command 8A arrived

 private:
  struct Command;
  struct Handlers;
  Packets Apply(std::span<const uint8_t> bytes);
  Packet StatusReply();
  void Notify(const Packet& packet);
  void LearnLoop();

  mutable std::mutex mutex_;  // guards every member below up to the sinks
  SimIdentity identity_;
  SimFaults faults_;
  dsp::DeviceImage image_;
  std::array<dsp::DeviceImage, kSlotCount> slots_;
  std::array<dsp::DeviceImage, kSlotCount> factory_;
  int currentSlot_ = 0;
  std::array<uint8_t, 14> machine_{};
  std::array<uint8_t, 30> keys_{};
  std::array<uint8_t, 30> status_{};
  uint32_t statusTick_ = 0;
  uint64_t received_ = 0;
  std::array<uint64_t, 256> perCode_{};
  std::deque<Packet> log_;
  std::deque<Packet> zwaveLog_;
  bool goodbye_ = false;
  std::shared_ptr<Replay> replay_;
  // Infrared learning: the key slot waiting for a key, and when it will be "pressed".
  int learnSlot_ = 0;
  std::chrono::steady_clock::time_point learnAt_;
  std::chrono::milliseconds learnDelay_{1000};
  bool stopping_ = false;
  std::condition_variable learnCv_;

  mutable std::mutex sinkMutex_;  // guards noticeSink_ and logSink_
  std::function<void(const Packet&)> noticeSink_;
  std::function<void(const std::string&)> logSink_;

  std::thread learnThread_;
};

// The learned key code the simulator reports for key slot k.
constexpr uint8_t SimKeyCode(int slot) {
  return static_cast<uint8_t>(0x40 + slot);
}

}  // namespace dspsim
