// A USB processor that answers every command at once, so acknowledged writes never wait, and
// records what it was sent; plus small helpers for the sound operation tests.
#pragma once

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "protocol/context.h"
#include "protocol/wire.h"

namespace dsp::test {

class AnsweringUsb final : public LinkTransport {
 public:
  explicit AnsweringUsb(ReplyEvent& reply) : reply_(reply) {}
  LinkKind Kind() const override { return LinkKind::Usb; }
  bool IsOpen() const override { return true; }
  int WritePacket(std::span<const uint8_t> bytes) override {
    {
      std::lock_guard lock(mutex_);
      sent_.push_back(HexBytes(bytes));
    }
    reply_.Set();
    return static_cast<int>(bytes.size());
  }
  std::vector<std::string> Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    sent_.clear();
  }

 private:
  ReplyEvent& reply_;
  mutable std::mutex mutex_;  // guards sent_
  std::vector<std::string> sent_;
};

// A context connected to an answering USB processor.
struct UsbRig {
  UsbRig() : ctx(LinkTiming{}.Scaled(0.01)) {
    ctx.linkKind = LinkKind::Usb;
    ctx.SetTransport(usb);
  }
  std::vector<std::string> Sent() const { return usb->Sent(); }
  DspContext ctx;
  std::shared_ptr<AnsweringUsb> usb = std::make_shared<AnsweringUsb>(ctx.replyEvent);
};

// "09 00 G I N" followed by the words as hex: a parameter write as a USB report carries it.
inline std::string ParamWriteHex(int g, int i, std::span<const uint32_t> words) {
  std::vector<uint8_t> b = {0x09, 0x00, static_cast<uint8_t>(g), static_cast<uint8_t>(i),
                            static_cast<uint8_t>(words.size())};
  for (uint32_t w : words) {
    b.resize(b.size() + 4);
    WriteBe32(&b[b.size() - 4], w);
  }
  return HexBytes(b);
}
inline std::string ParamWriteHex(int g, int i, std::initializer_list<uint32_t> words) {
  return ParamWriteHex(g, i, std::span<const uint32_t>(words.begin(), words.size()));
}

inline uint32_t Bits(double v) {
  return FloatBits(static_cast<float>(v));
}

}  // namespace dsp::test
