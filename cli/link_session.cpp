/*
 * Opens and drives one link to a processor for a dspctl command, and turns each failure into an
 * exit. The constructor picks USB or TCP from the global options, may attach a file recorder, and
 * turns the context's queue mode off. The destructor stops the SyncRunner before closing the link
 * and detaching transport and events. Short commands go through Mark then AwaitAnswer, which
 * Exchange combines. FullRead and FullWrite start a whole-image sync that WaitTransfer polls,
 * drawing a bar on a terminal. The reply counts saved before each transfer let CheckRead and
 * Unfinished judge only what arrived after it began.
 */
#include "link_session.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "link/hidapi_backend.h"
#include "link/net_transport.h"
#include "link/recording.h"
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

// Function-local static, so the recorder outlives the session and RecordingFailure can still be
// asked once the link is closed.
std::shared_ptr<dsp::FileRecorder>& ActiveRecording() {
  static std::shared_ptr<dsp::FileRecorder> recorder;
  return recorder;
}

std::string RecordingFailure() {
  return ActiveRecording() ? ActiveRecording()->Failure() : std::string();
}

LinkSession::LinkSession(const GlobalOptions& global) {
  if (global.usb && global.host) Usage("--usb and --host exclude each other");
  if (global.record) {
    std::string reason;
    auto recorder = dsp::FileRecorder::Open(*global.record, reason);
    // A recording that cannot be opened ends the command before any link is tried.
    if (!recorder) Fail("cannot record: " + reason);
    ActiveRecording() = recorder;
    ctx.AddRecorder(std::move(recorder));
  }
  // Events are set before connecting, so a USB permission problem or a host-busy notice raised
  // during the connect is kept.
  ctx.SetEvents(&problems_);
  if (global.usb) {
    hid_ = dsp::MakeHidapiBackend();
    usb_ = std::make_unique<dsp::DeviceLink>(ctx, *hid_);
    if (!usb_->ConnectUsb()) {
      // Found but not ours to open: the text names the rule and the commands that load it.
      if (const std::string access = problems_.UsbAccess(); !access.empty()) Fail(access);
      // Reached when the connect failed and no permission text was reported.
      Fail("no processor found by USB (vendor 2010, product 1031)");
    }
    ctx.queueMode = false;
    return;
  }
  if (!global.host) Usage("this command needs a processor: --host ADDR[:PORT] or --usb");
  const dsp::NetAddress address = ParseHost(*global.host);
  // A processor that never answers the connection is given up as quickly as a silent one.
  ctx.timing.connect = ctx.timing.replyWait;
  const int rc = dsp::NetConnect(ctx, address);
  // 1 means connected and 0 means no socket. Any other value is treated as an errno and passed to
  // strerror.
  if (rc != 1)
    Fail("cannot connect to " + address.host + ":" + std::to_string(address.port) + ": " +
         (rc == 0 ? std::string("no socket") : std::string(std::strerror(rc))));
  // One command at a time, each after the previous reply: a script wants to know that what it
  // sent has arrived before it goes on.
  ctx.queueMode = false;
}

LinkSession::~LinkSession() {
  // The sequences are stopped first, while the link they may still use is open.
  sync.Shutdown();
  if (usb_) {
    usb_->Disconnect(true);
    usb_.reset();
  } else {
    dsp::NetDisconnect(ctx, true);
  }
  // The context is left without pointers to the link or to problems_.
  ctx.SetTransport(nullptr);
  ctx.SetEvents(nullptr);
}

void LinkSession::LinkProblems::Post(dsp::ConsoleMessage message, uintptr_t) {
  // Only the host-busy notice is recorded; every other message is ignored. The flag is atomic, so
  // FailLink reads it without the mutex.
  if (message == dsp::ConsoleMessage::HostBusy) hostBusy_ = true;
}

void LinkSession::FailLink(const std::string& message) const {
  // Checked before the given message, so host-busy is named as the cause whatever symptom led
  // here.
  if (problems_.HostBusy())
    Fail(
        "the processor is in use by another host: close the program connected to it and try "
        "again");
  Fail(message);
}

void LinkSession::LinkProblems::LinkProblemFound(dsp::LinkProblem problem, std::string_view text) {
  // Only a USB permission problem is kept. A later one replaces an earlier one.
  if (problem != dsp::LinkProblem::UsbPermission) return;
  std::lock_guard lock(mutex_);
  usbAccess_ = text;
}

