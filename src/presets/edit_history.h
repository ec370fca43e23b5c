// Taking back and doing again the console's edit steps. A step is replayed by putting its old
// (or new) model cells, image records and filter-memory bytes back and sending the writes it sent,
// in the same order, with those values: the processor gets what an edit of the old value would
// have sent, and every output a linked edit reached is written again.
#pragma once

#include "protocol/context.h"

namespace dsp {

// False when there is nothing to take back (or a gesture is still open).
bool UndoEdit(DspContext& ctx);
bool RedoEdit(DspContext& ctx);

}  // namespace dsp
