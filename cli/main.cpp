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
  fq::ignoreBrokenPipes();
  fw::removeTemporaryFilesOnStop(
      "stopping: maps already in place or being put in place stay; maps not yet in place are "
      "discarded");
  const int code = fwrun::runProgram(fwrun::argumentsFromArgv(argc, argv), fwrun::ProcessServices{},
                                     std::cin, std::cout, std::cerr);
  // A batch that a stop came to ends by the stop's signal.
  fw::waitForAStopInProgress();
  return code;
}
