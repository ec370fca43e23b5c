// Every duration the link and the sequences use, with the processor's defaults. Tests scale the
// whole table down so that time-outs run in milliseconds.
#pragma once

#include <chrono>

namespace dsp {

struct LinkTiming {
  using ms = std::chrono::milliseconds;
  ms replyWait{2000};      // an acknowledged command waits this long for the previous reply
  ms silence{3000};        // no frame from a network processor for this long counts as a miss
  ms tick{100};            // time-out thread period
  ms poll{20};             // writer and waiting loops
  ms syncGuard{30000};     // synchronisation dialog guard
  ms usbReaderJoin{1000};  // how long closing waits for the USB reader
  ms sleep20{20};
  ms sleep50{50};
  ms sleep100{100};
  ms sleep150{150};
  ms sleep500{500};
  ms learnedKeyClose{1000};  // the learning window stays up this long after a key arrived
  ms connect{3000};          // a network connection attempt gives up after this long

  // The same table with every duration multiplied by factor (at least 1 ms each).
  LinkTiming Scaled(double factor) const;
};

}  // namespace dsp
