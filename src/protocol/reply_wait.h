// Waiting for a command's answer, for the callers that run one command at a time on their own
// thread (the command line, backup and restore): count the replies before the command leaves,
// then wait until the answers have come, telling a refusal, a lost link and silence apart.
#pragma once

#include <cstdint>

#include "protocol/context.h"

namespace dsp {

// The reply counts before a command leaves. expect: the reply code that answers the command, or
// -1 for a command that any reply other than a refusal acknowledges.
struct ReplyMark {
  uint64_t total = 0, expected = 0, refusals = 0;
  int expect = -1;
};
ReplyMark MarkReplies(const DspContext& ctx, int expect = -1);

enum class AnswerOutcome {
  Answered,  // the answers came (the reply event is set again: the next command may leave)
  Refused,   // an error reply refused a command since the mark (ctx.replies.LastRefusal())
  LinkLost,  // the link closed before the answers came
  NoAnswer,  // the reply wait ran out
};
// Waits until `answers` replies of the expected kind have arrived since the mark, each answer
// allowed the full reply wait of the timing table.
AnswerOutcome AwaitAnswers(DspContext& ctx, const ReplyMark& mark, int answers = 1);

}  // namespace dsp
