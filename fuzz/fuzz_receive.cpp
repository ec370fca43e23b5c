// Arbitrary bytes from a hostile or broken processor, cut into arbitrary chunks, through the
// receive-path reassembly and the dispatcher. Nothing may crash, read out of bounds or leave the
// model half-written.
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/frame_assembler.h"
#include "protocol/context.h"
#include "protocol/dispatcher.h"

namespace {

struct DispatchSink final : dsp::FrameSink {
  explicit DispatchSink(dsp::DspContext& c) : ctx(c) {}
  void Heartbeat() override {}
  void HostBusy() override {}
  void Frame(std::span<const uint8_t> packet) override { dsp::DispatchReply(ctx, packet); }
  void BadCheck() override {}
  void SeveralFrames() override {}
  dsp::DspContext& ctx;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dsp::DspContext ctx(dsp::LinkTiming{}.Scaled(0.001));
  if (size == 0) return 0;
  // The first byte picks the chunk sizes, so splits land everywhere.
  const size_t step = 1 + data[0] % 64;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  dsp::FrameAssembler assembler;
  DispatchSink sink(ctx);
  for (size_t at = 0; at < rest.size(); at += step)
    assembler.Feed(rest.subspan(at, std::min(step, rest.size() - at)), sink);
  // And the same bytes handed straight to the dispatcher as one packet.
  dsp::DispatchReply(ctx, rest.data(), rest.size());
  return 0;
}
