// One dspctl run against a processor: the context, its sequence runner, the open link, and the
// waits a command line needs (a transfer's end, one command's reply) with a progress bar on a
// terminal.
#pragma once

#include <initializer_list>
#include <string>

#include "commands.h"
#include "protocol/context.h"
#include "protocol/sync.h"

namespace dspctl {

class LinkSession {
 public:
  // Opens the link the global options name; ends the command (exit 2 without --host, exit 1
  // when the processor cannot be reached).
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
  // One short command, waiting for its reply.
  void Exchange(std::initializer_list<int> command);
  // Waits for the reply to the command just sent.
  void AwaitReply();

  dsp::DspContext ctx;
  dsp::SyncRunner sync{ctx};

 private:
  void WaitTransfer(uint64_t target, const char* label);
  void CheckVersion();
  uint64_t ended_ = 0;
};

// The slot word of the slot commands: 1..4 becomes 0..3; anything else is a usage error.
int ParseSlotWord(const std::string& word);

}  // namespace dspctl
