// BrindlemoorCLI: the batch exporter of game-style texture maps.

#include <iostream>

#include "cli/console.h"
#include "cli/entry.h"

int main(int argc, char** argv) {
  fwrun::ignoreBrokenPipes();
  return fwrun::runProgram(fwrun::argumentsFromArgv(argc, argv), fwrun::ProcessServices{}, std::cin,
                           std::cout, std::cerr);
}
