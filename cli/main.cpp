// BrindlemoorCLI: the batch exporter of game-style texture maps.

#include <iostream>

#include "cli/console.h"
#include "cli/entry.h"
#include "core/batch_memory.h"
#include "core/stop_signals.h"
#include "platform/standard_streams.h"

int main(int argc, char** argv) {
  fw::useBatchMemoryPolicy();
  fq::reopenClosedStandardStreams();
  fwrun::ignoreBrokenPipes();
  fw::removeTemporaryFilesOnStop(
      "stopping: the batch ends once the file being written is complete");
  return fwrun::runProgram(fwrun::argumentsFromArgv(argc, argv), fwrun::ProcessServices{}, std::cin,
                           std::cout, std::cerr);
}
