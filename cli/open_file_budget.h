#pragma once

// How many files' writes a batch keeps in flight within its limit on open
// files (RLIMIT_NOFILE), so that no map fails with "Too many open files".
// A write in flight holds one descriptor per map, the unnamed file the map
// is written to (core/prepared_file.h), until the map is put in place, and
// may open a folder of its own while it places them, before the batch
// holds that folder. Beside the writes the batch holds its output folders,
// each decode ahead (cli/decode_ahead.h) reads one file at a time, and so
// may the GL thread. A low limit leaves room for fewer writes, never fewer
// than one: one write at a time is the least the batch needs.

#include <cstddef>

namespace fwrun {

// The writes in flight when the limit leaves room for them: more only
// hold more maps in memory.
inline constexpr size_t kWritesInFlight = 3;

// The writes in flight under the soft limit on open files, with the
// descriptors already open below it and the maps each file writes.
size_t writesInFlight(size_t openFileLimit, size_t descriptorsInUse, size_t mapsPerFile);

// The descriptors open now below the limit: only those take the numbers a
// new descriptor may get.
size_t descriptorsInUseBelow(size_t openFileLimit);

// A batch's writes in flight in this process, decided when first asked
// for: by then the GL context is up, and its descriptors are counted among
// those in use (a file that a decode ahead reads at that moment counts
// too, which only leaves more room). Used by the GL thread alone.
class WritesInFlight {
 public:
  explicit WritesInFlight(size_t mapsPerFile) : mapsPerFile_(mapsPerFile) {}

  size_t count();

 private:
  size_t mapsPerFile_ = 0;
  size_t count_ = 0;  // 0 until decided
};

}  // namespace fwrun
