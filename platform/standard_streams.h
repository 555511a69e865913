#pragma once

namespace fq {

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed
// (standard input for reading, the outputs for writing). Called first thing
// in main: otherwise the next file or connection the program opens takes
// the free number, and what the program prints goes into it.
void reopenClosedStandardStreams();

// A write to a closed pipe (a batch piped into head, a log through tee that
// Ctrl-C ended first) fails as a stream error instead of killing the
// process, also the stop notice that the stop handler writes on its way to
// removing the temporary files.
void ignoreBrokenPipes();

}  // namespace fq
