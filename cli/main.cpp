#include <iostream>

#include "cli/commands.h"

int main(int argc, char** argv) {
  TArgs args(argv + 1, argv + argc);
  return RunCli(args, std::cout, std::cerr);
}
