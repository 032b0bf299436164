#include <algorithm>
#include <iostream>

#include "app/log.h"
#include "cli/commands.h"

int main(int argc, char** argv) {
  // The log lives in "logs/" beside the program, named after it.
  InitLogLocation(ExecutablePath(argc > 0 ? argv[0] : "orvexprint"));
  TArgs args(argv + 1, argv + std::max(argc, 1));
  return RunCli(args, std::cout, std::cerr);
}
