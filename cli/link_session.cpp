#include "link_session.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "link/hidapi_backend.h"
#include "link/net_transport.h"
#include "protocol/write_path.h"

namespace dspctl {

namespace {

dsp::NetAddress ParseHost(const std::string& text) {
  dsp::NetAddress address;
  const auto colon = text.rfind(':');
  address.host = text.substr(0, colon);
  if (colon != std::string::npos) {
    const auto port = ParseInteger(text.substr(colon + 1));
    if (!port || *port < 1 || *port > 65535) Usage("bad port in --host " + text);
    address.port = static_cast<uint16_t>(*port);
  }
  if (address.host.empty()) Usage("bad --host " + text);
  return address;
}

}  // namespace

LinkSession::LinkSession(const GlobalOptions& global) {
  if (global.usb && global.host) Usage("--usb and --host exclude each other");
  if (global.usb) {
    hid_ = dsp::MakeHidapiBackend();
    usb_ = std::make_unique<dsp::DeviceLink>(ctx, *hid_);
    if (!usb_->ConnectUsb()) Fail("no processor found by USB (vendor 2010, product 1031)");
    ctx.queueMode = false;
    return;
  }
  if (!global.host) Usage("this command needs a processor: --host ADDR[:PORT] or --usb");
  const dsp::NetAddress address = ParseHost(*global.host);
  const int rc = dsp::NetConnect(ctx, address);
  if (rc != 1)
    Fail("cannot connect to " + address.host + ":" + std::to_string(address.port) + ": " +
         (rc == 0 ? std::string("no socket") : std::string(std::strerror(rc))));
  // One command at a time, each after the previous reply: a script wants to know that what it
  // sent has arrived before it goes on.
  ctx.queueMode = false;
}

LinkSession::~LinkSession() {
  sync.Shutdown();
  if (usb_) {
    usb_->Disconnect(true);
    usb_.reset();
  } else {
    dsp::NetDisconnect(ctx, true);
  }
  ctx.SetTransport(nullptr);
}

void LinkSession::AwaitReply() {
  if (!ctx.LinkOpen()) Fail("the link to the processor was lost");
  if (!ctx.replyEvent.WaitFor(ctx.timing.replyWait)) Fail("the processor did not answer");
  ctx.replyEvent.Set();
}

void LinkSession::Exchange(std::initializer_list<int> command) {
  ctx.queueMode = false;
  dsp::SendCommand(ctx, command);
  AwaitReply();
}

void LinkSession::CheckVersion() {
  const dsp::Identity id = ctx.identity.Get();
  if (id.commandVersion == dsp::kRequiredCommandVersion) return;
  char text[96];
  std::snprintf(text, sizeof text, "%s: command version %d, this console speaks %d",
                id.modelName.c_str(), id.commandVersion, dsp::kRequiredCommandVersion);
  Fail(text);
}

void LinkSession::AskIdentity() {
  for (int code : {dsp::cmd::kAskModel, dsp::cmd::kAskVersion, dsp::cmd::kAskMcuDate,
                   dsp::cmd::kAskDspDate})
    Exchange({code});
  CheckVersion();
}

void LinkSession::WaitTransfer(uint64_t target, const char* label) {
  const bool bar = ::isatty(STDERR_FILENO);
  const auto deadline = std::chrono::steady_clock::now() + ctx.timing.syncGuard;
  bool drawn = false;
  while (!sync.WaitCompleted(target, std::chrono::milliseconds(100))) {
    if (std::chrono::steady_clock::now() > deadline) {
      if (drawn) std::cerr << "\n";
      Fail(std::string(label) + ": the transfer did not end in time");
    }
    const dsp::SyncProgress p = sync.Progress();
    if (!bar || !p.running || p.total == 0) continue;
    constexpr int kWidth = 40;
    const int done = std::min(p.done, p.total);
    const int filled = done * kWidth / p.total;
    std::cerr << "\r" << label << " [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(kWidth - filled), '.') << "] " << done << "/"
              << p.total << std::flush;
    drawn = true;
  }
  if (drawn) std::cerr << "\r" << std::string(60 + std::strlen(label), ' ') << "\r" << std::flush;
}

void LinkSession::FullRead() {
  sync.StartFullRead();
  WaitTransfer(++ended_, "reading");
  CheckVersion();
  if (!ctx.LinkOpen()) Fail("the link to the processor was lost during the read");
  ctx.queueMode = false;
}

void LinkSession::FullWrite() {
  sync.StartFullWrite();
  WaitTransfer(++ended_, "writing");
  if (!ctx.LinkOpen()) Fail("the link to the processor was lost during the write");
  ctx.queueMode = false;
}

void LinkSession::AwaitAnnouncedRead() {
  WaitTransfer(++ended_, "reading");
  CheckVersion();
  if (!ctx.LinkOpen()) Fail("the link to the processor was lost during the read");
  ctx.queueMode = false;
}

int ParseSlotWord(const std::string& word) {
  const auto n = ParseInteger(word);
  if (!n || *n < 1 || *n > 4) Usage("slot must be 1..4, not " + word);
  return static_cast<int>(*n) - 1;
}

}  // namespace dspctl