std::string LinkSession::LinkProblems::UsbAccess() const {
  std::lock_guard lock(mutex_);
  return usbAccess_;
}

namespace {

// How a command line names the commands it waits for.
std::string CommandName(int code) {
  struct Name {
    int code;
    const char* text;
  };
  static constexpr Name kNames[] = {
      {dsp::cmd::kAskModel, "model name query"},
      {dsp::cmd::kAskVersion, "command version query"},
      {dsp::cmd::kAskMcuDate, "MCU date query"},
      {dsp::cmd::kAskDspDate, "DSP date query"},
      {dsp::cmd::kAskMode, "current mode query"},
      {dsp::cmd::kAskStatus, "status query"},
      {dsp::cmd::kAskLearnedKeys, "learned-key query"},
  };
  char hex[8];
  // Two uppercase hex digits of the low byte: code 0x3A gives "3A", and a code missing from kNames
  // reads "command 3A".
  std::snprintf(hex, sizeof hex, "%02X", code & 0xFF);
  for (const Name& n : kNames)
    if (n.code == code) return std::string(n.text) + " (" + hex + ")";
  return std::string("command ") + hex;
}

}  // namespace

LinkSession::ReplyMark LinkSession::Mark(int expect) const {
  return dsp::MarkReplies(ctx, expect);
}

void LinkSession::AwaitAnswer(const ReplyMark& mark, const std::string& what, int answers) {
  // Every failing case calls FailLink, which never returns, so the cases cannot fall through into
  // each other.
  switch (dsp::AwaitAnswers(ctx, mark, answers)) {
    case dsp::AnswerOutcome::Answered:
      return;
    case dsp::AnswerOutcome::Refused:
      FailLink("the processor refused the " + what + " (" +
               dsp::Describe(ctx.replies.LastRefusal()) + ")");
    case dsp::AnswerOutcome::LinkLost:
      FailLink("the link to the processor was lost (no answer to the " + what + ")");
    case dsp::AnswerOutcome::NoAnswer:
      FailLink("the processor did not answer the " + what);
  }
}

void LinkSession::Exchange(std::initializer_list<int> command, int expect) {
  // Queue mode is forced off so that this command waits for its own answer.
  ctx.queueMode = false;
  const ReplyMark mark = Mark(expect);
  dsp::SendCommand(ctx, command);
  // The command's first code is the one named in any failure.
  AwaitAnswer(mark, CommandName(*command.begin()));
}

void LinkSession::CheckVersion() {
  const dsp::Identity id = ctx.identity.Get();
  if (id.commandVersion == dsp::kRequiredCommandVersion) return;
  FailLink(TerminalText(id.modelName) + ": command version " + std::to_string(id.commandVersion) +
           ", this console speaks " + std::to_string(dsp::kRequiredCommandVersion));
}

void LinkSession::AskIdentity() {
  // The four identity queries, each waiting for a reply of its own code, before the version is
  // compared.
  for (int code :
       {dsp::cmd::kAskModel, dsp::cmd::kAskVersion, dsp::cmd::kAskMcuDate, dsp::cmd::kAskDspDate})
    Exchange({code}, code);
  CheckVersion();
}

std::string LinkSession::Unfinished(dsp::SyncKind kind) const {
  const std::string of = " of " + std::to_string(dsp::kImageBlockCount) + " image blocks";
  if (kind == dsp::SyncKind::FullRead) {
    dsp::FullReadResult r;
    // The popcount of the block bitmask is the number of blocks that arrived. With 63 blocks and
    // 49 bits set, 14 are missing.
    r.missingBlocks = dsp::kImageBlockCount - std::popcount(ctx.replies.ImageBlocks());
    return r.missingBlocks > 0 ? dsp::Describe(r) : "every image block arrived";
  }
  const auto acknowledged =
      static_cast<int>(std::min<uint64_t>(ctx.replies.CountOf(dsp::cmd::kImageWrite) - writeAcks_,
                                          static_cast<uint64_t>(dsp::kImageBlockCount)));
  return std::to_string(dsp::kImageBlockCount - acknowledged) + of + " were not acknowledged";
}

