// Names the calling thread, as `top -H`, /proc and the benchmarks' per-thread figures show it.
#pragma once

#include <pthread.h>

namespace dsp {

// name: at most 15 characters (the kernel's limit); a longer one leaves the thread unnamed.
inline void NameThisThread(const char* name) {
  pthread_setname_np(pthread_self(), name);
}

}  // namespace dsp
