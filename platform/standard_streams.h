#pragma once

namespace fq {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed
// (standard input for reading, the outputs for writing). Called first thing
// in main: otherwise the next file or connection the program opens takes
// the free number, and what the program prints goes into it.
void reopenClosedStandardStreams();

}  // namespace fq