void LinkSession::WaitTransfer(uint64_t target, dsp::SyncKind kind) {
  const char* label = kind == dsp::SyncKind::FullRead ? "reading" : "writing";
  // The bar is drawn only when stderr is a terminal; otherwise the loop only waits.
  const bool bar = ::isatty(STDERR_FILENO);
  const auto deadline = std::chrono::steady_clock::now() + ctx.timing.syncGuard;
  bool drawn = false;
  // Polls in 100 ms slices, so the deadline is checked and the bar redrawn about ten times a
  // second.
  while (!sync.WaitCompleted(target, std::chrono::milliseconds(100))) {
    if (std::chrono::steady_clock::now() > deadline) {
      // Ends the bar's line so the failure message starts on a line of its own.
      if (drawn) std::cerr << "\n";
      FailLink(std::string(label) + ": the transfer did not end in time (" + Unfinished(kind) +
               ")");
    }
    const dsp::SyncProgress p = sync.Progress();
    if (!bar || !p.running || p.total == 0) continue;
    constexpr int kWidth = 40;
    const int done = std::min(p.done, p.total);
    // Integer scaling: 20 done of 63 fills 20 * 40 / 63 = 12 of the 40 cells.
    const int filled = done * kWidth / p.total;
    std::cerr << "\r" << label << " [" << std::string(static_cast<size_t>(filled), '#')
              << std::string(static_cast<size_t>(kWidth - filled), '.') << "] " << done << "/"
              << p.total << std::flush;
    drawn = true;
  }
  // Spaces to cover the bar line before the cursor returns to its start.
  if (drawn) std::cerr << "\r" << std::string(60 + std::strlen(label), ' ') << "\r" << std::flush;
}

void LinkSession::CheckRead(const char* during, bool identityAsked) {
  // A version that is still the default because its reply never came is a missing answer, not
  // a processor of another command version, whether or not the link is still up. The first
  // query left unanswered is the one named.
  for (const auto& [code, before] : {std::pair{dsp::cmd::kAskModel, modelReplies_},
                                     std::pair{dsp::cmd::kAskVersion, versionReplies_}}) {
    // Skipped when the identity was not asked by this read, or when the reply count moved since
    // FullRead saved it.
    if (!identityAsked || ctx.replies.CountOf(code) != before) continue;
    const std::string unanswered = "the processor did not answer the " + CommandName(code);
    if (ctx.LinkOpen()) FailLink(unanswered);
    FailLink(std::string("the link to the processor was lost during the ") + during + " (" +
             unanswered + ")");
  }
  CheckVersion();
  const dsp::FullReadResult r = sync.LastRead();
  if (!ctx.LinkOpen())
    FailLink(std::string("the link to the processor was lost during the ") + during + " (" +
             dsp::Describe(r) + ")");
  // Blocks that never came back would be our defaults passed off as the processor's setting.
  if (!r.Complete()) FailLink("incomplete read: " + dsp::Describe(r));
  ctx.queueMode = false;
}

void LinkSession::FullRead() {
  // Baselines for CheckRead, which tells from them whether this read's model and version queries
  // were answered.
  modelReplies_ = ctx.replies.CountOf(dsp::cmd::kAskModel);
  versionReplies_ = ctx.replies.CountOf(dsp::cmd::kAskVersion);
  sync.StartFullRead();
  // Each ended transfer advances the target by one, so the wait is for this transfer's end and not
  // an earlier one.
  WaitTransfer(++ended_, dsp::SyncKind::FullRead);
  CheckRead("read", true);
}

void LinkSession::FullWrite() {
  // Baseline for Unfinished, which counts only the acknowledgements of this write.
  writeAcks_ = ctx.replies.CountOf(dsp::cmd::kImageWrite);
  sync.StartFullWrite();
  WaitTransfer(++ended_, dsp::SyncKind::FullWrite);
  const dsp::FullWriteResult r = sync.LastWrite();
  if (!ctx.LinkOpen())
    FailLink("the link to the processor was lost during the write (" + dsp::Describe(r) + ")");
  if (!r.Complete()) FailLink("incomplete write: " + dsp::Describe(r));
  ctx.queueMode = false;
}

void LinkSession::AwaitAnnouncedRead() {
  // Uses the same end counter as FullRead and FullWrite, though this process did not start the
  // read.
  WaitTransfer(++ended_, dsp::SyncKind::FullRead);
  // The slot commands asked for the identity first: the version is known.
  CheckRead("read", false);
}

int ParseSlotWord(const std::string& word) {
  const auto n = ParseInteger(word);
  // "1".."4" become 0..3; anything else, including non-numbers, is a usage error.
  if (!n || *n < 1 || *n > 4) Usage("slot must be 1..4, not " + word);
  return static_cast<int>(*n) - 1;
}

}  // namespace dspctl
