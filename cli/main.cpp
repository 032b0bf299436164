#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <iostream>

#include "cli/commands.h"
#include "geometry/precision.h"
#include "settings/log.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // A cut grows and frees point arrays of many megabytes. By default glibc maps
  // each large block afresh and hands it back on free, so every reuse pays its
  // page faults again; keeping them in the heap makes a large sign cut
  // noticeably faster. The memory is still freed at exit.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  // The cut's stages use a second thread for a moment; with a heap of its own
  // its blocks would not be reused by the main thread afterwards (about 30 MB
  // more at the peak of a 50,000-glyph cut).
  mallopt(M_ARENA_MAX, 1);
#endif
  // The log lives in "logs/" beside the program, named after it.
  InitLogLocation(ExecutablePath(argc > 0 ? argv[0] : "orvexprint"));
  Logout().AddToLog(PrecisionLogLine());
  Args args(argv + 1, argv + std::max(argc, 1));
  return RunCli(args, std::cout, std::cerr);
}
