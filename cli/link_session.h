// One dspctl run against a processor: the context, its sequence runner, the open link, and the
// waits a command line needs (a transfer's end, one command's reply) with a progress bar on a
// terminal.
#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "commands.h"
#include "link/device_link.h"
#include "link/hid_backend.h"
#include "link/recording.h"
#include "protocol/context.h"
#include "protocol/reply_wait.h"
#include "protocol/sync.h"

namespace dspctl {

// The recording --record asked for, while it lasts; its failure ends the run with exit 1.
std::shared_ptr<dsp::FileRecorder>& ActiveRecording();
// Why the recording stopped; empty while it is whole (or none was asked for).
std::string RecordingFailure();

class LinkSession {
 public:
  // Opens the link the global options name (--host, or --usb for the first processor found by
  // USB); ends the command (exit 2 without either, exit 1 when the processor cannot be reached).
  explicit LinkSession(const GlobalOptions& global);
  ~LinkSession();  // ends the sequences, then closes the link with notice

  // The identity queries; ends the command when the processor's command version is not ours.
  void AskIdentity();
  // Whole-image transfers, waited for (with a bar on a terminal). The read ends the command on
  // a version mismatch or a lost link.
  void FullRead();
  void FullWrite();
  // Waits for the full read the processor's announcement (05/06) starts.
  void AwaitAnnouncedRead();
  // Where the replies stood before a command: AwaitAnswer looks only at what came after.
  using ReplyMark = dsp::ReplyMark;
  // expect: the reply code that answers the command, or -1 for a command any reply other than
  // a refusal acknowledges.
  ReplyMark Mark(int expect = -1) const;
  // Waits (2 s at most per answer) until `answers` replies of the expected kind have arrived
  // since the mark. Ends the command naming `what` when the processor refuses it (error reply
  // 0A), does not answer, or the link is lost.
  void AwaitAnswer(const ReplyMark& mark, const std::string& what, int answers = 1);
  // One short query or command, waiting for its answer.
  void Exchange(std::initializer_list<int> command, int expect = -1);
  // Ends the command with a failure of the link or the processor. A processor that said it
  // serves another host is named as the cause, whatever the symptom was.
  [[noreturn]] void FailLink(const std::string& message) const;

 private:
  // Keeps what the link reports while a USB connection is tried (a processor this user may not
  // open). Declared before the context, which may point at it until the end.
  class LinkProblems final : public dsp::ConsoleEvents {
   public:
    void Post(dsp::ConsoleMessage message, uintptr_t) override;
    void Send(dsp::ConsoleMessage, uintptr_t) override {}
    void LinkProblemFound(dsp::LinkProblem problem, std::string_view text) override;
    std::string UsbAccess() const;
    // The processor said it serves another host ("ISCONNECTED").
    bool HostBusy() const { return hostBusy_.load(); }

   private:
    mutable std::mutex mutex_;  // guards usbAccess_
    std::string usbAccess_;
    std::atomic<bool> hostBusy_{false};
  };
  LinkProblems problems_;

 public:
  dsp::DspContext ctx;
  dsp::SyncRunner sync{ctx};

 private:
  void WaitTransfer(uint64_t target, dsp::SyncKind kind);
  // What a transfer that did not end in time left undone, e.g. "14 of 63 image blocks did not
  // arrive".
  std::string Unfinished(dsp::SyncKind kind) const;
  void CheckVersion();
  void CheckRead(const char* during, bool identityAsked);
  uint64_t ended_ = 0;
  uint64_t modelReplies_ = 0;    // model-name replies before the read began
  uint64_t versionReplies_ = 0;  // version replies before the read began
  uint64_t writeAcks_ = 0;       // image-block acknowledgements before the write began
  // Only for --usb; destroyed before the context they work on.
  std::unique_ptr<dsp::HidBackend> hid_;
  std::unique_ptr<dsp::DeviceLink> usb_;
};

// The slot word of the slot commands: 1..4 becomes 0..3; anything else is a usage error.
int ParseSlotWord(const std::string& word);

}  // namespace dspctl
