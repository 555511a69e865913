#pragma once

// The temporary files that whole-file writes of this process are filling,
// kept where a signal handler can find them: a process stopped by a signal
// removes them on its way out instead of leaving full-size hidden files
// beside the files it was writing.

#include <filesystem>

namespace fw {

// Records the temporary file that the calling thread is about to create; it
// takes the place of the thread's previous one. A recorded file that has
// been renamed or removed since does no harm: this process never uses its
// name again. A path too long to keep is not recorded.
void trackTemporaryFile(const std::filesystem::path& path);

// Removes every recorded temporary file. Async-signal-safe; once it has run,
// nothing more is recorded.
void removeTrackedTemporaryFiles();

}  // namespace fw
