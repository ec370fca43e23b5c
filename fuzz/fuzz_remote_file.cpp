// Arbitrary bytes as a .remo file, read through the real file path (an in-memory file): never a
// crash, the table takes exactly the file's first bytes (at most 30) and keeps the rest.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "remote/remote_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static dsp::DspContext ctx;
  dsp::LearnedKeyTable before{};
  for (size_t n = 0; n < before.size(); ++n) before[n] = static_cast<uint8_t>(0xC0 + n);
  ctx.learnedKeys.Set(before);
  const int fd = ::memfd_create("fuzz.remo", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const dsp::RemoteFileResult r = dsp::ReadRemoteFile(ctx, "/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  const dsp::LearnedKeyTable after = ctx.learnedKeys.Get();
  if (!r.ok) {
    if (size <= dsp::kRemoteFileMaxSize || after != before) std::abort();
    return 0;
  }
  const size_t used = std::min(size, before.size());
  if (r.bytes != used) std::abort();
  if (!std::equal(data, data + used, after.begin())) std::abort();
  if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(used), before.end(),
                  after.begin() + static_cast<std::ptrdiff_t>(used)))
    std::abort();
  return 0;
}
