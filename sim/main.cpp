// dspsim: a processor in software for the console, the command line and the tests.
#include <cstdio>
#include <cstring>

#include "sim/processor.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("usage: dspsim [options]\n");
      return 0;
    }
  }
  std::fprintf(stderr, "dspsim: no transport is built in yet\n");
  return 1;
}
