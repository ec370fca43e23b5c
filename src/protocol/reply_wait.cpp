/*
 * Snapshots the reply counts before a command leaves, then rechecks them, sleeping on the reply
 * event, until enough answers arrive, a refusal comes, the link closes or the deadline passes.
 */
#include "protocol/reply_wait.h"

#include <chrono>

namespace dsp {

ReplyMark MarkReplies(const DspContext& ctx, int expect) {
  const ReplyLog& log = ctx.replies;
  ReplyMark m;
  m.total = log.Total();
  m.expected = expect >= 0 ? log.CountOf(static_cast<uint8_t>(expect)) : 0;
  m.refusals = log.Refusals();
  m.expect = expect;
  return m;
}

AnswerOutcome AwaitAnswers(DspContext& ctx, const ReplyMark& mark, int answers) {
  const ReplyLog& log = ctx.replies;
  const auto answered = [&] {
    // An error reply answers too, but it is not the acknowledgement asked for.
    const uint64_t refusals = log.Refusals() - mark.refusals;
    // With an expected code, only new replies of that code count; otherwise every new reply except
    // refusals counts.
    const uint64_t got = mark.expect >= 0
                             ? log.CountOf(static_cast<uint8_t>(mark.expect)) - mark.expected
                             : log.Total() - mark.total - refusals;
    return got >= static_cast<uint64_t>(answers);
  };
  // Each answer gets a full reply wait, so 3 answers allow three times timing.replyWait.
  const auto deadline = std::chrono::steady_clock::now() + ctx.timing.replyWait * answers;
  for (;;) {
    // Refusals are checked before answers, so a refusal that arrives together with the answers
    // still reports Refused.
    if (log.Refusals() != mark.refusals) return AnswerOutcome::Refused;
    if (answered()) break;
    if (!ctx.LinkOpen()) return AnswerOutcome::LinkLost;
    const auto now = std::chrono::steady_clock::now();
    // One extra millisecond keeps the rounded-down wait from ending before the deadline.
    if (now >= deadline ||
        !ctx.replyEvent.WaitFor(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
            std::chrono::milliseconds(1))) {
      // The signal may have been taken by another waiter: look once more before giving up.
      if (log.Refusals() != mark.refusals || answered() || !ctx.LinkOpen()) continue;
      return AnswerOutcome::NoAnswer;
    }
  }
  // The successful wait consumed the event; setting it again lets the next command leave.
  ctx.replyEvent.Set();
  return AnswerOutcome::Answered;
}

}  // namespace dsp
